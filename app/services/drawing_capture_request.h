#pragma once

#include <QFuture>
#include <QImage>
#include <QPromise>
#include <exception>
#include <memory>

namespace quorvel {

// One pending request for a picture of the drawing layer. Whoever holds it may
// answer; the first answer or failure counts and later ones are ignored, so every
// overlay can try without knowing whether another was first.
class DrawingCaptureRequest {
  public:
    DrawingCaptureRequest() : _future(_promise.future()) { _promise.start(); }
    DrawingCaptureRequest(const DrawingCaptureRequest&) = delete;
    DrawingCaptureRequest& operator=(const DrawingCaptureRequest&) = delete;

    QFuture<QImage> future() const { return _future; }
    bool isCompleted() const { return _completed; }

    void complete(const QImage& image) {
        if (_completed) return;
        _completed = true;
        _promise.addResult(image);
        _promise.finish();
    }

    void fail(const std::exception_ptr& error) {
        if (_completed) return;
        _completed = true;
        _promise.setException(error);
        _promise.finish();
    }

  private:
    QPromise<QImage> _promise;
    QFuture<QImage> _future;
    bool _completed = false;
};

}  // namespace quorvel
