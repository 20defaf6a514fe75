/*
 * Builds the toolbar's row or column in a fixed order: the cursor, the drawing tools, screenshot
 * or stop-recording, a separator and erase, then clear all, the theme switch, a small gap, rotate
 * and exit with separators between them. Every entry passes through _place, which keeps the exact
 * fractional length and the widest breadth so far. It sizes each ToolbarEntry from its rounded
 * start to its rounded end. Button callbacks capture the ToolbarWindow and AnnotationState by
 * reference and read them on each call, so both must outlive the buttons.
 */
#include "windows/toolbar/toolbar_layout.h"

#include <QBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "services/annotation_state.h"
#include "theme.h"
#include "windows/toolbar/toolbar_buttons.h"
#include "windows/toolbar/toolbar_video_recording.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {

namespace {

// A tool button of the icon font; `hasDropdown` adds the part that opens the options card.
struct ToolEntry {
    const char* tooltip;
    char32_t icon;
    Tools tool;
    bool hasDropdown;
};

constexpr ToolEntry kDrawingTools[] = {
    {"Draw", 0xE8D7, Tools::draw, true},     {"Line", 0xF4E0, Tools::line, true},
    {"Shapes", 0xF291, Tools::shapes, true}, {"Arrows", 0xE12E, Tools::arrows, true},
    {"Text", 0xECAF, Tools::text, true},     {"Highlight", 0xF47C, Tools::hightlight, true},
    {"Move", 0xF8E5, Tools::move, false},
};
constexpr ToolEntry kEraseTool = {"Erase", 0xE5E4, Tools::erase, false};

constexpr char32_t kCursorIcon = 0xE443;
constexpr char32_t kScreenshotIcon = 0xF254;
constexpr char32_t kStopRecordingIcon = 0xF75A;
constexpr char32_t kClearAllIcon = 0xF369;
constexpr char32_t kLightModeIcon = 0xF8A1;  // shown in the dark theme
constexpr char32_t kDarkModeIcon = 0xF87D;   // shown in the light theme
constexpr char32_t kRotateIcon = 0xF185;
constexpr QRgb kExitRed = 0xFFEF5350;

// The toolkit's default icon colour of each brightness.
QColor defaultIconColor(const MyTheme& theme) {
    return theme.isDark() ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
}

// Separators and the gap have whole-pixel sizes; buttons say their exact one.
QSizeF exactSizeOf(const QWidget* entry) {
    // The gap's plain QWidget has an invalid size hint of (-1, -1), so expanding it to its fixed
    // minimum of (2, 0) gives (2, 0).
    if (const auto* button = dynamic_cast<const ToolbarEntry*>(entry)) return button->layoutSize();
    return entry->sizeHint().expandedTo(entry->minimumSize());
}

int roundedPosition(double position) {
    // Positions here are never negative, so a half rounds up: 10.5 gives 11.
    return static_cast<int>(std::lround(position));
}

}  // namespace

ToolbarButtons::ToolbarButtons(ToolbarWindow& toolbar, AnnotationState& annotationState,
                               bool vertical, QWidget* parent)
    : QWidget(parent), _toolbar(toolbar), _annotationState(annotationState), _vertical(vertical) {
    auto* layout =
        new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _addToolButtons();
    _addActionButtons();
}

QSizeF ToolbarButtons::layoutSize() const {
    return _vertical ? QSizeF(_breadth, _length) : QSizeF(_length, _breadth);
}

void ToolbarButtons::_addEntry(QWidget* entry, int spacingAfter) {
    _place(entry, spacingAfter);
    auto* layout = static_cast<QBoxLayout*>(this->layout());
    // A column aligns its entries to its start edge, and a row centres them across.
    layout->addWidget(entry, 0, _vertical ? Qt::AlignLeft : Qt::AlignVCenter);
    // Spacing is added only when positive; the default of 0 adds none.
    if (spacingAfter > 0) layout->addSpacing(spacingAfter);
    _entries.push_back(entry);
}

void ToolbarButtons::_addSeparator() {
    auto* separator = new DividerGap(_vertical, this);
    _place(separator, 0);
    // Unaligned, so that the line spans the whole toolbar across.
    layout()->addWidget(separator);
    _entries.push_back(separator);
}

void ToolbarButtons::_place(QWidget* entry, int spacingAfter) {
    const QSizeF exact = exactSizeOf(entry);
    const double along = _vertical ? exact.height() : exact.width();
    const double across = _vertical ? exact.width() : exact.height();
    if (dynamic_cast<ToolbarEntry*>(entry)) {
        // From its rounded start to its rounded end, so that half pixels add up.
        const int length = roundedPosition(_length + along) - roundedPosition(_length);
        // Across, the button is rounded up, so 27.3 becomes 28.
        const int breadth = static_cast<int>(std::ceil(across));
        // Only buttons get fixed sizes; separators and the gap keep the sizes they set themselves.
        entry->setFixedSize(_vertical ? QSize(breadth, length) : QSize(length, breadth));
    }
    // The integer spacing goes into the exact length, so the next rounded start matches the
    // layout's own spacing.
    _length += along + spacingAfter;
    // Separators and the gap count toward the breadth as well.
    _breadth = std::max(_breadth, across);
}

