#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/qt/window_facility.h"

namespace quorvel::engine {

// Top-level windows as QWidgets with a translucent background. The facility keeps
// track of every window it made so that it can destroy those still open when the
// engine shuts down, while the QApplication still exists.
class QtWindowFacility final : public WindowFacility {
  public:
    QtWindowFacility() = default;
    ~QtWindowFacility() override;
    QtWindowFacility(const QtWindowFacility&) = delete;
    QtWindowFacility& operator=(const QtWindowFacility&) = delete;

    std::unique_ptr<WindowController> createWindow(
        const WindowRequest& request, std::unique_ptr<WindowDelegate> delegate) override;

    // Destroys every window still open; their delegates are told.
    void destroyAllWindows();

  private:
    std::vector<QPointer<QWidget>> _windows;
};

}  // namespace quorvel::engine
