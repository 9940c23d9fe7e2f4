/*
 * Relays left presses and mouse moves from a web view's render widget as signals, remapped into
 * the host widget's coordinates. watch() filters the view itself; each child added or polished
 * there queues track(), which moves a second filter onto the view's current focus proxy. stop()
 * detaches both filters, and the page still receives every event.
 */
#include "MouseRelay.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>

namespace velorix {

MouseRelay::MouseRelay(QWidget *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

// Only the view is filtered here; the render widget is found later by track(), from the view's
// child events.
void MouseRelay::watch(QWebEngineView *view)
{
    m_view = view;
    m_view->installEventFilter(this);
}

void MouseRelay::stop()
{
    if (m_source)
        m_source->removeEventFilter(this);
    if (m_view)
        m_view->removeEventFilter(this);
    m_source = nullptr;
    m_view = nullptr;
}

void MouseRelay::track()
{
    QWidget *source = m_view ? m_view->focusProxy() : nullptr;
    // Duplicate calls queued by several child events end here while the focus proxy is unchanged.
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeEventFilter(this);
    m_source = source;
    if (m_source) {
        // Without mouse tracking the widget reports moves only while a button is held.
        m_source->setMouseTracking(true);
        m_source->installEventFilter(this);
    }
}

bool MouseRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.data()) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            QTimer::singleShot(0, this, [this] { track(); });
    } else if (watched == m_source.data()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The event's position is in the source widget's coordinates; scene and global
            // positions pass on unchanged.
            const QPointF local = m_source->mapTo(m_host, mouse->position().toPoint());
            const QMouseEvent mapped(type, local, mouse->scenePosition(), mouse->globalPosition(),
                                     mouse->button(), mouse->buttons(), mouse->modifiers());
            if (type == QEvent::MouseMove)
                emit mouseMove(mapped);
            else if (mouse->button() == Qt::LeftButton)
                emit mouseDown(mapped);
        }
    }
    // QObject's base filter returns false, so nothing is swallowed.
    return QObject::eventFilter(watched, event);
}

} // namespace velorix
