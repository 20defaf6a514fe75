/*
 * Lets the user pick a picture file, place it on the overlay with a drag, then move or resize
 * placed pictures by their corners and paint them with selection handles. onToolChanged starts
 * pickImage, which marks the window service's shared file-picker flag and passthrough override
 * before _openDialog awaits the passthrough change and opens a file dialog; the dialog's finished
 * signal reaches _onPicked, which decodes the file into the pending fields, and _finishPicking
 * releases the service state once. The placement press, move and release calls then turn a drag
 * into an ImageAnnotation stored in global units. The beginMove, moveStep and endMove calls edit
 * those annotations in global units, while hover and paint convert them to overlay-local units.
 * Decoded images are cached per path in _decodedImages.
 */
#include "windows/drawing/drawing_image.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "base/log.h"
#include "services/annotation_state.h"
#include "services/window_manager_service.h"
#include "theme.h"
#include "utils/detached_task.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"

namespace quorvel {

namespace {

// Smallest width and height a placed or resized picture may have; applyMinimum enforces it.
constexpr double kMinimumSide = 50.0;
// A point counts as on a corner handle only when strictly closer than this to the corner.
constexpr double kHandleReach = 6.0;
constexpr double kHandleSize = 12.0;
// A placement drag shorter than this on both axes is treated as a click, and the preview then
// shows a default size.
constexpr double kPreviewDragThreshold = 10.0;
constexpr double kPreviewWidth = 200.0;
constexpr double kPreviewMaxHeight = 300.0;
constexpr QRgb kHandleBorder = 0xFF2196F3;

const LogTag log("[DrawingWindow]");

// Why a picture could not be read, in the words of the step that failed: opening
// the file, recognising its format or decoding it. Qt's reader says only "Unknown
// error" when a file of a known format cannot even be measured.
std::string unreadableReason(const QImageReader& failed) {
    // The file is opened first, so a missing or unreadable file reports the system's reason before
    // any image error is considered.
    QFile file(failed.fileName());
    if (!file.open(QIODevice::ReadOnly)) return file.errorString().toStdString();
    if (failed.error() != QImageReader::UnknownError) return failed.errorString().toStdString();
    // A fresh reader decodes the whole file, which can give a specific error where the header read
    // gave only the unknown one.
    QImageReader decoder(failed.fileName());
    if (decoder.read().isNull() && decoder.error() != QImageReader::UnknownError) {
        return decoder.errorString().toStdString();
    }
    return "not a picture Quorvel can read";
}

// A picture file that cannot be read, and why.
class UnreadablePicture : public DescribedError {
  public:
    // The reason is also kept alone so the warning can name just the file rather than its full
    // path.
    UnreadablePicture(const QString& path, std::string why)
        : DescribedError("Cannot read " + path.toStdString() + ": " + why),
          reason(std::move(why)) {}

