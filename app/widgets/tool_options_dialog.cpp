/*
 * Builds one tool's options card and keeps its controls in step with the tool options held in
 * AnnotationState. The constructor adds the title, then the groups of that tool. Each control
 * helper connects its widget to a write closure and pushes a Refresher that reads the control's
 * value back from a ToolOptions. _refresh runs every refresher, once right after building and
 * again from the listener registered on the options. A write takes the current sub-options at
 * click time, applies a Changes struct through copyWith and assigns a whole new ToolOptions to the
 * state.
 */
#include "widgets/tool_options_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "services/annotation_state.h"
#include "theme.h"
#include "widgets/wrap_layout.h"

namespace quorvel {

namespace {

constexpr int kInset = 14;
// Corner radius of the card's outline, in pixels.
constexpr double kCornerRadius = 24.0;
constexpr int kTitleGap = 16;
constexpr int kGroupGap = 16;
constexpr int kLabelGap = 8;
constexpr int kSwatchGap = 8;
constexpr int kChipGap = 8;
// Delay between asking for an image and hiding the card.
constexpr std::chrono::milliseconds kCloseAfterPick{100};

// Shared by the stroke, shape and text-colour palettes; vector order is swatch order.
const std::vector<Color> kBasicColors{Color(0xFFF44336), Color(0xFF4CAF50), Color(0xFF2196F3),
                                      Color(0xFF000000), Color(0xFFFFFFFF), Color(0xFFFFEB3B),
                                      Color(0xFF9C27B0), Color(0xFFFF9800)};
// The palette for a text's background, in swatch order.
const std::vector<Color> kBackgroundColors{Color(0x00000000), Color(0xCC000000), Color(0xFFFFFFFF),
                                           Color(0xFFFFEB3B), Color(0xFF2196F3), Color(0xFF4CAF50),
                                           Color(0xFFF44336)};
const std::vector<Color> kHighlightColors{Color(0x66FFFF00), Color(0x66FF0000), Color(0x6600FF00),
                                          Color(0x660000FF), Color(0x66FF00FF), Color(0x6600FFFF),
                                          Color(0x66FFA500), Color(0x66999999)};

// The title in the theme's text colour, 18 pixels, bold.
class CardTitle : public QLabel {
  public:
    CardTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {
        QFont titleFont = font();
        titleFont.setPixelSize(18);
        titleFont.setWeight(QFont::Bold);
        setFont(titleFont);
    }

  protected:
    // Drawn by hand so the colour comes from the theme rather than the label's palette.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ThemeProvider::of(this).text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A line of secondary text, 12 pixels.
class HintText : public QLabel {
  public:
    HintText(const QString& text, QWidget* parent) : QLabel(text, parent) {
        QFont hintFont = font();
        hintFont.setPixelSize(12);
        setFont(hintFont);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ThemeProvider::of(this).secondaryText);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A small picture glyph: a frame, a sun and a hill.
QIcon imageGlyph(const QColor& color) {
    QPixmap pixmap(32, 32);
    // 32 device pixels at ratio 2 make a 16-by-16 logical icon, so every coordinate below lies
    // within 0 to 16; the frame spans 1.5 to 14.5 across.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    painter.drawEllipse(QPointF(10.5, 6), 1.3, 1.3);
    const QPointF hill[] = {{2.5, 12}, {6.5, 8}, {10, 11.5}, {12, 10}, {14, 12}};
    painter.drawPolyline(hill, 5);
    return QIcon(pixmap);
}

}  // namespace

// The title and its spacing go in first, and _addGroup counts them as the column's two leading
// items.
ToolOptionsDialog::ToolOptionsDialog(Tools tool, AnnotationState& annotationState, QWidget* parent)
    : QWidget(parent), _tool(tool), _annotationState(annotationState) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new CardTitle(titleFor(tool), this));
    column->addSpacing(kTitleGap);
    _buildToolOptions(column);
    // Registered after building; _buildToolOptions has already refreshed once, so the controls
    // show the stored values from the start.
    _optionsToken = _annotationState.toolOptions.addListener([this] { _refresh(); });
}

ToolOptionsDialog::~ToolOptionsDialog() {
    // The listener's closure captures this, so it is removed before the dialog goes away.
    _annotationState.toolOptions.removeListener(_optionsToken);
}

QString ToolOptionsDialog::titleFor(Tools tool) {
    switch (tool) {
        case Tools::draw:
            return "Draw Options";
        case Tools::line:
            return "Line Options";
        case Tools::shapes:
            return "Shape Options";
        case Tools::arrows:
            return "Arrow Options";
        case Tools::text:
            return "Text Options";
        case Tools::hightlight:
            return "Highlight Options";
        case Tools::images:
            return "Image Options";
        // Any tool without its own case gets the generic title.
        default:
            return "Tool Options";
    }
}

int ToolOptionsDialog::contentHeight() const {
    // Asks the layout for the height at the fixed width, so wrapped rows of swatches and chips are
    // counted.
    return layout()->totalHeightForWidth(kWidth);
}

void ToolOptionsDialog::paintEvent(QPaintEvent*) {
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.border, 1.0));
    painter.setBrush(theme.surface);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so no half of it is clipped
    // at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
}

