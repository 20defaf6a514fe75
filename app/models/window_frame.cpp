/*
 * Converts a geometry rectangle into a window frame whose origin is always the top left, and
 * formats a frame as text listing each number and the origin's name.
 */
#include "models/window_frame.h"

#include "base/number_text.h"

namespace quorvel {

WindowFrame WindowFrame::fromRect(const Rect& rect) {
    return {rect.left, rect.top, rect.width(), rect.height(), WindowCoordinateOrigin::topLeft};
}

std::string WindowFrame::toString() const {
    return "WindowFrame(x: " + formatDouble(x) + ", y: " + formatDouble(y) +
           ", width: " + formatDouble(width) + ", height: " + formatDouble(height) +
           ", origin: " + quorvel::toString(origin) + ")";
}

}  // namespace quorvel