    std::string reason;
};

// The longer side is kept and the other derived from the ratio; equal sides keep the height.
// Example: w=200, h=50, ratio 2 gives h=100; w=50, h=200, ratio 2 gives w=400.
void applyRatio(double& w, double& h, double ratio) {
    if (w > h) {
        h = w / ratio;
    } else {
        w = h * ratio;
    }
}

// The width is checked first, and the derived height is checked again, so both sides end at least
// 50. Example: ratio 2, w=30 gives w=50, h=25, then h=50, w=100.
void applyMinimum(double& w, double& h, double ratio) {
    if (w < kMinimumSide) {
        w = kMinimumSide;
        h = kMinimumSide / ratio;
    }
    if (h < kMinimumSide) {
        h = kMinimumSide;
        w = kMinimumSide * ratio;
    }
}

// The rectangle of size (w, h) at `anchor`, on the side of it that `toward` lies on.
Rect flipped(const Point& anchor, const Point& toward, double w, double h) {
    // A rectangle extends left or up only when `toward` is strictly left of or above the anchor;
    // equal coordinates extend right and down.
    const double x = toward.x < anchor.x ? anchor.x - w : anchor.x;
    const double y = toward.y < anchor.y ? anchor.y - h : anchor.y;
    return Rect::fromLTWH(x, y, w, h);
}

// Rectangles that only share an edge do not count as overlapping.
bool overlapsStrictly(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Point cornerOf(const Rect& rect, ImageCorner corner) {
    switch (corner) {
        case ImageCorner::topLeft:
            return {rect.left, rect.top};
        case ImageCorner::topRight:
            return {rect.right, rect.top};
        case ImageCorner::bottomLeft:
            return {rect.left, rect.bottom};
        case ImageCorner::bottomRight:
            return {rect.right, rect.bottom};
    }
    // Reached only for a value outside the four corners.
    return {};
}

ImageCorner opposite(ImageCorner corner) {
    switch (corner) {
        case ImageCorner::topLeft:
            return ImageCorner::bottomRight;
        case ImageCorner::topRight:
            return ImageCorner::bottomLeft;
        case ImageCorner::bottomLeft:
            return ImageCorner::topRight;
        case ImageCorner::bottomRight:
            return ImageCorner::topLeft;
    }
    return ImageCorner::topLeft;
}

constexpr ImageCorner kCorners[] = {ImageCorner::topLeft, ImageCorner::topRight,
                                    ImageCorner::bottomLeft, ImageCorner::bottomRight};

// The picture fitted inside `box`, centred, its ratio kept.
QRectF fitted(const QSizeF& picture, const QRectF& box) {
    // An empty picture size fills the whole box.
    if (picture.isEmpty()) return box;
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

// Every format the installed image plugins read.
QString imageFileFilter() {
    QStringList patterns;
    // Each format name the reader reports becomes one "*.name" pattern.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << "*." + QString::fromLatin1(format);
    }
    return "Images (" + patterns.join(' ') + ")";
}

QRectF toQRect(const Rect& rect) {
    return {rect.left, rect.top, rect.width(), rect.height()};
}

}  // namespace

std::optional<ImageCorner> getCornerHandleAt(const Point& point, const Rect& rect) {
    // Corners are tried in kCorners order, so on a picture small enough for handles to overlap,
    // the earlier corner wins.
    for (const ImageCorner corner : kCorners) {
        if ((point - cornerOf(rect, corner)).distance() < kHandleReach) return corner;
    }
    return std::nullopt;
}

// The drag decides the size and direction, the natural size only the ratio. Example: start (0,0),
// end (-100,40), natural 400x200: ratio 2, w=100, h=50, and since the end is left of the start the
// result is left -100, top 0, 100 by 50.
Rect placedImageRect(const Point& start, const Point& end, const Size& natural) {
    double w = std::abs(end.x - start.x), h = std::abs(end.y - start.y);
    const double ratio = natural.width / natural.height;
    applyRatio(w, h, ratio);
    applyMinimum(w, h, ratio);
    return flipped(start, end, w, h);
}

Rect previewImageRect(const Point& start, const Point& end, const Size& natural) {
    double w = std::abs(end.x - start.x), h = std::abs(end.y - start.y);
    const double ratio = natural.width / natural.height;
    // A click or short drag shows the picture 200 wide, or 300 high when that would be taller.
    // Example: natural 100x400, ratio 0.25: h would be 800, so h=300 and w=75.
    if (w >= kPreviewDragThreshold || h >= kPreviewDragThreshold) {
        applyRatio(w, h, ratio);
    } else {
        w = kPreviewWidth;
        h = kPreviewWidth / ratio;
        if (h > kPreviewMaxHeight) {
            h = kPreviewMaxHeight;
            w = kPreviewMaxHeight * ratio;
        }
    }
    applyMinimum(w, h, ratio);
    return flipped(start, end, w, h);
}

// The corner opposite the grabbed one stays fixed, and the ratio comes from the rectangle at the
// start of the drag, so `delta` must be the total offset since the press, not a per-step one.
Rect resizedImageRect(const Rect& start, ImageCorner corner, const Point& delta) {
    const double ratio = start.width() / start.height();
    const Point fixed = cornerOf(start, opposite(corner));
    const Point moved = cornerOf(start, corner) + delta;
    double w = std::abs(moved.x - fixed.x), h = std::abs(moved.y - fixed.y);
    applyRatio(w, h, ratio);
    applyMinimum(w, h, ratio);
    // Dragging past the fixed corner flips the rectangle to that side instead of giving a negative
    // size.
    return flipped(fixed, moved, w, h);
}

// --- The overlay's pictures ---

DrawingImages::DrawingImages(QWidget* overlay, AnnotationState& annotationState,
                             WindowManagerService& windowService,
                             const OverlayCoordinates& coordinates, OverlaySurface& surface)
    : QObject(overlay),
      _overlay(overlay),
      _annotationState(annotationState),
      _windowService(windowService),
      _coordinates(coordinates),
      _surface(surface) {}

DrawingImages::~DrawingImages() {
    if (_dialog) {
        // Disconnected first, so no signal from the dialog reaches this object while it is being
        // destroyed.
        _dialog->disconnect(this);
        delete _dialog;
    }
    // Releases the service's picker state if a pick was still under way.
    _finishPicking();
}

void DrawingImages::onToolChanged(std::optional<Tools> previous, std::optional<Tools> current) {
    // Selecting the images tool always starts a pick; leaving it rejects an open dialog, whose
    // finished signal then ends the pick with no path.
    if (current == Tools::images) {
        pickImage();
    } else if (previous == Tools::images) {
        if (_dialog) _dialog->reject();
        if (_windowService.filePickerActive()) {
            detachTask(_cancelHostPicker(), "DrawingWindow", "closing the picture dialog");
        }
    }
}

QCoro::Task<> DrawingImages::_cancelHostPicker() {
    co_await _windowService.cancelFilePicker();
}

void DrawingImages::pickImage() {
    // The flag lives in the shared window service, so only one overlay opens a dialog at a time.
    if (_windowService.filePickerActive()) {
        log.line("File picker already active, skipping");
        return;
    }
    // Remembered so _finishPicking can hand it back to updateDrawingWindowPassthrough when the
    // pick ends.
    _restoreActive = _annotationState.currentTool() != Tools::cursor;
    // Marked before anything is awaited, so that the other overlays skip.
    _windowService.setFilePickerActive(true);
    _windowService.beginDrawingPassthroughOverride();
    _pickerOpen = true;
    detachTask(_openDialog(), "DrawingWindow", "the picture dialog");
}

QCoro::Task<> DrawingImages::_openDialog() {
    // The guard tells whether this object survived the await; the service is held in a local so
    // the catch block can run after it is gone.
    QPointer<DrawingImages> self(this);
    WindowManagerService& service = _windowService;
    try {
        // The overlays let the mouse through to the dialog.
        co_await service.updateDrawingWindowPassthrough(false, true);
        if (!self) co_return;
        auto* dialog =
            new QFileDialog(_overlay->window(), "Select Image", QString(), imageFileFilter());
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Above the overlays, which stay above every other window.
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
        _dialog = dialog;
        // The selected files are read inside the handler, before the dialog deletes itself on
        // close; a cancelled dialog passes an empty path.
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            const QStringList files = dialog->selectedFiles();
            _onPicked(result == QDialog::Accepted && !files.isEmpty() ? files.front() : QString());
        });
        // open() returns at once; the result arrives later through the finished signal.
        dialog->open();
    } catch (const std::exception& error) {
        if (!self) co_return;
        log.line(std::string("Error picking image: ") + error.what());
        // A failure before the dialog exists releases the picker state here, since no finished
        // signal will come.
        _finishPicking();
    }
}

