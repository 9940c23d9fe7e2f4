#pragma once

#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWebEngineView;
class QWidget;

namespace velorix {

/// Passes on the left presses and the moves of the mouse over an engine
/// page's view, in the coordinates of the widget that holds the view. The
/// events reach the page's render widget, which the view makes (and may
/// replace) after the page loads: the relay follows it. The events go on to
/// the page unchanged.
class MouseRelay : public QObject
{
    Q_OBJECT

public:
    /// Events are given in `host`'s coordinates.
    explicit MouseRelay(QWidget *host, QObject *parent = nullptr);

    /// Starts following `view`'s render widget.
    void watch(QWebEngineView *view);
    /// Looks for the view's render widget again; call when it may have
    /// changed (the page loaded).
    void track();
    /// Stops watching: call before the view goes, since the view and its
    /// render widget send events while they are destroyed.
    void stop();

signals:
    void mouseDown(const QMouseEvent &event);
    void mouseMove(const QMouseEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
    QPointer<QWebEngineView> m_view;
    QPointer<QWidget> m_source;
};

} // namespace velorix
