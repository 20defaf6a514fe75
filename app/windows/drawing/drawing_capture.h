#pragma once

#include <QImage>
#include <vector>

namespace quorvel {

class AnnotationState;
class DrawingWindow;

// Answers the drawing-capture requests of one AnnotationState with the annotation
// layers of its overlays. With one overlay the answer is that overlay's layer. With
// several it is one picture of them all, each layer at its display's place relative
// to the top-left of the first display's overlay, since the screenshot places the
// answer at that overlay's frame; what lies left of or above that display is cut off.
class DrawingCapture {
  public:
    // The overlays register in creation order and unregister when they go.
    static void add(const AnnotationState& state, DrawingWindow& window);
    static void remove(DrawingWindow& window);

    // Raises StateError when a layer cannot be rendered.
    static QImage compose(const AnnotationState& state);

  private:
    struct Entry {
        const AnnotationState* state;
        DrawingWindow* window;
    };
    static std::vector<Entry>& _entries();
};

}  // namespace quorvel
