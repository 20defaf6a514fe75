#pragma once

#include <QImage>
#include <QRect>

namespace quorvel::host {

// Stores the translucent pixels of `area` at their own colour rather than
// darkened by their alpha (premultiplied), for a screen that shows them without
// blending: there an edge then gets no dark fringe. The image is
// Format_ARGB32_Premultiplied; `area` is cut to it.
void storeStraightColours(QImage& image, const QRect& area);

}  // namespace quorvel::host
