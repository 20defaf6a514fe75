#!/usr/bin/env bash
# Installs what the build, the tests and the application need. Idempotent: it
# checks before it installs, so a second run takes seconds.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ clang-14 libclang-rt-14-dev clang-format pkg-config
  # libraries of the Linux build
  qt6-base-dev qt6-qpa-plugins libqt6opengl6 qcoro-qt6-dev
  libx11-dev libxcb1-dev libxrandr-dev libxi-dev libxtst-dev libxcomposite-dev libxfixes-dev libxext-dev libxdamage-dev
  libxrender-dev libglib2.0-dev libxcb-xfixes0-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-render0-dev
  libspng-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Windows build and its test runner
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  # virtual displays and input for the end-to-end tests
  xvfb xserver-xorg-core xserver-xorg-video-dummy xcompmgr xdotool x11-xserver-utils x11-utils
  # the desktops users have: window managers that frame, raise and tile windows, with
  # their compositors, and the session bus some of them read their settings through
  openbox picom xfwm4 i3-wm metacity kwin-x11 mutter dbus-daemon
  fonts-dejavu-core
  # recordings
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The mingw compilers default to win32 threads; the Windows build needs posix ones.
for tool in x86_64-w64-mingw32-gcc x86_64-w64-mingw32-g++; do
  if [[ -x /usr/bin/$tool-posix && "$(readlink -f "/usr/bin/$tool")" != *posix ]]; then
    update-alternatives --set "$tool" "/usr/bin/$tool-posix" >/dev/null 2>&1 || true
  fi
done

# The icon font comes from its npm package (npm ships with the machine's Node.js)
# into a cache outside the source tree.
font_cache="${QUORVEL_CACHE:-$HOME/.cache/quorvel}/fonts"
font="$font_cache/FluentSystemIcons-Regular.ttf"
if [[ ! -s "$font" ]]; then
  echo "[setup] fetching the icon font"
  mkdir -p "$font_cache"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent @fluentui/react-icons@2 >/dev/null)
  tar -xzf "$work"/*.tgz -C "$work" package/lib/utils/fonts/FluentSystemIcons-Regular.ttf
  mv "$work/package/lib/utils/fonts/FluentSystemIcons-Regular.ttf" "$font.part"
  mv "$font.part" "$font"
fi
echo "[setup] ready"