void ToolbarButtons::_addToolButtons() {
    ToolbarWindow& toolbar = _toolbar;
    AnnotationState& state = _annotationState;
    // Builds one tool button from a table row, copying the text and tool into the callbacks so
    // that the row is not referenced later. Selection is read from the toolbar on each call.
    auto tool = [this, &toolbar](const ToolEntry& entry) {
        ToolButton::Behaviour behaviour{
            .tooltip = [text = entry.tooltip] { return QString(text); },
            .isSelected = [&toolbar, tool = entry.tool] { return toolbar.selectedTool() == tool; },
            .onTap = [&toolbar, tool = entry.tool] { toolbar.toggleTool(tool); },
            .onDropdownTap = {}};
        // Without a dropdown, onDropdownTap stays empty.
        if (entry.hasDropdown) {
            behaviour.onDropdownTap = [&toolbar, tool = entry.tool](QWidget* dropdown) {
                toolbar.handleDropdownTap(tool, dropdown);
            };
        }
        _addEntry(new ToolButton([icon = entry.icon] { return ButtonIcon(icon); },
                                 std::move(behaviour), this),
                  kToolButtonSpacing);
    };

    // The cursor counts as selected while the toolbar reports no selected tool.
    _addEntry(new ToolButton([] { return ButtonIcon(kCursorIcon); },
                             {.tooltip = [] { return QString("Cursor"); },
                              .isSelected = [&toolbar] { return !toolbar.selectedTool(); },
                              .onTap = [&toolbar] { toolbar.selectCursor(); },
                              .onDropdownTap = {}},
                             this),
              kToolButtonSpacing);
    // The drawing tools are added in table order, each followed by kToolButtonSpacing.
    for (const ToolEntry& entry : kDrawingTools) tool(entry);
    _addEntry(new ToolButton(
                  [&state] {
                      // The icon, tooltip, selection and tap all follow the recording state. While
                      // recording, the button is shown as selected, and a tap stops the recording
                      // instead of toggling the screenshot tool.
                      return ButtonIcon(state.isRecording() ? kStopRecordingIcon : kScreenshotIcon);
                  },
                  {.tooltip =
                       [&state] {
                           return QString(state.isRecording() ? "Stop Recording" : "Screenshot");
                       },
                   .isSelected =
                       [&toolbar, &state] {
                           return state.isRecording() ||
                                  toolbar.selectedTool() == Tools::screenshot;
                       },
                   .onTap =
                       [&toolbar, &state] {
                           if (state.isRecording()) {
                               toolbar.recordingFlow().stopVideoRecording();
                           } else {
                               toolbar.toggleTool(Tools::screenshot);
                           }
                       },
                   .onDropdownTap = {}},
                  this),
              kToolButtonSpacing);
    _addSeparator();
    // Erase follows the separator and gets the same spacing as the other tools.
    tool(kEraseTool);
}

void ToolbarButtons::_addActionButtons() {
    ToolbarWindow& toolbar = _toolbar;
    AnnotationState& state = _annotationState;
    // Action buttons are added with no spacing after them, so they sit edge to edge apart from the
    // separators and the gap.
    _addEntry(new ActionButton(
        {.icon = [] { return ButtonIcon(kClearAllIcon); }, .iconColor = defaultIconColor},
        [] { return QString("Clear All"); }, [&toolbar] { toolbar.clearAll(); }, this));
    _addSeparator();
    _addEntry(new ActionButton(
        {.icon =
             [&state] { return ButtonIcon(state.isDarkMode() ? kLightModeIcon : kDarkModeIcon); },
         .iconColor = [](const MyTheme& theme) { return theme.text; }},
        [&state] {
            return QString(state.isDarkMode() ? "Switch to Light Mode" : "Switch to Dark Mode");
        },
        [&toolbar] { toolbar.toggleTheme(); }, this));
    auto* gap = new QWidget(this);
    // Two pixels wide in both orientations, so it takes no height in a column.
    gap->setFixedSize(kThemeRotateGap, 0);
    _addEntry(gap);
    _addEntry(new ActionButton(
        {.icon = [] { return ButtonIcon(kRotateIcon); },
         .iconColor = [](const MyTheme& theme) { return theme.text; },
         .iconSize = 18.0},
        [] { return QString("Rotate"); }, [&toolbar] { toolbar.rotate(); }, this));
    _addSeparator();
    _addEntry(new ActionButton(
        {.icon = [] { return ButtonIcon(DrawnIcon::power); },
         .iconColor = [](const MyTheme&) { return QColor::fromRgba(kExitRed); }},
        [] { return QString("Exit"); }, [&toolbar] { toolbar.exitApplication(); }, this));
}

}  // namespace quorvel
