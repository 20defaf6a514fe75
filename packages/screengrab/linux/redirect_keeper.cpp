#include "redirect_keeper.h"

#include <X11/extensions/Xcomposite.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "connection_pool.h"

namespace screengrab {
namespace {

struct Keeper {
    Display* display = nullptr;
    std::string name;
};

std::mutex g_keeperMutex;
Keeper g_keeper;

}  // namespace

bool keepWindowsRedirected() {
    const char* env = std::getenv("DISPLAY");
    const std::string name = env ? env : "";
    std::lock_guard lock(g_keeperMutex);
    if (g_keeper.display && g_keeper.name == name && !serverGone(g_keeper.display)) return true;
    // A connection to another server (or one that went away) stays lent for good,
    // like every connection of the library it is never closed.
    g_keeper = {};
    Display* display = borrowDisplay();
    if (!display) return false;
    int eventBase = 0;
    int errorBase = 0;
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase)) {
        giveBack(display);
        return false;
    }
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    XSync(display, False);
    g_keeper = {display, name};
    return true;
}

}  // namespace screengrab
