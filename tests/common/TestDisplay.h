#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

namespace velorix {

/// What a test sees of another process's windows on its X display, and the
/// few things a user does to them (close button, focus, a key).
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;

    bool isOpen() const { return m_connection && !xcb_connection_has_error(m_connection); }

    /// The managed top-level windows of process `pid`, bottom to top.
    QList<xcb_window_t> windowsOf(qint64 pid);
    QByteArray title(xcb_window_t window);
    /// The window's client area in root coordinates (frame not included).
    QRect geometry(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    bool isDialog(xcb_window_t window);
    bool isMaximised(xcb_window_t window);
    xcb_window_t activeWindow();
    QRect screen();

    /// What the window manager sends for the close button and Alt+F4.
    void close(xcb_window_t window);
    /// Asks the window manager to activate `window` as a pager would.
    void activate(xcb_window_t window);
    /// Ctrl + the key with `keysym`, pressed and released in the focused
    /// window of the process that owns `window`.
    void pressCtrlKey(xcb_window_t window, quint32 keysym);

private:
    xcb_atom_t atom(const char *name);
    QList<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type);
    void clientMessage(xcb_window_t window, const char *type, const QList<quint32> &data);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace velorix
