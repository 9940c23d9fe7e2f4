/*
 * Shows a loaded 3D mesh under a toolbar of drawn button pictures, driven by a timer, buttons,
 * arrow keys and mouse drags. The constructor lays out the bar and the model panel and starts the
 * redraw timer; FormCreate then loads the model and creates the view, and each handler that uses
 * the view checks it for null first. Every 40 ms tick redraws and applies the rotation mode the
 * six rotation buttons toggle, while the zoom buttons act on press and grey out at the view's
 * limits.
 */
#include "ThreeDimFrm.h"

#include "uMeshView.h"

#include <Messenger.h>
#include <Path.h>
#include <uMesh.h>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velorix {

namespace {

// Bar background, normal ink and the greyed ink of a zoom button at its limit.
const QColor BarColour(217, 232, 202);
const QColor Ink(40, 90, 60);
const QColor Greyed(160, 166, 156);

// The window's zoom limits: the step squared and its inverse, as floats.
const float MaxZoom = float(double(1.3) * double(1.3));
const float MinZoom = float(1 / (double(1.3) * double(1.3)));
// With the 1.3 step, MaxZoom is 1.69 and MinZoom about 0.592; ZoomOutStep, about 0.769, undoes one
// ZoomInStep.
const float ZoomInStep = TThreeDimForm::ZoomStep;
const float ZoomOutStep = float(1 / double(1.3));

enum class Glyph { TurnLeft, TurnRight, ArrowRight, ArrowLeft, ArrowDown, ArrowUp, ZoomIn, ZoomOut };

// Draws a filled head with its tip at tip, its two sides running 7 pixels back at 0.5 radian
// either side of angle, the direction of arrival; the brush is then reset so later shapes stay
// unfilled.
void arrowHead(QPainter &p, QPointF tip, double angle)
{
    const double spread = 0.5;
    const double length = 7;
    QPolygonF head;
    head << tip << tip - QPointF(length * std::cos(angle - spread), length * std::sin(angle - spread))
         << tip - QPointF(length * std::cos(angle + spread), length * std::sin(angle + spread));
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

// The button pictures, drawn here: a turn about the viewing axis, a turn
// about a screen axis (a bent arrow), or a magnifier with + or −.
QPixmap glyphPicture(Glyph glyph, QSize size, const QColor &ink)
{
    QPixmap picture(size);
    // The bar colour as background lets the picture blend into the toolbar.
    picture.fill(BarColour);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(5, 5, size.width() - 10, size.height() - 10);
    const QPointF c = box.center();
    switch (glyph) {
    case Glyph::TurnLeft:
    case Glyph::TurnRight: {
        // Three quarters of a circle; the head shows the sense on the screen.
        const bool counter = glyph == Glyph::TurnLeft;
        // The left turn runs counter-clockwise from 120° to 30°, the right turn clockwise from 60°
        // to 150°; each leaves a quarter open at the top.
        const double start = counter ? 120 : 60;
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, counter ? 270 : -270);
        p.drawPath(arc);
        // The tangent's angle counts counter-clockwise; the screen's y runs down.
        arrowHead(p, arc.currentPosition(), -arc.angleAtPercent(1) * M_PI / 180);
        break;
    }
    case Glyph::ArrowRight:
    case Glyph::ArrowLeft:
    case Glyph::ArrowDown:
    case Glyph::ArrowUp: {
        // A bent arrow: the front of a body moving the arrow's way.
        const int turns = glyph == Glyph::ArrowRight ? 0 : glyph == Glyph::ArrowDown ? 1 : glyph == Glyph::ArrowLeft ? 2 : 3;
        p.translate(c);
        p.rotate(90 * turns);
        QPainterPath bow;
        bow.moveTo(-box.width() / 2, 2);
        bow.quadTo(0, box.height() / 2 + 2, box.width() / 2 - 2, 0);
        p.drawPath(bow);
        arrowHead(p, QPointF(box.width() / 2 - 1, -1), -M_PI / 5);
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawLine(QPointF(-box.width() / 2, -4), QPointF(box.width() / 2, -4));
        break;
    }
    case Glyph::ZoomIn:
    case Glyph::ZoomOut: {
        // The lens takes the top-left 70% of the box and the thick handle runs to the box corner;
        // a horizontal bar makes the minus, and ZoomIn adds a vertical one for the plus.
        const QRectF lens(box.left(), box.top(), box.width() * 0.7, box.height() * 0.7);
        p.drawEllipse(lens);
        p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(lens.bottomRight() - QPointF(2, 2), box.bottomRight());
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF lc = lens.center();
        p.drawLine(lc - QPointF(4, 0), lc + QPointF(4, 0));
        if (glyph == Glyph::ZoomIn)
            p.drawLine(lc - QPointF(0, 4), lc + QPointF(0, 4));
        break;
    }
    }
    return picture;
}

// A fixed-size, borderless frame whose margin-free layout lets its picture fill it; setBorder
// frames it when a button is active or pressed.
QFrame *buttonPanel(QWidget *bar, const char *name, QSize size)
{
    auto *panel = new QFrame(bar);
    panel->setObjectName(QLatin1String(name));
    panel->setFixedSize(size);
    panel->setFrameStyle(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

ButtonPicture *buttonPicture(QFrame *panel, const char *name, Glyph glyph, QSize size)
{
    auto *picture = new ButtonPicture(panel);
    picture->setObjectName(QLatin1String(name));
    picture->setPixmap(glyphPicture(glyph, size, Ink));
    picture->setScaledContents(true);
    panel->layout()->addWidget(picture);
    return picture;
}

void setBorder(QFrame *panel, bool on)
{
    panel->setFrameStyle(on ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    panel->setLineWidth(1);
}

} // namespace

void ButtonPicture::mousePressEvent(QMouseEvent *event)
{
    // Fires for any mouse button; the event is accepted so it goes no further.
    emit pressed();
    event->accept();
}

void ButtonPicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release inside the picture is required, so moving off before releasing cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

TThreeDimForm::TThreeDimForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request)
    : TPlayerForm(owner, services, request)
{
    // Closing hides: the player set shows the same window again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);

    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ControlesBar = new QFrame(client);
    ControlesBar->setObjectName(QStringLiteral("ControlesBar"));
    // 45 pixels: the 35-pixel buttons plus the row's 5-pixel top and bottom margins.
    ControlesBar->setFixedHeight(45);
    ControlesBar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    ControlesBar->setAutoFillBackground(true);
    QPalette barPalette = ControlesBar->palette();
    barPalette.setColor(QPalette::Window, BarColour);
    ControlesBar->setPalette(barPalette);
    auto *row = new QHBoxLayout(ControlesBar);
    row->setContentsMargins(4, 5, 4, 5);
    row->setSpacing(0);

    // The first rotation panel is 35 wide, the rest 34; each picture is 2 pixels smaller than its
    // panel.
    const QSize wide(35, 35);
    const QSize narrow(34, 35);
    const QSize widePicture(33, 33);
    const QSize picture(32, 33);
    struct Button { const char *panel; const char *picture; QSize size; QSize pictureSize; Glyph glyph; };
    // In the toolbar's order, left to right; the spaces follow PPT, Right and Top.
    const Button rotations[] = {
        {"PTPanel", "PTImg", wide, widePicture, Glyph::TurnLeft},
        {"PPTPanel", "PPTImg", narrow, picture, Glyph::TurnRight},
        {"LeftPanel", "LeftImg", narrow, picture, Glyph::ArrowLeft},
        {"RightPanel", "RightImg", narrow, picture, Glyph::ArrowRight},
        {"TopPanel", "TopImg", narrow, picture, Glyph::ArrowUp},
        {"BottonPanel", "BottonImg", narrow, picture, Glyph::ArrowDown},
    };
    // Keyed by picture name so the next loop can list the buttons in a different order from the
    // toolbar's.
    QHash<QString, QPair<QFrame *, ButtonPicture *>> made;
    for (int i = 0; i < 6; ++i) {
        const Button &b = rotations[i];
        QFrame *panel = buttonPanel(ControlesBar, b.panel, b.size);
        made.insert(QLatin1String(b.picture), {panel, buttonPicture(panel, b.picture, b.glyph, b.pictureSize)});
        row->addWidget(panel);
        if (i == 1 || i == 3)
            row->addSpacing(8);
    }
    row->addSpacing(16);
    // This order fixes the mode numbers: Right is mode 3, turning +4° about (0,1,0) each tick, and
    // Left is mode 4, the same turn reversed.
    for (const char *name : {"PTImg", "PPTImg", "RightImg", "LeftImg", "BottonImg", "TopImg"}) {
        const auto &[panel, image] = made.value(QLatin1String(name));
        RotatePanels << panel;
        RotateImages << image;
        connect(image, &ButtonPicture::clicked, this, [this, image = image] { RotImgClick(image); });
    }

    const struct { const char *panel; const char *picture; const char *locked; Glyph glyph; } zooms[] = {
        {"ZoomInPanel", "ZoomInImg", "ZoomInImgLocked", Glyph::ZoomIn},
        {"ZoomOutPanel", "ZoomOutImg", "ZoomOutImgLocked", Glyph::ZoomOut},
    };
    for (const auto &z : zooms) {
        QFrame *panel = buttonPanel(ControlesBar, z.panel, narrow);
        ButtonPicture *image = buttonPicture(panel, z.picture, z.glyph, picture);
        // The greyed look lies over the normal picture and takes its presses.
        auto *locked = new QLabel(panel);
        locked->setObjectName(QLatin1String(z.locked));
        locked->setPixmap(glyphPicture(z.glyph, picture, Greyed));
        locked->setScaledContents(true);
        locked->setGeometry(panel->rect());
        locked->hide();
        (z.glyph == Glyph::ZoomIn ? ZoomInImgLocked : ZoomOutImgLocked) = locked;
        row->addWidget(panel);
        ZoomPanels << panel;
        ZoomImages << image;
        // Zoom acts on press, unlike the rotation buttons, which act on click.
        connect(image, &ButtonPicture::pressed, this, [this, image] { ZoomImgMouseDown(image); });
        // The pressed look ends on a timer, so frames go on meanwhile.
        auto *look = new QTimer(this);
        look->setSingleShot(true);
        look->setInterval(PressedLook);
        connect(look, &QTimer::timeout, panel, [panel] {
            setBorder(panel, false);
            panel->repaint();
        });
        m_pressedLooks << look;
    }
    row->addStretch(1);
    column->addWidget(ControlesBar);

    ModelPanel = new QWidget(client);
    ModelPanel->setObjectName(QStringLiteral("ModelPanel"));
    ModelPanel->setCursor(Qt::SizeAllCursor);
    ModelPanel->setAutoFillBackground(true);
    QPalette modelPalette = ModelPanel->palette();
    modelPalette.setColor(QPalette::Window, BarColour);
    ModelPanel->setPalette(modelPalette);
    auto *modelLayout = new QVBoxLayout(ModelPanel);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    ModelPanel->installEventFilter(this);
    // A stretch of 1 gives the model panel all the height left below the bar.
    column->addWidget(ModelPanel, 1);
    setCentralWidget(client);

    RedrawTimer = new QTimer(this);
    // 25 ticks a second: an active rotation of 4° a tick turns 100° a second, a full turn in 3.6
    // s. The timer runs before the view exists, so each tick checks View first.
    RedrawTimer->setInterval(RedrawInterval);
    connect(RedrawTimer, &QTimer::timeout, this, &TThreeDimForm::RedrawTimerTimer);
    RedrawTimer->start();

    FormCreate();
}

TThreeDimForm::~TThreeDimForm() = default;

void TThreeDimForm::FormCreate()
{
    setWindowTitle(TypeTitle());
    // A fixed frame: the window is not resized.
    setFixedSize(870, 640);
    CentreOnWorkArea(*this);

    auto model = std::make_unique<TGLMultyMesh>();
    // On failure the window logs, warns and closes; as it is not deleted on close, it stays with
    // View null and its controls inert.
    if (!model->LoadFromFile(path::localPath(Dir() + FileName()), services().modelByteLimit)) {
        qWarning().noquote() << "3D model not loaded:" << model->errorString();
        messenger().warning(QStringLiteral("Невозможно загрузить 3D модель."));
        close();
        return;
    }
    // The view takes the model and the zoom limits, and gets the event filter too, since it covers
    // the panel and receives the mouse itself.
    View = new TMeshView(ModelPanel, std::move(model), MaxZoom, MinZoom);
    View->setObjectName(QStringLiteral("View"));
    View->installEventFilter(this);
    ModelPanel->layout()->addWidget(View);
    // Sized once now: panel resizes before the view existed had nothing to resize.
    View->Resize(ModelPanel->width(), ModelPanel->height());
    UpdateZoomLocks();
}

void TThreeDimForm::UpdateZoomLocks()
{
    if (!View)
        return;
    // A step the view refuses shows its greyed overlay, raised so it lies above the picture and
    // takes the presses.
    ZoomInImgLocked->setVisible(!View->CanZoom(ZoomInStep));
    ZoomOutImgLocked->setVisible(!View->CanZoom(ZoomOutStep));
    if (ZoomInImgLocked->isVisible())
        ZoomInImgLocked->raise();
    if (ZoomOutImgLocked->isVisible())
        ZoomOutImgLocked->raise();
}

void TThreeDimForm::RedrawTimerTimer()
{
    if (!View)
        return;
    // A hidden window shows nothing, so it draws nothing.
    if (isVisible()) {
        View->Draw();
        ControlesBar->repaint();
    }
    if (m_rotationMode != 0)
        rotateByMode(m_rotationMode);
}

void TThreeDimForm::rotateByMode(int mode)
{
    // Modes 1–2 pass (0,0,1), 3–4 (0,1,0) and 5–6 (1,0,0), each pair with opposite signs of
    // RotationStep; any other mode does nothing.
    switch (mode) {
    case 1: View->Rotate(RotationStep, 0, 0, 1); break;
    case 2: View->Rotate(-RotationStep, 0, 0, 1); break;
    case 3: View->Rotate(RotationStep, 0, 1, 0); break;
    case 4: View->Rotate(-RotationStep, 0, 1, 0); break;
    case 5: View->Rotate(RotationStep, 1, 0, 0); break;
    case 6: View->Rotate(-RotationStep, 1, 0, 0); break;
    default: break;
    }
}

void TThreeDimForm::RotImgClick(ButtonPicture *picture)
{
    const int position = int(RotateImages.indexOf(picture));
    if (position < 0)
        return;
    QFrame *panel = RotatePanels.at(position);
    // Clicking the active button stops the turn; another button moves the border and the mode.
    // Example: with Right (mode 3) running, clicking Left unframes Right, frames Left and sets
    // mode 4.
    if (m_rotationMode == position + 1) {
        m_rotationMode = 0;
        setBorder(panel, false);
        return;
    }
    if (m_rotationMode != 0)
        setBorder(RotatePanels.at(m_rotationMode - 1), false);
    setBorder(panel, true);
    m_rotationMode = position + 1;
}

void TThreeDimForm::ZoomImgMouseDown(ButtonPicture *picture)
{
    if (!View)
        return;
    const int position = int(ZoomImages.indexOf(picture));
    if (position < 0)
        return;
    QFrame *panel = ZoomPanels.at(position);
    // The border is painted at once and the timer restarted, so the pressed look lasts 100 ms from
    // the latest press.
    setBorder(panel, true);
    panel->repaint();
    // Position 0 zooms in by 1.3, position 1 out by about 0.769; the locks then follow the new
    // zoom.
    View->ZoomBy(position == 0 ? ZoomInStep : ZoomOutStep);
    UpdateZoomLocks();
    m_pressedLooks.at(position)->start();
}

void TThreeDimForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (!View) {
        TPlayerForm::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // Each arrow press applies one step of the matching button's mode: Right and Left turn about
    // (0,1,0), Down and Up about (1,0,0).
    case Qt::Key_Right: rotateByMode(3); break;
    case Qt::Key_Left: rotateByMode(4); break;
    case Qt::Key_Down: rotateByMode(5); break;
    case Qt::Key_Up: rotateByMode(6); break;
    default: TPlayerForm::keyPressEvent(event); break;
    }
}

void TThreeDimForm::showEvent(QShowEvent *event)
{
    TPlayerForm::showEvent(event);
    // The view reinitialises its context each time the window is shown and, below, each time it
    // becomes active.
    if (View)
        View->InitContext();
}

void TThreeDimForm::changeEvent(QEvent *event)
{
    TPlayerForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && View)
        View->InitContext();
}

