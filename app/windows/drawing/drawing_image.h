#pragma once

#include <QCoroTask>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "models/geometry.h"
#include "models/tool_enums.h"
#include "windows/drawing/drawing_pointer.h"

class QPainter;
class QWidget;

namespace quorvel {

class AnnotationState;
class OverlayCoordinates;
class OverlaySurface;
class WindowManagerService;

enum class ImageCorner { topLeft, topRight, bottomLeft, bottomRight };

template <>
struct EnumNames<ImageCorner> {
    static constexpr std::string_view type = "ImageCorner";
    static constexpr std::array<std::string_view, 4> values = {"topLeft", "topRight", "bottomLeft",
                                                               "bottomRight"};
};

// The first corner of `rect`, in the order above, closer to `point` than 6.
std::optional<ImageCorner> getCornerHandleAt(const Point& point, const Rect& rect);

// Where a placement drag from `start` to `end` puts a picture of the natural size:
// its aspect ratio kept, its shorter side at least 50, on the side of the start the
// drag went to.
Rect placedImageRect(const Point& start, const Point& end, const Size& natural);
// The preview while placing: like the placement, except that a press without a
// drag yet shows the picture 200 wide (at most 300 high).
Rect previewImageRect(const Point& start, const Point& end, const Size& natural);
// A picture of `start` resized by dragging `corner` by `delta`: the opposite corner
// stays, the ratio is kept, the shorter side is at least 50, and a drag past the
// fixed corner flips the picture to its other side.
Rect resizedImageRect(const Rect& start, ImageCorner corner, const Point& delta);

// The pictures of one overlay: the file dialog, the picture waiting to be placed
// and its placement, the placed pictures that lie on this overlay's display with
// the move tool's corner handles, and the picture branches of the move tool. Every
// overlay decodes the pictures it shows from their paths, once each, scaled down to
// what its display can show.
class DrawingImages : public QObject {
  public:
    DrawingImages(QWidget* overlay, AnnotationState& annotationState,
                  WindowManagerService& windowService, const OverlayCoordinates& coordinates,
                  OverlaySurface& surface);
    // Restores the overlays' passthrough when the dialog is still open.
    ~DrawingImages() override;

    // Opens the file dialog unless one is open already; the picked picture waits
    // for its placement on this overlay.
    void pickImage();
    // The tool changed: a dialog of a tool left behind is closed.
    void onToolChanged(std::optional<Tools> previous, std::optional<Tools> current);
    bool pickerOpen() const { return _pickerOpen; }
    QFileDialog* dialog() const { return _dialog; }
    // What the user was told about the last picture that could not be read, while shown.
    QMessageBox* unreadableMessage() const { return _unreadableMessage; }
    const std::optional<QString>& pendingImagePath() const { return _pendingImagePath; }

    // The images tool's gesture; positions in the overlay's logical pixels.
    void placementPress(const PointerEvent& event);
    void placementMove(const PointerEvent& event);
    void placementRelease(const PointerEvent& event);

    // The move tool: a press at `global` on a picture's corner or inside it starts a
    // resize or a move; true when it did.
    bool beginMove(const Point& global);
    void moveStep(const Point& delta);
    void endMove();
    void hover(const Point& local, bool moveTool);
    std::optional<std::size_t> selectedImageIndex() const { return _selectedImageIndex; }

    // The placed pictures of this display, their handles and the preview.
    void paint(QPainter& painter, bool moveTool);

  private:
    void _onPicked(const QString& path);
    void _tellUnreadable(const QString& fileName, const std::string& reason);
    void _finishPicking();
    QCoro::Task<> _openDialog();
    QCoro::Task<> _cancelHostPicker();
    const QImage* _decoded(const std::string& path);
    QImage _decode(const QString& path, QSize* naturalSize) const;
    Rect _localRect(const Rect& global) const;
    void _clearPending();

    QWidget* _overlay;
    AnnotationState& _annotationState;
    WindowManagerService& _windowService;
    const OverlayCoordinates& _coordinates;
    OverlaySurface& _surface;

    // Decoded pictures by path; a picture that cannot be read is held as null.
    std::map<std::string, QImage> _decodedImages;
    std::optional<QString> _pendingImagePath;
    QImage _pendingImage;
    std::optional<Size> _pendingImageSize;
    std::optional<Point> _placementStart;
    std::optional<Point> _placementEnd;
    std::optional<AnnotationSnapshot> _editSnapshot;

    std::optional<std::size_t> _movingImageIndex;
    std::optional<std::size_t> _selectedImageIndex;
    std::optional<ImageCorner> _resizeCorner;
    std::optional<Rect> _moveStartRect;

    QPointer<QFileDialog> _dialog;
    QPointer<QMessageBox> _unreadableMessage;
    bool _pickerOpen = false;
    bool _restoreActive = false;
};

}  // namespace quorvel
