/*
 * Points X11 windows of this process at their screen's default colormap. useScreenColormap
 * installs an application-wide event filter that calls adoptScreenColormap when a QWindow's
 * platform surface is created, and passes windows already holding a native handle to it directly.
 * adoptScreenColormap reads the window's visual and root, finds the screen with that root, and
 * changes the colormap only when the visual is that screen's root visual.
 */
#include "ScreenColormap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velorix {
namespace {

void adoptScreenColormap(xcb_connection_t *connection, xcb_window_t window)
{
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const auto geometryCookie = xcb_get_geometry(connection, window);
    // Both requests are sent before either reply is awaited, costing one round trip; a failed
    // request gives a null reply and the window stays untouched.
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
    if (attributes && geometry) {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
            const xcb_screen_t *screen = it.data;
            // Another visual (a GL or translucent one) needs a colormap of its own.
            if (screen->root != geometry->root || screen->root_visual != attributes->visual)
                continue;
            if (attributes->colormap != screen->default_colormap) {
                const uint32_t colormap = screen->default_colormap;
                xcb_change_window_attributes(connection, window, XCB_CW_COLORMAP, &colormap);
                xcb_flush(connection);
            }
            break;
        }
    }
    // std::free accepts null, so a missing reply needs no check here.
    std::free(attributes);
    std::free(geometry);
}

class ScreenColormapFilter : public QObject
{
public:
    // Parented to the application object, which deletes the filter with it.
    explicit ScreenColormapFilter(xcb_connection_t *connection)
        : QObject(QCoreApplication::instance())
        , m_connection(connection)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Native child windows (the video surface, GL views) come by here too.
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto *window = qobject_cast<QWindow *>(watched))
                adoptScreenColormap(m_connection, xcb_window_t(window->winId()));
        }
        // Returning false lets every event go on to its window.
        return false;
    }

private:
    xcb_connection_t *m_connection;
};

} // namespace

void useScreenColormap()
{
    // qGuiApp is null without a QGuiApplication, and nativeInterface yields null off X11.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    auto *filter = new ScreenColormapFilter(x11->connection());
    qGuiApp->installEventFilter(filter);
    // Windows made before this call.
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle())
            adoptScreenColormap(x11->connection(), xcb_window_t(window->winId()));
}

} // namespace velorix
