#pragma once

#include "uPlayerForm.h"

#include <QLabel>
#include <QList>
#include <QPointF>

class QFrame;
class QTimer;

namespace velorix {

class TMeshView;

/// A picture on a toolbar button that reports presses and clicks.
class ButtonPicture : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void pressed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

/// A 3D model the pupil turns and zooms: six rotation buttons that start and
/// stop a continuous turn, two zoom buttons, the arrow keys and dragging on
/// the model. Closing only hides the window; the player set shows it again
/// with its orientation and zoom.
class TThreeDimForm : public TPlayerForm
{
    Q_OBJECT

public:
    static constexpr float ZoomStep = 1.3f;
    static constexpr float RotationStep = 4.0f;
    static constexpr int RedrawInterval = 40;
    /// How long a pressed zoom button shows its border.
    static constexpr int PressedLook = 100;

    /// Loads the model `request.contentFolder` + `request.fileName`. A model
    /// that does not load is reported and leaves the window without a view.
    TThreeDimForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request);
    ~TThreeDimForm() override;

    /// The renderer; null when the model failed to load.
    TMeshView *View = nullptr;
    QWidget *ModelPanel = nullptr;
    QFrame *ControlesBar = nullptr;
    /// The rotation pictures and their panels, in the order PT, PPT, Right,
    /// Left, Botton, Top: a mode is its position + 1.
    QList<ButtonPicture *> RotateImages;
    QList<QFrame *> RotatePanels;
    /// Zoom in, zoom out.
    QList<ButtonPicture *> ZoomImages;
    QList<QFrame *> ZoomPanels;
    QLabel *ZoomInImgLocked = nullptr;
    QLabel *ZoomOutImgLocked = nullptr;
    QTimer *RedrawTimer = nullptr;

    int RotationMode() const { return m_rotationMode; }

    void RedrawTimerTimer();
    void RotImgClick(ButtonPicture *picture);
    void ZoomImgMouseDown(ButtonPicture *picture);
    void UpdateZoomLocks();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormMouseDown(QMouseEvent *event);
    void FormMouseMove(QMouseEvent *event);
    void FormMouseUp();
    QPointF fromCentre(const QPointF &position) const;
    void rotateByMode(int mode);

    float DragX = 0;
    float DragY = 0;
    int m_rotationMode = 0;
    bool Dragging = false;
    QList<QTimer *> m_pressedLooks;
};

} // namespace velorix
