#pragma once

#include <QWidget>
#include <vector>

namespace quorvel {

class AnnotationState;
class ToolbarWindow;

// The toolbar's entries in their fixed order, as a row or, when vertical, as a
// column aligned to its start edge; made anew when the orientation changes.
class ToolbarButtons : public QWidget {
  public:
    static constexpr int kToolButtonSpacing = 4;
    static constexpr int kThemeRotateGap = 2;

    ToolbarButtons(ToolbarWindow& toolbar, AnnotationState& annotationState, bool vertical,
                   QWidget* parent);

    bool vertical() const { return _vertical; }
    // Buttons, separators and the gap, in layout order.
    const std::vector<QWidget*>& entries() const { return _entries; }

  private:
    void _addToolButtons();
    void _addActionButtons();
    void _addEntry(QWidget* entry, int spacingAfter = 0);
    void _addSeparator();

    ToolbarWindow& _toolbar;
    AnnotationState& _annotationState;
    bool _vertical;
    std::vector<QWidget*> _entries;
};

}  // namespace quorvel
