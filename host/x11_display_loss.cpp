#include "host/x11_display_loss.h"

#include <dlfcn.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "host/quit_on_signals.h"

// Last: Xlib defines macros that Qt's headers use as names.
#include "x_connection_loss.h"

namespace quorvel::host {
namespace {

const LogTag log("[Host]");

std::string g_displayName;

void reportLoss() {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    logError(x11DisplayLossMessage(g_displayName));
    quitInOrder(kDisplayLostExitCode);
}

// The orderly quit stops a running recording and waits for FFmpeg; a thread that
// waits for it longer than this holds the program up for nothing.
constexpr std::chrono::seconds kOrderlyQuitLimit{5};
std::thread::id g_uiThread;

// Without static destructors, which would race the threads that still run.
[[noreturn]] void endAtOnce() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(kDisplayLostExitCode);
}

// A connection without an exit handler of its own met the loss: Qt's Xlib one, or
// one Xlib was still opening on a library's thread. Xlib would end the process
// from this thread once this returns, while other threads run on; and a broken
// Xlib connection is not safe to use again, which Qt would do. The UI thread,
// which the orderly quit needs, ends the program here. Any other thread waits here
// for that quit, and ends the program itself should the quit not have done so in
// time (a thread that joins this one).
void onUnwatchedConnectionLost(Display*) {
    reportLoss();
    if (std::this_thread::get_id() != g_uiThread) std::this_thread::sleep_for(kOrderlyQuitLimit);
    endAtOnce();
}

// Qt's X11 platform reads its connection on a thread of its own and hands the
// events to the UI thread through an event source of the UI loop; dispatching
// that source on a broken connection ends the process. The source is kept, with
// a dispatch that first looks at the connection.
xcb_connection_t* g_qtConnection = nullptr;
const GSourceFuncs* g_qtSourceFuncs = nullptr;
GSourceFuncs g_guardedSourceFuncs{};

gboolean dispatchUnlessLost(GSource* source, GSourceFunc callback, gpointer data) {
    if (xcb_connection_has_error(g_qtConnection) != 0) {
        reportLoss();
        return G_SOURCE_CONTINUE;
    }
    return g_qtSourceFuncs->dispatch(source, callback, data);
}

bool belongsToQtX11Platform(const GSourceFuncs* funcs) {
    Dl_info library{};
    return funcs && funcs->dispatch &&
           dladdr(reinterpret_cast<void*>(funcs->dispatch), &library) != 0 && library.dli_fname &&
           std::string_view(library.dli_fname).find("XcbQpa") != std::string_view::npos;
}

GSource* qtX11EventSource() {
    GMainContext* context = g_main_context_default();
    // Source ids count up within a context, so a new source's id bounds the ones in use.
    GSource* probe = g_idle_source_new();
    const guint nextId = g_source_attach(probe, context);
    g_source_destroy(probe);
    g_source_unref(probe);
    for (guint id = 1; id < nextId; ++id) {
        GSource* source = g_main_context_find_source_by_id(context, id);
        if (source && belongsToQtX11Platform(source->source_funcs)) return source;
    }
    return nullptr;
}

void guardQtEventSource(xcb_connection_t* connection) {
    GSource* source = qtX11EventSource();
    if (!source) {
        // Qt's own loop without GLib: it still ends the process alone, from the UI thread.
        log.line("Qt's X11 event source not found: losing the display ends the program at once");
        return;
    }
    g_qtConnection = connection;
    g_qtSourceFuncs = source->source_funcs;
    g_guardedSourceFuncs = *g_qtSourceFuncs;
    g_guardedSourceFuncs.dispatch = dispatchUnlessLost;
    source->source_funcs = &g_guardedSourceFuncs;
}

}  // namespace

void quitInOrderOnX11DisplayLoss() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    const char* display = std::getenv("DISPLAY");
    g_displayName = display ? display : "";
    g_uiThread = std::this_thread::get_id();
    x11::leaveConnectionLossToExitHandlers(onUnwatchedConnectionLost);
    guardQtEventSource(x11->connection());
}

std::string x11DisplayLossMessage(const std::string& display) {
    return "Quorvel lost its X11 display " + display +
           " (the X server ended or the connection to it broke); quitting.";
}

}  // namespace quorvel::host
