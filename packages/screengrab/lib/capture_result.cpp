/*
 * Builds checked CaptureResults from a library frame, either by copying its bytes or by viewing
 * them in place, and wraps a result as a QImage without copying. Every path runs the same field
 * check, and the constructor checks once more. So no result can exist whose stride × height bytes
 * would run past its buffer.
 */
#include "capture_result.h"

#include <cstring>
#include <string>

#include "capture_exception.h"

namespace quorvel {
namespace {

// Computed in 64 bits from fields already checked to be non-negative: a stride of 400 over 50 rows
// gives 20000 bytes.
std::size_t frameBytes(std::int64_t stride, std::int64_t height) {
    return static_cast<std::size_t>(stride * height);
}

void checkFields(std::int64_t width, std::int64_t height, std::int64_t stride) {
    const bool negative = width < 0 || height < 0 || stride < 0;
    // A row 100 pixels wide needs 400 bytes, so a stride of 399 raises. With no rows the stride is
    // not checked, since no byte is read.
    if (negative || (height > 0 && stride < 4 * width)) {
        throw CaptureException(
            "Capture returned an invalid frame (width: " + std::to_string(width) +
            ", height: " + std::to_string(height) + ", stride: " + std::to_string(stride) + ")");
    }
}

}  // namespace

CaptureResult CaptureResult::copyFrom(const CaptureFrame& frame) {
    checkFields(frame.width, frame.height, frame.stride);
    const std::size_t bytes = frameBytes(frame.stride, frame.height);
    // Left uninitialised because the copy overwrites every byte. With zero bytes the memcpy is
    // skipped, so the frame's data is never read.
    auto copy = std::make_shared_for_overwrite<std::uint8_t[]>(bytes);
    if (bytes > 0) std::memcpy(copy.get(), frame.data, bytes);
    return CaptureResult(std::move(copy), bytes, frame.width, frame.height, frame.stride);
}

CaptureResult CaptureResult::viewOf(const CaptureFrame& frame) {
    checkFields(frame.width, frame.height, frame.stride);
    const std::size_t bytes = frameBytes(frame.stride, frame.height);
    // Not owned: the library frees its frame itself.
    std::shared_ptr<const std::uint8_t[]> view(frame.data, [](const std::uint8_t*) {});
    return CaptureResult(std::move(view), bytes, frame.width, frame.height, frame.stride);
}

CaptureResult::CaptureResult(std::shared_ptr<const std::uint8_t[]> pixels, std::size_t byteCount,
                             int width, int height, int stride)
    : _pixels(std::move(pixels)),
      _byteCount(byteCount),
      _width(width),
      _height(height),
      _stride(stride) {
    checkFields(width, height, stride);
    if (byteCount < frameBytes(stride, height)) {
        throw CaptureException("Capture result holds " + std::to_string(byteCount) +
                               " bytes, fewer than stride × height");
    }
}

QImage CaptureResult::toImage() const {
    // A width or height of 0 gives a null image rather than one over an empty buffer.
    if (_width == 0 || _height == 0) return {};
    // The image holds a reference to the bytes until it and its copies are gone.
    auto* keepAlive = new std::shared_ptr<const std::uint8_t[]>(_pixels);
    return QImage(
        _pixels.get(), _width, _height, _stride, QImage::Format_ARGB32,
        [](void* held) { delete static_cast<std::shared_ptr<const std::uint8_t[]>*>(held); },
        keepAlive);
}

}  // namespace quorvel