void TThreeDimForm::closeEvent(QCloseEvent *event)
{
    // A running turn is stopped and its border cleared so the hidden window does not keep turning;
    // the view keeps its orientation and zoom.
    if (m_rotationMode != 0) {
        setBorder(RotatePanels.at(m_rotationMode - 1), false);
        m_rotationMode = 0;
    }
    TPlayerForm::closeEvent(event);
}

bool TThreeDimForm::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse events on the view or panel are consumed here so neither handles them itself; a panel
    // resize passes on after the view is resized.
    if (watched == View || watched == ModelPanel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            FormMouseDown(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            FormMouseMove(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            FormMouseUp();
            return true;
        case QEvent::Resize:
            if (watched == ModelPanel && View)
                View->Resize(ModelPanel->width(), ModelPanel->height());
            break;
        default:
            break;
        }
    }
    return TPlayerForm::eventFilter(watched, event);
}

QPointF TThreeDimForm::fromCentre(const QPointF &position) const
{
    return position - QPointF(ModelPanel->width() / 2.0, ModelPanel->height() / 2.0);
}

void TThreeDimForm::FormMouseDown(QMouseEvent *event)
{
    // Only the left button starts a drag; the press point is kept relative to the panel centre.
    if (!View || event->button() != Qt::LeftButton)
        return;
    const QPointF p = fromCentre(event->position());
    DragX = float(p.x());
    DragY = float(p.y());
    Dragging = true;
}