void ToolOptionsDialog::_refresh() {
    const ToolOptions& options = _annotationState.toolOptions();
    // Refreshers run in the order their controls were built.
    for (const Refresher& refresh : _refreshers) refresh(options);
}

void ToolOptionsDialog::_buildToolOptions(QVBoxLayout* column) {
    switch (_tool) {
        case Tools::draw:
        case Tools::line:
        case Tools::arrows:
            _buildStrokeOptions(column);
            break;
        case Tools::shapes:
            _buildShapeOptions(column);
            break;
        case Tools::text:
            _buildTextOptions(column);
            break;
        case Tools::hightlight:
            _buildHighlightOptions(column);
            break;
        case Tools::images:
            _buildImageOptions(column);
            break;
        // Other tools get only the title and its spacing.
        default:
            break;
    }
    // Sets every new control from the current options rather than leaving its defaults.
    _refresh();
}

void ToolOptionsDialog::_addGroup(QVBoxLayout* column, QWidget* label, QWidget* control) {
    // Only the title and its spacing (a count of 2) precede the first group, so it gets no gap;
    // every later group starts 16 pixels below the previous control.
    if (column->count() > 2) column->addSpacing(kGroupGap);
    column->addWidget(label);
    column->addSpacing(kLabelGap);
    column->addWidget(control);
}

void ToolOptionsDialog::_addGroup(QVBoxLayout* column, const QString& label, QWidget* control) {
    _addGroup(column, new SectionLabel(label, this), control);
}

QWidget* ToolOptionsDialog::_chipPair(const QString& first, const QString& second,
                                      std::function<bool(const ToolOptions&)> isFirst,
                                      std::function<void(bool first)> choose) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kChipGap);
    auto* firstChip = new ChoiceChip(first, false, row);
    auto* secondChip = new ChoiceChip(second, false, row);
    // Stretch 1 on both splits the row's width evenly between the two chips.
    layout->addWidget(firstChip, 1);
    layout->addWidget(secondChip, 1);
    // The chips' selected state is set only by the refresher below, from the options.
    connect(firstChip, &QAbstractButton::clicked, this, [choose] { choose(true); });
    connect(secondChip, &QAbstractButton::clicked, this, [choose] { choose(false); });
    // Exactly one chip of the pair is selected for any options value.
    _refreshers.push_back([firstChip, secondChip, isFirst](const ToolOptions& options) {
        const bool firstSelected = isFirst(options);
        firstChip->setSelected(firstSelected);
        secondChip->setSelected(!firstSelected);
    });
    return row;
}

void ToolOptionsDialog::_addSliderGroup(QVBoxLayout* column, const QString& prefix, int minimum,
                                        int maximum, std::function<double(const ToolOptions&)> read,
                                        std::function<void(double)> write) {
    auto* label = new SectionLabel(prefix, this);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Without focus the slider takes no keyboard input; only the mouse moves it.
    slider->setFocusPolicy(Qt::NoFocus);
    // The slider's int value reaches write as a double.
    connect(slider, &QSlider::valueChanged, this, [write](int value) { write(value); });
    _refreshers.push_back([label, slider, prefix, read](const ToolOptions& options) {
        const double value = read(options);
        // The label truncates while the slider rounds: a width of 12.7 reads "WIDTH: 12" but sets
        // the slider to 13.
        label->setText(
            (prefix + QString::number(static_cast<long long>(std::trunc(value)))).toUpper());
        // Without the blocker, setValue would emit valueChanged and write the rounded value back
        // into the state during a refresh.
        const QSignalBlocker blocker(slider);
        slider->setValue(static_cast<int>(std::lround(value)));
    });
    _addGroup(column, label, slider);
}

