#pragma once

#include <QKeyEvent>

#include "services/annotation_state.h"

namespace quorvel {

// The undo and redo keys of the application's own windows: Ctrl+Z undoes and
// Ctrl+Shift+Z redoes. True when the event was one of them and has been used up;
// a held key acts once, its repeats give false. A key handler rather than a
// shortcut, because the overlays take keys without ever becoming the active window.
inline bool handleUndoRedoKey(const QKeyEvent& event, AnnotationState& state) {
    if (event.key() != Qt::Key_Z || !(event.modifiers() & Qt::ControlModifier)) return false;
    if (event.isAutoRepeat()) return false;
    if (event.modifiers() & Qt::ShiftModifier) {
        state.redo();
    } else {
        state.undo();
    }
    return true;
}

}  // namespace quorvel
