#pragma once

#include <QObject>
#include <functional>
#include <vector>

namespace quorvel {

// Steps to run once after the next frame. Booking a step does not ask for a frame:
// the step waits for the next paint that something else causes. The steps run
// from the event loop after the paint, never inside it, so they may rebuild.
class FrameCallbacks {
  public:
    void book(std::function<void()> step) { _booked.push_back(std::move(step)); }
    bool hasBooked() const { return !_booked.empty(); }

    // Called at the end of each paint: queues the steps booked so far. Steps booked
    // while they run wait for the frame after.
    void frameDone();

  private:
    std::vector<std::function<void()>> _booked;
    // Queued runs are calls on this object, so they die with it.
    QObject _delivery;
};

}  // namespace quorvel