void DrawingImages::_onPicked(const QString& path) {
    if (!path.isEmpty()) {
        try {
            QSize natural;
            // Decoded before any pending field is set, so a failure leaves only what _clearPending
            // resets.
            QImage image = _decode(path, &natural);
            _pendingImagePath = path;
            _pendingImage = std::move(image);
            _pendingImageSize = Size{double(natural.width()), double(natural.height())};
            // A fresh pick waits for a new press rather than reusing an earlier drag.
            _placementStart.reset();
            _placementEnd.reset();
        } catch (const std::exception& error) {
            log.line(std::string("Error picking image: ") + error.what());
            _clearPending();
            // Only an unreadable file is shown to the user; other errors are just logged.
            if (const auto* unreadable = dynamic_cast<const UnreadablePicture*>(&error)) {
                _tellUnreadable(QFileInfo(path).fileName(), unreadable->reason);
            }
        }
    }
    // The pick ends whether or not a picture was chosen; a chosen one stays pending until a
    // placement drag.
    _finishPicking();
    _surface.repaintWholeLayer();
}

void DrawingImages::_tellUnreadable(const QString& fileName, const std::string& reason) {
    auto* message =
        new QMessageBox(QMessageBox::Warning, "Picture not added",
                        "Cannot read " + fileName + ": " + QString::fromStdString(reason),
                        QMessageBox::Ok, _overlay->window());
    message->setAttribute(Qt::WA_DeleteOnClose);
    // Above the overlays, which stay above every other window.
    message->setWindowFlag(Qt::WindowStaysOnTopHint);
    _unreadableMessage = message;
    message->open();
}

void DrawingImages::_finishPicking() {
    // The flag makes later calls do nothing, so the passthrough override is ended once for each
    // pick that began it.
    if (!_pickerOpen) return;
    _pickerOpen = false;
    _windowService.setFilePickerActive(false);
    _windowService.endDrawingPassthroughOverride();
    detachTask(_windowService.updateDrawingWindowPassthrough(_restoreActive, true), "DrawingWindow",
               "restoring the passthrough");
}

