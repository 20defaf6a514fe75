#pragma once

// Picking a tool on the running application's toolbar, and knowing when the pick is
// in force, as the end-to-end suites share it.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "quorvel_process.h"
#include "x_rig.h"

namespace e2e {

// The overlays' window handles as the log writes them.
inline std::vector<std::string> overlayHandles(const XRig& rig) {
    std::vector<std::string> handles;
    for (const QString title : {"Secondary Window (Display 1)", "Secondary Window (Display 2)"}) {
        for (const QString& id : rig.windowsNamed(title)) {
            handles.push_back("0x" + QString::number(id.toULongLong(), 16).toStdString());
        }
    }
    return handles;
}

// Does what changes the tool (a click on the toolbar, a key) and waits until the
// change is in force: every overlay has been told to take the mouse (a drawing
// tool) or to let it through (the cursor).
inline bool changeToolAndWait(const XRig& rig, QuorvelProcess& app, bool overlaysTakeMouse,
                              const std::function<void()>& change) {
    const std::vector<std::string> handles = overlayHandles(rig);
    const std::size_t logged = app.output().size();
    if (handles.empty()) return false;
    change();
    const std::string value = overlaysTakeMouse ? "false" : "true";
    return eventually([&] {
        const std::string since = app.output().substr(logged);
        for (const std::string& handle : handles) {
            const std::string line =
                "[WindowManagerService] Set window " + handle + " mouse passthrough to " + value;
            if (since.find(line) == std::string::npos) return false;
        }
        return true;
    });
}

// Clicks a tool's button, `offset` pixels into the toolbar's row of buttons, and
// waits until the tool is in force.
inline bool selectTool(const XRig& rig, QuorvelProcess& app, int offset, bool overlaysTakeMouse) {
    const QStringList toolbars = rig.windowsNamed(kToolbar);
    if (toolbars.size() != 1) return false;
    const auto toolbar = rig.geometry(toolbars.front());
    if (!toolbar) return false;
    return changeToolAndWait(rig, app, overlaysTakeMouse, [&] {
        rig.click(toolbar->x + 8 + offset, toolbar->y + toolbar->height / 2);
    });
}

}  // namespace e2e
