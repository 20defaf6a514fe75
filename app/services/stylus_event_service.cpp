/*
 * Reads the host's pen samples from the stylus event channel and republishes them as
 * StylusPointerEvent values. _onSample checks that the sample is a map, parses it with fromMap,
 * scales its position by the device pixel ratio and queues it on the broadcast; startListening and
 * stopListening keep _isListening in step with the channel subscription.
 */
#include "services/stylus_event_service.h"

#include <exception>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "engine/host_contract.h"
#include "services/host_map.h"

namespace quorvel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

const LogTag log("[StylusEventService]");

StylusEventType typeFromText(const std::string& text) {
    // Only the bare names in EnumNames<StylusEventType> match, such as "down" or "hover"; any
    // other text raises.
    if (const auto type = fromName<StylusEventType>(text)) return *type;
    throw TypeError("Unknown stylus event type: " + text);
}

// Every overlay is a pen target: the host names the first "secondary" and the
// later ones "window_<n>".
StylusTargetWindow targetFromValue(const EncodableValue* value) {
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    if (!text) return StylusTargetWindow::unknown;
    if (*text == "primary") return StylusTargetWindow::primary;
    if (*text == "secondary") return StylusTargetWindow::secondary;
    const std::string prefix = "window_";
    // Example: "window_3" is an overlay, while "window_" with no digits, or "window_3a", is
    // unknown.
    if (text->size() > prefix.size() && text->starts_with(prefix) &&
        text->find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
        return StylusTargetWindow::secondary;
    }
    return StylusTargetWindow::unknown;
}

// Looks in the raw map, so a missing or non-text targetWindow reads as unknown instead of raising
// TypeError as a HostMap read would.
const EncodableValue* find(const EncodableMap& map, const char* key) {
    const auto entry = map.find(EncodableValue(key));
    return entry == map.end() ? nullptr : &entry->second;
}

}  // namespace

StylusPointerEvent StylusPointerEvent::fromMap(const EncodableMap& map) {
    const HostMap fields(map);
    StylusPointerEvent event;
    event.type = typeFromText(fields.requiredString("type"));
    event.pointerId = static_cast<int>(fields.requiredInt("pointerId"));
    event.x = fields.requiredNumber("x");
    event.y = fields.requiredNumber("y");
    // Pressure is required for every type, up and hover included.
    event.pressure = fields.requiredNumber("pressure");
    event.timestamp = fields.requiredInt("timestamp");
    event.targetWindow = targetFromValue(find(map, "targetWindow"));
    // Checked for their types, not kept.
    fields.optionalBool("isInverted", false);
    fields.optionalBool("barrelPressed", false);
    event.targetHwnd = fields.optionalInt("targetHwnd");
    return event;
}

std::string StylusPointerEvent::toString() const {
    return "StylusPointerEvent(type: " + quorvel::toString(type) +
           ", pointerId: " + std::to_string(pointerId) + ", x: " + formatDouble(x) +
           ", y: " + formatDouble(y) + ", pressure: " + formatDouble(pressure) +
           ", targetWindow: " + quorvel::toString(targetWindow) + ")";
}

StylusEventService::StylusEventService(engine::BinaryMessenger& messenger)
    : _channel(messenger, contract::channel::kStylusEvents) {}

void StylusEventService::startListening() {
    if (_isListening) return;
    // The end of the stream clears _isListening, so the next startListening subscribes again;
    // error events are ignored.
    _channel.listen({
        [this](const EncodableValue& sample) { _onSample(sample); },
        [](const engine::MethodError&) {},
        [this] { _isListening = false; },
    });
    _isListening = true;
}

void StylusEventService::stopListening() {
    if (!_isListening) return;
    _channel.cancel();
    _isListening = false;
}

void StylusEventService::_onSample(const EncodableValue& sample) {
    const auto* map = std::get_if<EncodableMap>(&sample);
    // A sample that is not a map is dropped without a log line.
    if (!map) return;
    try {
        StylusPointerEvent event = StylusPointerEvent::fromMap(*map);
        // The ratio is read when the sample arrives: at ratio 1.5 the physical x 300 becomes 200;
        // pressure is not scaled.
        event.x /= _devicePixelRatio;
        event.y /= _devicePixelRatio;
        _stylusEvents.add(event);
    } catch (const std::exception& error) {
        // One bad sample is lost; the ones after it are handled.
        log.line("Dropped a stylus event: " + errorText(error));
    }
}

}  // namespace quorvel