void TThreeDimForm::FormMouseMove(QMouseEvent *event)
{
    if (!View || !Dragging)
        return;
    const double px = DragX;
    const double py = DragY;
    const QPointF c = fromCentre(event->position());
    const double cx = c.x();
    const double cy = c.y();
    const double rp = std::hypot(px, py);
    const double rc = std::hypot(cx, cy);

    // Spin about the viewing axis by the angle between the two pointer
    // directions; near the centre the angle means nothing.
    if (rp > 100 && rc > 100) {
        // Example: from (150, 0) to (0, 150), rp = rc = 150, the angle is 90° and the cross
        // product 22500, so the view spins 90° about (0,0,-1); equal distances make the tilt 0°.
        const double a = std::acos((px * cx + py * cy) / (rp * rc)) * 180 / M_PI;
        const float s = px * cy - py * cx >= 0 ? -1.0f : 1.0f;
        // Rounding can push the cosine past 1.
        if (!std::isnan(a))
            View->Rotate(float(a), 0, 0, s);
    }
    // Tilt about the screen axis across the movement, by half the change of
    // the distance from the centre.
    if (std::abs(py - cy) > 1 || std::abs(px - cx) > 1)
        View->Rotate(float(-std::abs(rc - rp) / 2), float(py - cy), float(px - cx), 0);

    // The current point becomes the reference for the next move. Example: from (120, 0) to (130,
    // 0) the spin is 0° and the tilt is -5° about (0, -10, 0).
    DragX = float(cx);
    DragY = float(cy);
}

void TThreeDimForm::FormMouseUp()
{
    Dragging = false;
}

} // namespace velorix