QWidget* ToolOptionsDialog::_palette(PaletteKind kind, const std::vector<Color>& colors,
                                     std::function<Color(const ToolOptions&)> read,
                                     std::function<void(Color)> write) {
    auto* palette = new QWidget(this);
    // The swatches flow into as many rows as the card's width needs.
    auto* layout = new WrapLayout(kSwatchGap, palette);
    std::vector<ColorSwatch*> swatches;
    for (const Color color : colors) {
        auto* swatch = new ColorSwatch(color, kind, false, palette);
        layout->addWidget(swatch);
        swatches.push_back(swatch);
        // Each swatch's closure holds its own colour, copied at build time.
        connect(swatch, &QAbstractButton::clicked, this, [write, color] { write(color); });
    }
    _refreshers.push_back([swatches, read](const ToolOptions& options) {
        const Color current = read(options);
        // Selection is by equality, so a current colour not in the list leaves every swatch
        // unselected, and a colour listed twice would select both.
        for (ColorSwatch* swatch : swatches) swatch->setSelected(swatch->color() == current);
    });
    return palette;
}

const StrokeToolOptions& ToolOptionsDialog::_strokeOptions(const ToolOptions& options) const {
    // Draw's options serve any tool other than line and arrows.
    if (_tool == Tools::line) return options.line();
    if (_tool == Tools::arrows) return options.arrows();
    return options.draw();
}

void ToolOptionsDialog::_buildStrokeOptions(QVBoxLayout* column) {
    // Read at call time, not at build time, so each change starts from the latest stored options.
    const auto current = [this] { return _strokeOptions(_annotationState.toolOptions()); };
    const auto change = [this, current](const StrokeToolOptions::Changes& changes) {
        // Saves under the tool this card was built for.
        _updateStrokeOptions(_tool, current().copyWith(changes));
    };
    _addGroup(column, "Pattern",
              _chipPair(
                  "Solid", "Dashed",
                  [this](const ToolOptions& options) {
                      return _strokeOptions(options).pattern() == StrokePattern::solid;
                  },
                  [change](bool solid) {
                      change({.pattern = solid ? StrokePattern::solid : StrokePattern::dashed});
                  }));
    // Stroke width runs from 1 to 20 in whole steps.
    _addSliderGroup(
        column, "Width: ", 1, 20,
        [this](const ToolOptions& options) { return _strokeOptions(options).strokeWidth(); },
        [change](double width) { change({.strokeWidth = width}); });
    // Only the arrows card has a direction group; its reader looks at the arrows options directly.
    if (_tool == Tools::arrows) {
        _addGroup(column, "Direction",
                  _chipPair(
                      "One-sided", "Two-sided",
                      [](const ToolOptions& options) { return !options.arrows().twoSidedArrow(); },
                      [change](bool oneSided) { change({.twoSidedArrow = !oneSided}); }));
    }
    _addGroup(column, "Color",
              _palette(
                  PaletteKind::stroke, kBasicColors,
                  [this](const ToolOptions& options) { return _strokeOptions(options).color(); },
                  [change](Color color) { change({.color = color}); }));
}

void ToolOptionsDialog::_buildShapeOptions(QVBoxLayout* column) {
    const auto change = [this](const ShapeToolOptions::Changes& changes) {
        // Starts from the shape options current when a control fires.
        _updateShapeOptions(_annotationState.toolOptions().shapes().copyWith(changes));
    };
    auto* shapes = new QWidget(this);
    auto* shapeLayout = new WrapLayout(kChipGap, shapes);
    std::vector<std::pair<ChoiceChip*, ShapeKind>> chips;
    // Array order sets the order of the shape chips.
    const std::pair<const char*, ShapeKind> kinds[] = {{"Square", ShapeKind::square},
                                                       {"Circle", ShapeKind::circle},
                                                       {"Star", ShapeKind::star},
                                                       {"Diamond", ShapeKind::diamond}};
    for (const auto& [label, kind] : kinds) {
        auto* chip = new ChoiceChip(label, false, shapes, glyphOf(kind));
        shapeLayout->addWidget(chip);
        chips.emplace_back(chip, kind);
        connect(chip, &QAbstractButton::clicked, this,
                [change, kind = kind] { change({.shape = kind}); });
    }
    // Selects the chip whose kind equals the current shape; the kinds are distinct, so at most one
    // is selected.
    _refreshers.push_back([chips](const ToolOptions& options) {
        for (const auto& [chip, kind] : chips) chip->setSelected(options.shapes().shape() == kind);
    });
    _addGroup(column, "Shape", shapes);
    _addGroup(column, "Style",
              _chipPair(
                  "Fill", "Stroke",
                  [](const ToolOptions& options) {
                      return options.shapes().fillStyle() == ShapeFillStyle::fill;
                  },
                  [change](bool fill) {
                      change({.fillStyle = fill ? ShapeFillStyle::fill : ShapeFillStyle::stroke});
                  }));
    _addGroup(
        column, "Border",
        _chipPair(
            "Solid", "Dashed",
            [](const ToolOptions& options) {
                return options.shapes().borderPattern() == BorderPattern::solid;
            },
            [change](bool solid) {
                change({.borderPattern = solid ? BorderPattern::solid : BorderPattern::dashed});
            }));
    _addSliderGroup(
        column, "Width: ", 1, 20,
        [](const ToolOptions& options) { return options.shapes().borderWidth(); },
        [change](double width) { change({.borderWidth = width}); });
    _addGroup(column, "Color",
              _palette(
                  PaletteKind::shape, kBasicColors,
                  [](const ToolOptions& options) { return options.shapes().color(); },
                  [change](Color color) { change({.color = color}); }));
}

