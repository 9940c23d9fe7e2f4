#pragma once

#include <QByteArray>
#include <QImage>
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

    /// The screen's pixels in `rect` (root coordinates), as a person sees
    /// them: read from the root window, never from a window's own buffer.
    QImage screenImage(const QRect &rect);
    /// The spread of grey levels in `image`, 0 to 255: 0 for one flat
    /// colour, such as a window that shows nothing.
    static double greySpread(const QImage &image);

    /// Asks the window manager to move `window`'s frame to `topLeft`, as a
    /// drag of its title bar would.
    void move(xcb_window_t window, const QPoint &topLeft);
    /// Shows a window of another client over `rect`, in `coverColour`, and
    /// closes it again, so that what lies beneath must be drawn anew.
    void coverAndUncover(const QRect &rect);
    /// A colour no content of ours has: what stays of it after
    /// coverAndUncover() was not drawn again.
    static constexpr QRgb coverColour = 0xffff00ff;
    /// The share of `image`'s pixels in `colour`, 0 to 1.
    static double share(const QImage &image, QRgb colour);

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
