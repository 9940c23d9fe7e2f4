#pragma once

#include <FlashPlayerControl.h>

#include <QPoint>

#include <functional>

namespace velorix {

/// A Flash player control that also tells its owner about left-button
/// presses and drags over the movie; the movie still gets them.
class TMyCustomFlash : public TFlashPlayerControl
{
    Q_OBJECT

public:
    /// `position`: in the control's coordinates; `globalPosition`: on the
    /// screen, where the pointer was when the event arose.
    using MouseCallback = std::function<void(TMyCustomFlash *sender, const QPoint &position,
                                             const QPoint &globalPosition)>;

    explicit TMyCustomFlash(QWidget *parent = nullptr);

    /// After every left-button press. Empty after construction.
    MouseCallback OnLeftMouseDown;
    /// After every move with the left button held. Empty after construction.
    MouseCallback OnLeftMouseDrag;

protected:
    void OnMouseDown(const QMouseEvent &event) override;
    void OnMouseMove(const QMouseEvent &event) override;
};

} // namespace velorix