QImage DrawingImages::_decode(const QString& path, QSize* naturalSize) const {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // As stored in the file, before its orientation turns it.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        throw UnreadablePicture(path, unreadableReason(reader));
    }
    // One copy per overlay, no larger than its display can show.
    const Rect display = _coordinates.displayBounds();
    // Each side is capped at the display's size but never below 1024. Example: an 800x600 display
    // gives a 1024x1024 limit, and a 4000x2000 file is decoded at 1024x512.
    const QSize limit(std::max(1024, int(display.width())), std::max(1024, int(display.height())));
    if (stored.width() > limit.width() || stored.height() > limit.height()) {
        reader.setScaledSize(stored.scaled(limit, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw UnreadablePicture(path, unreadableReason(reader));
    }
    // The picture as the user sees it: a quarter turn swaps its sides.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (naturalSize) *naturalSize = turned ? stored.transposed() : stored;
    return image;
}

const QImage* DrawingImages::_decoded(const std::string& path) {
    // A failed decode is cached as a null image too, so each unreadable path is logged once and
    // then yields null without retrying.
    auto found = _decodedImages.find(path);
    if (found == _decodedImages.end()) {
        QImage image;
        try {
            image = _decode(QString::fromStdString(path), nullptr);
        } catch (const std::exception& error) {
            log.line(std::string("Error loading image: ") + error.what());
        }
        found = _decodedImages.emplace(path, std::move(image)).first;
    }
    return found->second.isNull() ? nullptr : &found->second;
}

void DrawingImages::_clearPending() {
    _pendingImagePath.reset();
    _pendingImage = QImage();
    _pendingImageSize.reset();
    _placementStart.reset();
    _placementEnd.reset();
}

void DrawingImages::placementPress(const PointerEvent& event) {
    if (!_pendingImagePath || _pendingImage.isNull()) return;
    // The snapshot taken at press is committed at release, so one placement forms one undo step.
    _editSnapshot = _annotationState.captureSnapshot();
    _placementStart = _placementEnd = event.position;
    _surface.repaintWholeLayer();
}

void DrawingImages::placementMove(const PointerEvent& event) {
    if (!_pendingImagePath || !_placementStart) return;
    _placementEnd = event.position;
    _surface.repaintWholeLayer();
}

void DrawingImages::placementRelease(const PointerEvent&) {
    // Nothing is placed if the tool changed during the drag or no press was recorded.
    if (_annotationState.currentTool() != Tools::images || !_pendingImagePath || !_placementStart ||
        !_placementEnd || !_pendingImageSize) {
        return;
    }
    const Rect local = placedImageRect(*_placementStart, *_placementEnd, *_pendingImageSize);
    // The rectangle is in overlay-local units; the position is converted to global units and the
    // size multiplied by the display scale factor, the inverse of what _localRect does.
    const double s = _coordinates.displayScaleFactor();
    const std::string path = _pendingImagePath->toStdString();
    // Seeds the cache with the already decoded image, so painting does not read the file again.
    _decodedImages[path] = _pendingImage;
    _annotationState.images.push_back(ImageAnnotation{path,
                                                      _coordinates.localToGlobal(local.topLeft()),
                                                      Size{local.width() * s, local.height() * s}});
    _annotationState.notifyAnnotationsChanged();
    if (_editSnapshot) _annotationState.commitSnapshotChange(*_editSnapshot);
    _editSnapshot.reset();
    _clearPending();
    _surface.repaintWholeLayer();
}

bool DrawingImages::beginMove(const Point& global) {
    // Any earlier drag state is cleared before the new hit test.
    endMove();
    auto& images = _annotationState.images;
    // Searched from the last picture down, so the one painted on top is grabbed first; a corner is
    // tried before the body because handles reach past the picture's edge.
    for (std::size_t i = images.size(); i-- > 0;) {
        const Rect rect = images[i].bounds();
        if (const auto corner = getCornerHandleAt(global, rect)) {
            // Grabbing a corner also selects the picture; grabbing its body leaves the selection
            // as it was.
            _movingImageIndex = _selectedImageIndex = i;
            _resizeCorner = corner;
            _moveStartRect = rect;
            return true;
        }
        if (rect.contains(global)) {
            _movingImageIndex = i;
            _moveStartRect = rect;
            return true;
        }
    }
    return false;
}

void DrawingImages::moveStep(const Point& delta) {
    auto& images = _annotationState.images;
    // The index is checked again because pictures may have been removed since the press.
    if (!_movingImageIndex || *_movingImageIndex >= images.size() || !_moveStartRect) return;
    ImageAnnotation& image = images[*_movingImageIndex];
    Rect rect;
    if (_resizeCorner) {
        rect = resizedImageRect(*_moveStartRect, *_resizeCorner, delta);
    } else {
        // A move shifts the start rectangle by the total offset since the press.
        rect = Rect::fromOffsetSize(_moveStartRect->topLeft() + delta,
                                    Size{_moveStartRect->width(), _moveStartRect->height()});
    }
    image = ImageAnnotation{image.path, rect.topLeft(), Size{rect.width(), rect.height()}};
    _annotationState.notifyAnnotationsChanged();
}

void DrawingImages::endMove() {
    _movingImageIndex.reset();
    _resizeCorner.reset();
    _moveStartRect.reset();
}

void DrawingImages::hover(const Point& local, bool moveTool) {
    std::optional<std::size_t> over;
    std::optional<ImageCorner> corner;
    if (moveTool) {
        const auto& images = _annotationState.images;
        // Hit testing here is in overlay-local units, and the loop stops at the first picture hit
        // from the top.
        for (std::size_t i = images.size(); i-- > 0 && !over;) {
            const Rect rect = _localRect(images[i].bounds());
            // The handles reach 6 beyond the picture's corners.
            if ((corner = getCornerHandleAt(local, rect)) || rect.contains(local)) over = i;
        }
    }
    std::optional<Qt::CursorShape> cursor;
    if (corner) {
        // Top-left and bottom-right share one diagonal cursor, the other two corners the other.
        cursor = corner == ImageCorner::topLeft || corner == ImageCorner::bottomRight
                     ? Qt::SizeFDiagCursor
                     : Qt::SizeBDiagCursor;
    }
    // No corner under the pointer clears the drawing cursor.
    _surface.setDrawingCursor(cursor);
    if (over == _selectedImageIndex) return;
    // The pointer leaving every picture clears the selection only when no move or resize is under
    // way.
    if (over || (!_movingImageIndex && !_resizeCorner)) {
        _selectedImageIndex = over;
        _surface.repaintWholeLayer();
    }
}

Rect DrawingImages::_localRect(const Rect& global) const {
    const Point topLeft = _coordinates.globalToLocal(global.topLeft());
    const double k = _coordinates.displayScaleFactor();
    // The stored size is in global units, so dividing by the scale factor gives local units.
    return Rect::fromLTWH(topLeft.x, topLeft.y, global.width() / k, global.height() / k);
}

void DrawingImages::paint(QPainter& painter, bool moveTool) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const Rect display = _coordinates.displayBounds();
    const auto& images = _annotationState.images;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Pictures not strictly overlapping this overlay's display are skipped, including ones
        // that only touch its edge.
        if (!overlapsStrictly(images[i].bounds(), display)) continue;
        const QImage* picture = _decoded(images[i].path);
        if (!picture) continue;
        const QRectF box = toQRect(_localRect(images[i].bounds()));
        // The decoded copy may be smaller than the file, so it is fitted into the box with its
        // ratio kept.
        painter.drawImage(fitted(picture->size(), box), *picture);
        // Handles show only under the move tool, and only on the picture being dragged or
        // selected.
        if (!moveTool || (_movingImageIndex != i && _selectedImageIndex != i)) continue;
        painter.setPen(QPen(QColor::fromRgba(kHandleBorder), 2.0));
        painter.setBrush(ThemeProvider::of(_overlay).background);
        for (const QPointF corner :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const QRectF handle(corner.x() - kHandleSize / 2, corner.y() - kHandleSize / 2,
                                kHandleSize, kHandleSize);
            // Shrunk by one on each side so the 2-wide pen's outer edge lands on the 12-square
            // handle.
            painter.drawRoundedRect(handle.adjusted(1, 1, -1, -1), 2, 2);
        }
    }
    // The preview uses the preview rule, so a click shows the default size that the release will
    // still enlarge to the minimum.
    if (_pendingImagePath && _placementStart && _placementEnd && _pendingImageSize) {
        const QRectF box =
            toQRect(previewImageRect(*_placementStart, *_placementEnd, *_pendingImageSize));
        painter.drawImage(fitted(_pendingImage.size(), box), _pendingImage);
    }
    painter.restore();
}

}  // namespace quorvel
