#include "MainFrm.h"

#include "CommandDispatcher.h"
#include "MessageBoxMessenger.h"
#include "ReplySink.h"
#include "SharedState.h"
#include "ShellCommands.h"

#include <CanRenderVideo.h>
#include <FlashPlayerControl.h>
#include <Path.h>
#include <ViewerFactories.h>
#include <uPlayerForm.h>
#include <uPlayerSet.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace velorix {

namespace {
const QString kTitle = QStringLiteral("Велорикс");
} // namespace

/// Each reply is one variable of the movie, never a FlashVars text that the
/// value's own "&" and "=" could split into more.
class TMainForm::FlashVarsReplies : public ReplySink
{
public:
    explicit FlashVarsReplies(TFlashPlayerControl *player) : m_player(player) {}
    void sendVariable(const QString &name, const QString &value) override
    {
        m_player->SetVariable(name, value);
    }

private:
    TFlashPlayerControl *m_player;
};

TMainForm::TMainForm(const SharedState &state, Messenger &messenger,
                     CommandObjectsFactory createObjects, ShellCommandServices services, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    resize(RestoredWidth, RestoredHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Light));
    setPalette(background);
    setAutoFillBackground(true);
    // From creation: an empty caption would read as the program's file name.
    setWindowTitle(kTitle);

    // The control's own defaults are the player's design-time values; the
    // menu goes off at first activation.
    ShPlayer = new TFlashPlayerControl(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ShPlayer);
    connect(ShPlayer, &TFlashPlayerControl::OnFSCommand, this, &TMainForm::ShPlayerFSCommand);

    m_replies = std::make_unique<FlashVarsReplies>(ShPlayer);
    m_dispatcher = std::make_unique<CommandDispatcher>(m_state, *m_replies, messenger,
                                                       std::move(createObjects));
    FormCreate(std::move(services));
}

TMainForm::~TMainForm()
{
    // The viewers go while the player set that lists them is still here.
    qDeleteAll(TPlayerForm::viewersOf(this));
}

void TMainForm::FormCreate(ShellCommandServices services)
{
    services.window = this;
    if (!services.players) {
        // Viewers go on the screen the shell window is on when asked.
        m_screen = std::make_unique<SystemScreen>(this);
        m_players = std::make_unique<TPlayerSet>(m_state.ContentDir, *m_screen,
                                                 [](const QUrl &url) { QDesktopServices::openUrl(url); });
        m_players->setStreamLimit(services.mediaStreamLimit);
        m_players->setInstallationDir(m_state.AppDir);
        m_players->setVideoRenderTest([bound = services.videoRenderTestMs](const QString &path) { return CanRenderVideo(path, bound); });
        ViewerServices viewers = ViewerServices::system(m_state.AppDir, m_dispatcher->messenger());
        viewers.pictureMemoryLimit = services.pictureMemoryLimit;
        viewers.modelByteLimit = services.modelByteLimit;
        registerViewers(*m_players, *this, viewers);
        services.players = m_players.get();
    }
    m_commands = std::make_unique<ShellCommands>(*m_dispatcher, services);
}

QSize TMainForm::outerSize() const
{
    return frameGeometry().size();
}

void TMainForm::closeShellWindow()
{
    close();
}

void TMainForm::warmUpPlayer()
{
    ShPlayer->warmUp();
}

void TMainForm::ShPlayerFSCommand(const QString &command, const QString &args)
{
    m_dispatcher->ShPlayerFSCommand(command, args);
}

bool TMainForm::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TMainForm::FormActivate()
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;

    activateWindow();
    // The restored size is the outer size; the frame's share is known only
    // now that the window manager has framed the window.
    const QSize frame = frameGeometry().size() - size();
    if (!isMaximized() && frame.isValid())
        resize(QSize(RestoredWidth, RestoredHeight) - frame);
    showMaximized();
    MessageBoxMessenger::setApplicationTitle(kTitle);
    ShPlayer->SetMovie(path::coursePath(m_state.ContentDir, QStringLiteral("start.swf")));
    ShPlayer->SetMenu(false);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Only the window system's close (the close button, Alt+F4) arrives as a
    // spontaneous event: the course decides, after storing what it must, and
    // answers with its own exit command, which closes from code.
    if (event->spontaneous()) {
        event->ignore();
        ShPlayer->SetFlashVars(QStringLiteral("exit=true"));
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace velorix
