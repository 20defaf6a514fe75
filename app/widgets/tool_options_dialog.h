#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "base/callback_list.h"
#include "models/tool_enums.h"
#include "models/tool_options.h"
#include "widgets/option_controls.h"

class QBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AnnotationState;

// The options card of one tool: its title and the controls of that tool's options.
// Every change replaces the editing state's tool options at once; there is no
// confirm step. The controls always show the current values.
class ToolOptionsDialog : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 250;

    ToolOptionsDialog(Tools tool, AnnotationState& annotationState, QWidget* parent = nullptr);
    ~ToolOptionsDialog() override;

    Tools tool() const { return _tool; }
    static QString titleFor(Tools tool);
    // The card's height at its fixed width.
    int contentHeight() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    using Refresher = std::function<void(const ToolOptions&)>;

    void _buildToolOptions(QVBoxLayout* column);
    void _buildStrokeOptions(QVBoxLayout* column);
    void _buildShapeOptions(QVBoxLayout* column);
    void _buildTextOptions(QVBoxLayout* column);
    void _buildHighlightOptions(QVBoxLayout* column);
    void _buildImageOptions(QVBoxLayout* column);

    // One labelled group: the label, 8 pixels, the control.
    void _addGroup(QVBoxLayout* column, QWidget* label, QWidget* control);
    void _addGroup(QVBoxLayout* column, const QString& label, QWidget* control);
    // Two chips side by side; `isFirst` tells which one the current value selects.
    QWidget* _chipPair(const QString& first, const QString& second,
                       std::function<bool(const ToolOptions&)> isFirst,
                       std::function<void(bool first)> choose);
    // A slider in steps of 1 under a "<prefix><value>" label.
    void _addSliderGroup(QVBoxLayout* column, const QString& prefix, int minimum, int maximum,
                         std::function<double(const ToolOptions&)> read,
                         std::function<void(double)> write);
    QWidget* _palette(PaletteKind kind, const std::vector<Color>& colors,
                      std::function<Color(const ToolOptions&)> read,
                      std::function<void(Color)> write);

    const StrokeToolOptions& _strokeOptions(const ToolOptions& options) const;
    void _updateStrokeOptions(Tools tool, const StrokeToolOptions& options);
    void _updateShapeOptions(const ShapeToolOptions& options);
    void _updateTextOptions(const TextToolOptions& options);
    void _updateHighlightOptions(const HighlightToolOptions& options);
    void _refresh();

    Tools _tool;
    AnnotationState& _annotationState;
    std::vector<Refresher> _refreshers;
    ListenerToken _optionsToken = 0;
};

}  // namespace quorvel
