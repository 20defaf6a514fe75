// Feeds arbitrary values to the application's reading of what the host sends: window
// events, the display list and window sizes. A value of the wrong shape must fail
// with a TypeError, never crash or read out of bounds; a value that reads must
// read the same every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "engine/channels/standard_codec.h"
#include "services/display_info.h"
#include "services/host_map.h"
#include "services/window_info.h"

namespace {

using namespace quorvel;
using engine::EncodableList;
using engine::EncodableMap;

void require(bool condition) {
    if (!condition) std::abort();
}

template <typename Read>
void readOrTypeError(const Read& read) {
    try {
        read();
    } catch (const TypeError&) {
    }
}

void readEvent(const EncodableMap& map) {
    readOrTypeError([&map] {
        const WindowInfo window = WindowInfo::fromMap(map);
        require(WindowInfo::fromMap(map).toString() == window.toString());
    });
    readOrTypeError([&map] {
        const DisplayInfo display = DisplayInfo::fromMap(map);
        require(DisplayInfo::fromMap(map).toString() == display.toString());
    });
    readOrTypeError([&map] { WindowDimensions::fromMap(map); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::EncodableValue value;
    try {
        value = engine::StandardCodec::decode(engine::ByteBuffer(data, data + size));
    } catch (const engine::CodecError&) {
        return 0;
    }
    if (const auto* map = std::get_if<EncodableMap>(&value)) readEvent(*map);
    // The display list arrives as a list of maps.
    if (const auto* list = std::get_if<EncodableList>(&value)) {
        for (const auto& element : *list) {
            if (const auto* map = std::get_if<EncodableMap>(&element)) readEvent(*map);
        }
    }
    return 0;
}
