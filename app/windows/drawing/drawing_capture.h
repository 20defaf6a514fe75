#pragma once

#include <QImage>
#include <optional>
#include <vector>

namespace quorvel {

class AnnotationState;
class DrawingWindow;

// Answers the drawing-capture requests of one AnnotationState with the annotation
// layers of its overlays: one picture of where they have pixels, each layer at its
// display's place, in physical pixels. Its QImage::offset() is its top-left in
// virtual-desktop pixels, so a screenshot places it whatever display lies left of
// or above the others. A screenshot blends only that area; with nothing drawn
// there is no picture at all (a null image) and no layer is rendered.
class DrawingCapture {
  public:
    // The overlays register in creation order and unregister when they go.
    static void add(const AnnotationState& state, DrawingWindow& window);
    static void remove(DrawingWindow& window);

    // Raises StateError when a layer cannot be rendered.
    static QImage compose(const AnnotationState& state);
    // The same picture taken from what the overlays show already, painting
    // nothing: when the drawing is filed strokes alone and each overlay's cache of
    // them is as a frame would paint it now. None otherwise (a stroke being drawn,
    // pictures, texts, a cache behind), and compose() must render.
    static std::optional<QImage> composeShown(const AnnotationState& state);
    // Whether any overlay of the state paints something on its layer: strokes,
    // pictures (also one waiting for its place), texts or an open text field.
    // Without, a request is answered at once with no picture and no frame.
    static bool showsDrawing(const AnnotationState& state);
    // The box of the pixels that are not fully transparent (a premultiplied
    // picture); empty when there are none.
    static QRect inkBounds(const QImage& layer);

  private:
    struct Entry {
        const AnnotationState* state;
        DrawingWindow* window;
    };
    static std::vector<Entry>& _entries();
    static std::vector<DrawingWindow*> _windowsOf(const AnnotationState& state);
};

}  // namespace quorvel
