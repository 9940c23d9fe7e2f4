/*
 * Lets the Flash control handle every press and move first, then reports left-button presses and
 * drags to the owner's callbacks if they are set.
 */
#include "uMyCustomFlash.h"

#include <QMouseEvent>

namespace velorix {

TMyCustomFlash::TMyCustomFlash(QWidget *parent)
    : TFlashPlayerControl(parent)
{
}

void TMyCustomFlash::OnMouseDown(const QMouseEvent &event)
{
    TFlashPlayerControl::OnMouseDown(event);
    // On a press, button() names the button that changed; on a move, buttons() gives those held
    // down.
    if (event.button() == Qt::LeftButton && OnLeftMouseDown)
        OnLeftMouseDown(this, event.position().toPoint(), event.globalPosition().toPoint());
}

void TMyCustomFlash::OnMouseMove(const QMouseEvent &event)
{
    TFlashPlayerControl::OnMouseMove(event);
    if ((event.buttons() & Qt::LeftButton) && OnLeftMouseDrag)
        OnLeftMouseDrag(this, event.position().toPoint(), event.globalPosition().toPoint());
}

} // namespace velorix
