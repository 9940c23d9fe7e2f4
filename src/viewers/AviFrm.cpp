#include "AviFrm.h"

#include "VideoSurface.h"
#include "uVideoViewer.h"

#include <Path.h>
#include <VideoSize.h>

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>

namespace velorix {

TAviForm::TAviForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request, int openTimeoutMs)
    : TPlayerForm(owner, services, request)
{
    resize(696, 480);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, Qt::black);
    client->setPalette(palette);
    setCentralWidget(client);

    addFileMenu();
    mnuVideo = menuBar()->addMenu(QStringLiteral("Видео"));
    mnuVideo->setObjectName(QStringLiteral("mnuVideo"));
    const auto addEntry = [this](const char *name, const QString &caption, Qt::Key key,
                                 void (TAviForm::*handler)()) {
        QAction *action = mnuVideo->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(Qt::CTRL | key));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    mnuPlay = addEntry("mnuPlay", QStringLiteral("Играть"), Qt::Key_G, &TAviForm::mnuPlayClick);
    mnuPause = addEntry("mnuPause", QStringLiteral("Пауза"), Qt::Key_P, &TAviForm::mnuPauseClick);
    mnuStop = addEntry("mnuStop", QStringLiteral("Стоп"), Qt::Key_Q, &TAviForm::mnuStopClick);

    const QString file = path::join(path::localPath(request.contentFolder), request.fileName);
    Viewer = std::make_unique<TVideoViewer>(client, file, openTimeoutMs);

    measureFrame();
    // Height first, then width: the width decides, so after the second the
    // client area is exactly the native picture size.
    applySize(width(), Viewer->VideoHeight() + FrameHeight);
    applySize(Viewer->VideoWidth() + FrameWidth, FormCanResize(Viewer->VideoWidth() + FrameWidth, height()));
    Viewer->Play();
    FormCreate();
}

TAviForm::~TAviForm() = default;

void TAviForm::FormCreate()
{
    setWindowTitle(TypeTitle());
    measureFrame();
}

void TAviForm::measureFrame()
{
    // Until the window is shown the layout has not placed the client area;
    // the menu bar is then all there is around it.
    if (isVisible()) {
        FrameWidth = width() - centralWidget()->width();
        FrameHeight = height() - centralWidget()->height();
    } else {
        FrameWidth = 0;
        FrameHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    }
}

int TAviForm::FormCanResize(int newWidth, int newHeight)
{
    if (!Viewer || Viewer->VideoWidth() == 0 || Viewer->VideoHeight() == 0)
        return newHeight;
    const int clientWidth = newWidth - FrameWidth;
    const int height = FrameHeight + clientHeightForWidth(clientWidth, Viewer->VideoWidth(), Viewer->VideoHeight());
    Viewer->SetVideoHeight(height - FrameHeight);
    Viewer->SetVideoWidth(clientWidth);
    return height;
}

void TAviForm::applySize(int width, int height)
{
    const bool outer = m_applying;
    m_applying = true;
    // No narrower than the menu bar needs, as a window system's minimum
    // track size would have it; a window of no width is never shown.
    const int least = menuWidget() ? menuWidget()->sizeHint().width() : 1;
    resize(qMax(width, least), qMax(height, 1));
    m_applying = outer;
}

void TAviForm::resizeEvent(QResizeEvent *event)
{
    TPlayerForm::resizeEvent(event);
    if (m_applying)
        return;
    // Qt learns of a size change after the fact: the rule is put back at
    // once, whichever edge was dragged.
    const int height = FormCanResize(width(), this->height());
    if (height != this->height())
        applySize(width(), height);
}

void TAviForm::showEvent(QShowEvent *event)
{
    TPlayerForm::showEvent(event);
    measureFrame();
    const int height = FormCanResize(width(), this->height());
    if (height != this->height())
        applySize(width(), height);
    if (Viewer)
        Viewer->Play();
}

void TAviForm::closeEvent(QCloseEvent *event)
{
    TPlayerForm::closeEvent(event);
    // The sound ends with the window, not when the window is finally freed.
    if (event->isAccepted())
        Viewer.reset();
}

void TAviForm::mnuPlayClick()
{
    if (Viewer)
        Viewer->Play();
}

void TAviForm::mnuPauseClick()
{
    if (Viewer)
        Viewer->Pause();
}

void TAviForm::mnuStopClick()
{
    if (Viewer)
        Viewer->Stop();
}

} // namespace velorix
