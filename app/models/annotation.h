#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/geometry.h"
#include "models/segment_index.h"
#include "models/stroke_grid.h"
#include "models/tool_enums.h"
#include "utils/change_notifier.h"
#include "utils/inkline/point_vector.h"

namespace quorvel {

// One drawn element, in virtual-desktop physical pixels, made with designated
// initialisers: tool, color, strokeWidth and points, then whichever of the others
// apply; those left out stay none (every member has a default initialiser, so
// leaving them out is not a warning). Once filed in a StrokeStore a
// stroke is never changed again (it is held as `const`): an edit files a changed
// copy, and undo snapshots compare strokes by identity. Only the active stroke,
// not yet filed, is changed in place.
struct Stroke {
    Tools tool = Tools::draw;
    Color color{};
    double strokeWidth = 0.0;
    // The polyline; empty for shapes.
    std::vector<Point> points{};
    // Pen pressure per point, 0 to 1.
    std::vector<double> pressures{};
    // Shapes only: the corner where the drag began and the one under the pointer.
    std::optional<Point> startPosition{};
    std::optional<Point> endPosition{};
    std::optional<ShapeKind> shapeKind{};
    std::optional<ShapeFillStyle> fillStyle{};
    std::optional<BorderPattern> borderPattern{};
    // Draw, line and arrows; none counts as solid.
    std::optional<StrokePattern> strokePattern{};
    // Arrows only: a second head at the start point; none counts as false.
    std::optional<bool> twoSidedArrow{};

    // A shape's spanned rectangle, else the box of the points, grown by
    // `strokeWidth`; the empty rectangle at the origin without points.
    Rect bounds() const;
    // The same before the growing; the empty rectangle at the origin without points.
    Rect geometryBox() const;
    bool hasShapeCorners() const { return tool == Tools::shapes && startPosition && endPosition; }
    // The rectangle spanned by the shape's two corners; only with hasShapeCorners().
    Rect shapeRect() const { return Rect::fromPoints(*startPosition, *endPosition); }
    bool isSegment() const { return tool == Tools::line || tool == Tools::arrows; }
    // A point beyond the end of `pressures` gets pressure 0.0.
    std::vector<PointVector> pointVectors() const;
    // The same stroke shifted by `delta`, points and shape corners alike.
    Stroke movedBy(const Point& delta) const;
};

using StrokeRef = std::shared_ptr<const Stroke>;

// One placed text. `position` is in virtual-desktop physical pixels, and so are
// `fontSize` and `size` (the extent laid out at `fontSize`, plus 8 each way): a
// text of size 24 shows at 16 logical pixels on a display of scale 1.5.
struct TextAnnotation {
    std::string text{};
    Point position{};
    double fontSize = 0.0;
    Color textColor{};
    Color backgroundColor{};
    bool isBold = false;
    Size size{};

    Rect bounds() const { return Rect::fromOffsetSize(position, size); }
    // Every field equal, numbers exactly.
    bool operator==(const TextAnnotation&) const = default;
};

// One placed picture; its pixels are decoded from `path` by whoever shows it.
struct ImageAnnotation {
    std::string path{};
    Point position{};
    Size size{};

    Rect bounds() const { return Rect::fromOffsetSize(position, size); }
    bool operator==(const ImageAnnotation&) const = default;
};

// Filed strokes by id. Ids are handed out in increasing order and a restored
// snapshot only holds ids below its own next id, so id order is filing order.
using StrokeMap = std::map<int, StrokeRef>;

// The stroke part of an undo snapshot: the store's entries in id order, holding
// the same stroke objects. A flat list, because the history keeps hundreds, and
// a shared one: snapshots of an unchanged store are one list, so taking one and
// comparing or restoring it costs nothing while nothing changed.
using StrokeEntries = std::vector<std::pair<int, StrokeRef>>;
using StrokeList = std::shared_ptr<const StrokeEntries>;
struct StrokeStoreSnapshot {
    StrokeList entries = std::make_shared<StrokeEntries>();
    int nextId = 0;

    const StrokeEntries& strokes() const { return *entries; }
    bool operator==(const StrokeStoreSnapshot& other) const {
        return nextId == other.nextId && (entries == other.entries || *entries == *other.entries);
    }
};

// Every filed stroke under its id, in painting order (oldest underneath), with
// a spatial grid so that the eraser and the move tool look only at strokes near
// the pointer. Lines and arrows are tested one by one from their own list.
class StrokeStore : public ChangeNotifier {
  public:
    static constexpr double eraserRadius = 20.0;
    static constexpr double moveRadius = 10.0;

    // Files the stroke under the next id and returns that id.
    int addStroke(StrokeRef stroke);
    int addStroke(Stroke stroke) {
        return addStroke(std::make_shared<const Stroke>(std::move(stroke)));
    }
    void removeStroke(int id);
    // Replaces the stroke by a shifted copy under the same id and paint position.
    void moveStroke(int id, const Point& delta);

    // The eraser step: removes every stroke within reach of `point`.
    void removeWithinRadius(const Point& point);
    // The move tool's hit test. The oldest line or arrow within reach wins, even
    // under a newer one; then the nearby strokes in grid order.
    std::optional<int> findStrokeAt(const Point& point) const;

    StrokeStoreSnapshot snapshot() const;
    void restore(const StrokeStoreSnapshot& snapshot);
    void clear();

    // All strokes with their ids in filing order, as one list shared by every
    // caller and snapshot until the strokes change: what a frame takes without
    // copying.
    StrokeList list() const { return snapshot().entries; }
    StrokeRef stroke(int id) const;
    std::size_t size() const { return _strokes.size(); }
    int nextId() const { return _nextId; }
    const StrokeGrid& grid() const { return _grid; }
    // Ids of the strokes filed in the cells of `rect`, in cell order; lines and
    // arrows are not filed in the grid.
    std::vector<int> queryByBounds(const Rect& rect) const;

  private:
    void _file(int id, const Stroke& stroke);
    // Takes `id` (if filed) out of the map and the spatial indexes; the list is
    // left to the caller.
    void _forget(int id);
    StrokeEntries& _editEntries();
    void _fileInGrid(int id, const Stroke& stroke, bool inIdOrder);
    void _unfile(int id, const Stroke& stroke);
    void _rebuild(const StrokeStoreSnapshot& snapshot);
    void _applyDifferences(const StrokeStoreSnapshot& target);
    std::vector<int> _erasedNearby(const Point& point) const;

    StrokeMap _strokes;
    // The strokes in id order, kept with every change. Snapshots, painters and
    // caches share it, so a change makes a new list; while nobody else holds
    // the current one, the new list takes over its storage instead of copying
    // it (every list is made non-const for that), which keeps a drag of the
    // move tool from copying the whole document at each step.
    StrokeList _entries = std::make_shared<StrokeEntries>();
    StrokeGrid _grid;
    SegmentIndex _segments;
    int _nextId = 0;
    // Whether every grid cell lists its ids in increasing order, as a rebuild
    // files them; a move files its stroke last and breaks that.
    bool _gridInIdOrder = true;
};

}  // namespace quorvel
