#pragma once

#include <QSizeF>
#include <QWidget>
#include <vector>

namespace quorvel {

class AnnotationState;
class ToolbarWindow;

// The toolbar's entries in their fixed order, as a row or, when vertical, as a
// column aligned to its start edge; made anew when the orientation changes. Entries
// may end on half pixels: each is placed at its exact start rounded, so that the
// row is as long as the exact sum of its entries.
class ToolbarButtons : public QWidget {
  public:
    static constexpr int kToolButtonSpacing = 4;
    static constexpr int kThemeRotateGap = 2;

    ToolbarButtons(ToolbarWindow& toolbar, AnnotationState& annotationState, bool vertical,
                   QWidget* parent);

    bool vertical() const { return _vertical; }
    // Buttons, separators and the gap, in layout order.
    const std::vector<QWidget*>& entries() const { return _entries; }
    // The exact size of the row or column in logical pixels; the widget's own size
    // is that rounded up to whole pixels.
    QSizeF layoutSize() const;

  private:
    void _addToolButtons();
    void _addActionButtons();
    void _addEntry(QWidget* entry, int spacingAfter = 0);
    void _addSeparator();
    // Sizes a button to its rounded place and adds the entry's exact extent.
    void _place(QWidget* entry, int spacingAfter);

    ToolbarWindow& _toolbar;
    AnnotationState& _annotationState;
    bool _vertical;
    std::vector<QWidget*> _entries;
    // Exact extents so far: along the row or column, and the widest entry across.
    double _length = 0;
    double _breadth = 0;
};

}  // namespace quorvel
