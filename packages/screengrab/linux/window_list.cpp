/*
 * Builds the window list and single-window records from X properties. listWindows walks the
 * manager's stacking list, or else the root's children minus those another names as its parts. It
 * keeps clients whose top-level is viewable and InputOutput, then reverses the order. Each record
 * joins the visible frame with a title and a class name, both made UTF-8 and cut to fixed fields.
 */
#include "window_list.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "window_tree.h"

namespace screengrab {
namespace {

// The bytes of a property of 8-bit items, with its type; empty when absent.
std::string textProperty(Display* display, Window window, Atom property, Atom* type) {
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    *type = None;
    std::string text;
    // Reads at most 1024 32-bit units, so a longer text is cut at 4096 bytes. Data in another
    // format leaves the text empty but still sets its type.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, type,
                           &format, &items, &remaining, &data) == Success &&
        data && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), items);
    }
    // Freed whatever the format, since data can come back even when it is not used.
    if (data) XFree(data);
    return text;
}

// Latin-1 bytes equal their code points, so each byte from 0x80 becomes two UTF-8 bytes: 0xE9
// gives 0xC3 0xA9.
std::string latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xc0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return utf8;
}

// A text property in UTF-8 whatever encoding the client chose (ICCCM allows
// STRING, which is Latin-1, and COMPOUND_TEXT).
std::string utf8Property(Display* display, Window window, Atom property) {
    Atom type = None;
    std::string text = textProperty(display, window, property, &type);
    if (text.empty() || type == XInternAtom(display, "UTF8_STRING", False)) return text;
    if (type == XA_STRING) return latin1ToUtf8(text);
    XTextProperty encoded{reinterpret_cast<unsigned char*>(text.data()), type, 8, text.size()};
    char** list = nullptr;
    int count = 0;
    std::string converted;
    // Xlib returns a negative code on failure and otherwise the count of unconvertible characters,
    // so >= Success keeps partial conversions. Only the first string is used; a failed conversion
    // gives an empty text.
    if (Xutf8TextPropertyToTextList(display, &encoded, &list, &count) >= Success && count > 0) {
        converted = list[0];
    }
    if (list) XFreeStringList(list);
    return converted;
}

std::string title(Display* display, Window client) {
    std::string name = utf8Property(display, client, XInternAtom(display, "_NET_WM_NAME", False));
    // WM_NAME is read only when _NET_WM_NAME is absent or empty.
    return name.empty() ? utf8Property(display, client, XA_WM_NAME) : name;
}

// WM_CLASS holds the instance name and then the class name.
std::string className(Display* display, Window client) {
    Atom type = None;
    const std::string names = textProperty(display, client, XA_WM_CLASS, &type);
    // The class is the text after the first NUL, up to the next one: "xterm\0XTerm\0" gives XTerm.
    // Without a NUL the whole text is taken.
    const std::size_t end = names.find('\0');
    if (end == std::string::npos) return latin1ToUtf8(names);
    return latin1ToUtf8(std::string(names.c_str() + end + 1));
}

// Copies into a fixed field, cut at a character boundary, NUL-terminated.
void copyText(const std::string& text, char (&field)[256]) {
    // At most 255 bytes fit before the NUL. While the byte at the cut is a UTF-8 continuation
    // byte, length steps back, dropping that character whole. A 300-byte text with a character
    // begun at byte 254 keeps 254 bytes.
    std::size_t length = std::min(text.size(), sizeof(field) - 1);
    while (length > 0 && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) {
        --length;
    }
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

WindowInfo record(Display* display, Window client, const WindowState& topLevel) {
    WindowInfo info{};
    info.hwnd = static_cast<int64_t>(client);
    // The handle is the client, but the edges are measured with the top-level's state.
    const Rect frame = visibleFrame(display, client, topLevel);
    info.left = frame.x;
    info.top = frame.y;
    info.right = frame.right();
    info.bottom = frame.bottom();
    copyText(title(display, client), info.title);
    copyText(className(display, client), info.className);
    return info;
}

// The window manager's own list of clients, bottom to top, when it keeps one.
std::optional<std::vector<Window>> managedClients(Display* display) {
    const auto clients =
        longsProperty(display, DefaultRootWindow(display),
                      XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 1 << 16);
    if (!clients) return std::nullopt;
    return std::vector<Window>(clients->begin(), clients->end());
}

}  // namespace

std::vector<WindowInfo> listWindows(XConnection& connection) {
    Display* display = connection.display();
    std::vector<WindowInfo> windows;
    auto add = [&](Window client, Window topLevel) {
        // The state is the top-level's, so a client is listed only when the window holding it is
        // viewable and InputOutput.
        const auto state = windowState(display, topLevel);
        if (state && state->viewable && state->inputOutput) {
            windows.push_back(record(display, client, *state));
        }
    };
    if (const auto clients = managedClients(display)) {
        for (const Window client : *clients) add(client, topLevelOf(display, client));
    } else {
        const std::vector<Window> topLevels = rootChildren(display);
        // A window shown as a part of another is no window of its own.
        std::set<Window> parts;
        for (const Window topLevel : topLevels) {
            for (const Window part : leftOutWith(display, topLevel)) parts.insert(part);
        }
        for (const Window topLevel : topLevels) {
            if (!parts.contains(topLevel)) add(clientOf(display, topLevel), topLevel);
        }
    }
    // Windows that closed while the list was read are simply not in it.
    connection.sync();
    connection.forgetFailure();
    // The managed list runs bottom to top; reversing gives front to back.
    std::reverse(windows.begin(), windows.end());
    return windows;
}

std::optional<WindowInfo> describeWindow(XConnection& connection, Window window) {
    Display* display = connection.display();
    const Window topLevel = topLevelOf(display, window);
    const auto state = topLevel != None ? windowState(display, topLevel) : std::nullopt;
    std::optional<WindowInfo> info;
    if (state) info = record(display, window, *state);
    // A window that closed or never existed raises an error that this sync reports, so nothing is
    // returned rather than a partial record.
    if (!connection.sync()) return std::nullopt;
    return info;
}

}  // namespace screengrab
