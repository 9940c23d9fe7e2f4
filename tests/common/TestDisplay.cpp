#include "TestDisplay.h"

#include <QThread>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velorix {

TestDisplay::TestDisplay()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    if (isOpen())
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

TestDisplay::~TestDisplay()
{
    xcb_disconnect(m_connection);
}

xcb_atom_t TestDisplay::atom(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

QList<quint32> TestDisplay::property(xcb_window_t window, const char *name, xcb_atom_t type)
{
    QList<quint32> values;
    auto *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

QList<xcb_window_t> TestDisplay::windowsOf(qint64 pid)
{
    QList<xcb_window_t> windows;
    for (quint32 window : property(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW)) {
        if (property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL).contains(quint32(pid)))
            windows << window;
    }
    return windows;
}

QByteArray TestDisplay::title(xcb_window_t window)
{
    auto *reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr);
    const QByteArray name = reply ? QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                               xcb_get_property_value_length(reply))
                                  : QByteArray();
    free(reply);
    return name;
}

QRect TestDisplay::geometry(xcb_window_t window)
{
    auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    if (!geometry)
        return {};
    auto *origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    const QRect rect(origin ? origin->dst_x : 0, origin ? origin->dst_y : 0, geometry->width, geometry->height);
    free(origin);
    free(geometry);
    return rect;
}

bool TestDisplay::isViewable(xcb_window_t window)
{
    auto *reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

bool TestDisplay::isDialog(xcb_window_t window)
{
    return property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).contains(atom("_NET_WM_WINDOW_TYPE_DIALOG"));
}

bool TestDisplay::isMaximised(xcb_window_t window)
{
    const QList<quint32> state = property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return state.contains(atom("_NET_WM_STATE_MAXIMIZED_VERT")) && state.contains(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

xcb_window_t TestDisplay::activeWindow()
{
    const QList<quint32> active = property(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();
}

QRect TestDisplay::screen()
{
    return geometry(m_root);
}

QImage TestDisplay::screenImage(const QRect &rect)
{
    const QRect area = rect.intersected(screen());
    if (area.isEmpty())
        return {};
    auto *reply = xcb_get_image_reply(m_connection,
                                      xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()),
                                                    int16_t(area.y()), uint16_t(area.width()),
                                                    uint16_t(area.height()), ~0u),
                                      nullptr);
    if (!reply)
        return {};
    QImage image;
    // A depth-24 or -32 root keeps 32 bits a pixel in the server's byte order,
    // which is the machine's here (a local display).
    const int length = xcb_get_image_data_length(reply);
    if (reply->depth >= 24 && length == area.width() * area.height() * 4) {
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    free(reply);
    return image;
}

double TestDisplay::greySpread(const QImage &image)
{
    if (image.isNull())
        return 0;
    double sum = 0;
    double squares = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    const double mean = sum / double(count);
    return std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
}

double TestDisplay::share(const QImage &image, QRgb colour)
{
    if (image.isNull())
        return 0;
    qint64 found = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            found += (image.pixel(x, y) | 0xff000000) == (colour | 0xff000000);
            ++count;
        }
    }
    return double(found) / double(count);
}

void TestDisplay::move(xcb_window_t window, const QPoint &topLeft)
{
    // Gravity 1 (north-west) places the frame; x and y given, size kept; source 2, a pager.
    clientMessage(window, "_NET_MOVERESIZE_WINDOW",
                  {1u | (1u << 8) | (1u << 9) | (2u << 12), quint32(topLeft.x()), quint32(topLeft.y()), 0, 0});
}

void TestDisplay::coverAndUncover(const QRect &rect)
{
    const xcb_window_t cover = xcb_generate_id(m_connection);
    // Unmanaged, so it appears at once above everything. A TrueColor root
    // takes the colour as its pixel value.
    const uint32_t values[] = {coverColour & 0xffffff, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, cover, m_root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, cover);
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // the server has it
    QThread::msleep(300);
    xcb_destroy_window(m_connection, cover);
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void TestDisplay::clientMessage(xcb_window_t window, const char *type, const QList<quint32> &data)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    for (int i = 0; i < data.size() && i < 5; ++i)
        message.data.data32[i] = data.at(i);
    // Messages for the window manager go to the root; the others to the window.
    const bool toManager = strncmp(type, "_NET_", 5) == 0;
    xcb_send_event(m_connection, 0, toManager ? m_root : window,
                   toManager ? XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                             : XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
}

void TestDisplay::close(xcb_window_t window)
{
    clientMessage(window, "WM_PROTOCOLS", {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
}

void TestDisplay::activate(xcb_window_t window)
{
    // Source 2: a pager, which the window manager obeys without asking.
    clientMessage(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
}

void TestDisplay::pressCtrlKey(xcb_window_t window, quint32 keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t code = 0;
    for (int k = 0; k < count && code == 0; ++k) {
        for (int i = 0; i < mapping->keysyms_per_keycode; ++i) {
            if (syms[k * mapping->keysyms_per_keycode + i] == keysym) {
                code = xcb_keycode_t(setup->min_keycode + k);
                break;
            }
        }
    }
    free(mapping);
    if (code == 0)
        return;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t key = {};
        key.response_type = type;
        key.detail = code;
        key.time = XCB_CURRENT_TIME;
        key.root = m_root;
        key.event = window;
        key.child = XCB_WINDOW_NONE;
        key.same_screen = 1;
        key.state = XCB_MOD_MASK_CONTROL;
        xcb_send_event(m_connection, 0, window,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char *>(&key));
    }
    xcb_flush(m_connection);
}

} // namespace velorix
