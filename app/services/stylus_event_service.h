#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/event_channel.h"
#include "services/queued_broadcast.h"

namespace quorvel {

enum class StylusEventType { down, update, up, leave, hover };
// Which view a pen sample belongs to: the toolbar's, an overlay's, or none known.
enum class StylusTargetWindow { primary, secondary, unknown };

// Printed "StylusEventType.down", "StylusTargetWindow.secondary"; the host names
// the types by their bare names.
template <>
struct EnumNames<StylusEventType> {
    static constexpr std::string_view type = "StylusEventType";
    static constexpr std::array<std::string_view, 5> values = {"down", "update", "up", "leave",
                                                               "hover"};
};

template <>
struct EnumNames<StylusTargetWindow> {
    static constexpr std::string_view type = "StylusTargetWindow";
    static constexpr std::array<std::string_view, 3> values = {"primary", "secondary", "unknown"};
};

// One pen sample of the host, its position in logical pixels of the view.
struct StylusPointerEvent {
    StylusEventType type = StylusEventType::update;
    int pointerId = 0;
    double x = 0.0;
    double y = 0.0;
    // 0 to 1.
    double pressure = 0.0;
    // Milliseconds on the platform's event clock.
    std::int64_t timestamp = 0;
    StylusTargetWindow targetWindow = StylusTargetWindow::unknown;
    // The host window the sample came from, when the host names it.
    std::optional<std::int64_t> targetHwnd;

    // Reads the host's map as it stands (positions unconverted). Raises TypeError
    // for an unknown type, a missing key or a value of the wrong type.
    static StylusPointerEvent fromMap(const engine::EncodableMap& map);
    std::string toString() const;
    bool operator==(const StylusPointerEvent&) const = default;
};

// Brings the host's pen samples of the overlays (they never reach the overlays as
// pointer input) back to the application: each sample of the stylus channel becomes
// a StylusPointerEvent on one broadcast stream. It lives as long as the
// application, so that every window can rely on the stream while it exists.
class StylusEventService {
  public:
    explicit StylusEventService(engine::BinaryMessenger& messenger);
    StylusEventService(const StylusEventService&) = delete;
    StylusEventService& operator=(const StylusEventService&) = delete;

    // Delivered from the event loop, after the channel's handler has returned.
    QueuedBroadcast<StylusPointerEvent>& stylusEvents() { return _stylusEvents; }

    // Subscribes to the channel unless it already listens.
    void startListening();
    void stopListening();
    bool isListening() const { return _isListening; }

    // The host sends physical pixels; the windows write their view's ratio here.
    double devicePixelRatio() const { return _devicePixelRatio; }
    void setDevicePixelRatio(double ratio) { _devicePixelRatio = ratio; }

  private:
    void _onSample(const engine::EncodableValue& sample);

    engine::EventChannel _channel;
    bool _isListening = false;
    double _devicePixelRatio = 1.0;
    QueuedBroadcast<StylusPointerEvent> _stylusEvents;
};

}  // namespace quorvel