void ToolOptionsDialog::_buildTextOptions(QVBoxLayout* column) {
    const auto change = [this](const TextToolOptions::Changes& changes) {
        _updateTextOptions(_annotationState.toolOptions().text().copyWith(changes));
    };
    // The font size slider runs from 8 to 72 pixels.
    _addSliderGroup(
        column, "Size: ", 8, 72,
        [](const ToolOptions& options) { return options.text().fontSize(); },
        [change](double size) { change({.fontSize = size}); });
    _addGroup(column, "Text Color",
              _palette(
                  PaletteKind::text, kBasicColors,
                  [](const ToolOptions& options) { return options.text().textColor(); },
                  [change](Color color) { change({.textColor = color}); }));
    _addGroup(column, "Background Color",
              _palette(
                  PaletteKind::background, kBackgroundColors,
                  [](const ToolOptions& options) { return options.text().backgroundColor(); },
                  [change](Color color) { change({.backgroundColor = color}); }));
    // The first chip means not bold, so choose(true) stores isBold as false.
    _addGroup(
        column, "Style",
        _chipPair(
            "Normal", "Bold", [](const ToolOptions& options) { return !options.text().isBold(); },
            [change](bool normal) { change({.isBold = !normal}); }));
}

void ToolOptionsDialog::_buildHighlightOptions(QVBoxLayout* column) {
    const auto change = [this](const HighlightToolOptions::Changes& changes) {
        _updateHighlightOptions(_annotationState.toolOptions().highlight().copyWith(changes));
    };
    // Highlight widths run from 5 to 50.
    _addSliderGroup(
        column, "Width: ", 5, 50,
        [](const ToolOptions& options) { return options.highlight().strokeWidth(); },
        [change](double width) { change({.strokeWidth = width}); });
    _addGroup(column, "Color",
              _palette(
                  PaletteKind::highlight, kHighlightColors,
                  [](const ToolOptions& options) { return options.highlight().color(); },
                  [change](Color color) { change({.color = color}); }));
}

void ToolOptionsDialog::_buildImageOptions(QVBoxLayout* column) {
    // This card has no labelled groups and no refreshers; the hint and the button sit directly in
    // the column.
    column->addWidget(new HintText("Select an image to add", this));
    column->addSpacing(kGroupGap);
    auto* pick =
        new QPushButton(imageGlyph(palette().color(QPalette::ButtonText)), "Pick Image", this);
    pick->setFocusPolicy(Qt::NoFocus);
    column->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, [this] {
        // Sets the request flag at once, then hides the card 100 ms later; the timer takes this as
        // its context, so it is dropped if the card is destroyed sooner.
        _annotationState.pickImageRequested = true;
        QTimer::singleShot(kCloseAfterPick, this,
                           [this] { _annotationState.toolOptionsVisible = false; });
    });
}

// The tool is passed in rather than read from _tool; any tool other than draw, line and arrows
// changes nothing.
void ToolOptionsDialog::_updateStrokeOptions(Tools tool, const StrokeToolOptions& options) {
    // Builds a new ToolOptions from the current one instead of editing it, and the state receives
    // the whole value by assignment.
    const ToolOptions& current = _annotationState.toolOptions();
    switch (tool) {
        case Tools::draw:
            _annotationState.toolOptions = current.copyWith({.draw = options});
            break;
        case Tools::line:
            _annotationState.toolOptions = current.copyWith({.line = options});
            break;
        case Tools::arrows:
            _annotationState.toolOptions = current.copyWith({.arrows = options});
            break;
        default:
            break;
    }
}

void ToolOptionsDialog::_updateShapeOptions(const ShapeToolOptions& options) {
    // Same replacement as the stroke case, for the shapes' slot.
    _annotationState.toolOptions = _annotationState.toolOptions().copyWith({.shapes = options});
}

void ToolOptionsDialog::_updateTextOptions(const TextToolOptions& options) {
    _annotationState.toolOptions = _annotationState.toolOptions().copyWith({.text = options});
}

void ToolOptionsDialog::_updateHighlightOptions(const HighlightToolOptions& options) {
    _annotationState.toolOptions = _annotationState.toolOptions().copyWith({.highlight = options});
}

}  // namespace quorvel
