#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/callback_list.h"

namespace quorvel {

class CoordinateService;
class OverlayCoordinates;
class WindowManagerService;

// The waits and tries of an overlay's start-up; tests shorten them.
struct OverlayStartupTiming {
    int showAttempts = 10;
    std::chrono::milliseconds showInterval{500};
    int finalizeAttempts = 10;
    // The wait after failed attempt n is (n + 1) times this step.
    std::chrono::milliseconds finalizeStep{100};
    int registerAttempts = 20;
    std::chrono::milliseconds registerInterval{250};
};

// Brings one overlay's host window up: waits for the host to report it, shows it,
// has the host fit it to its display and registers it with the coordinate service,
// each with its own retries. Every loop stops quietly when the overlay goes away.
class OverlayStartup : public QObject {
    Q_OBJECT

  public:
    OverlayStartup(WindowManagerService& windowService, CoordinateService& coordinateService,
                   int displayIndex, OverlayCoordinates& coordinates, OverlayStartupTiming timing,
                   QObject* parent = nullptr);
    ~OverlayStartup() override;

    QCoro::Task<> showDrawingWindow();
    QCoro::Task<> finalizeWindowPositionWithRetry();
    // Raises when the service refuses the display id.
    QCoro::Task<> registerWindowWithService();
    // Initialises the service, switches its log lines on, registers, and registers
    // again after every display that is added, removed or moved. Never raises.
    QCoro::Task<> initializeCoordinateService();
    // Best effort: errors are ignored.
    void unregisterFromCoordinateService();

  signals:
    // The host reported this overlay's window; emitted before each try to show it.
    void windowFound(std::int64_t hwnd);
    void windowShown();
    void positionFinalized();
    void registered();

  private:
    QCoro::Task<> _registerQuietly();

    WindowManagerService& _windowService;
    CoordinateService& _coordinateService;
    const int _displayIndex;
    OverlayCoordinates& _coordinates;
    const OverlayStartupTiming _timing;
    bool _positionFinalized = false;
    ListenerToken _displayChangeListener = 0;
};

}  // namespace quorvel
