#include "MainFrm.h"

#include "CommandDispatcher.h"
#include "HtmlReportPrinter.h"
#include "NoViewerPlayerSet.h"
#include "ReplySink.h"
#include "SharedState.h"
#include "ShellCommands.h"

#include <DesktopShortcutFiles.h>
#include <FlashPlayerControl.h>
#include <IniSettings.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace velorix {

namespace {
const QString kTitle = QStringLiteral("Велорикс");
}

/// Replies reach the movie through the player's FlashVars.
class TMainForm::FlashVarsReplies : public ReplySink
{
public:
    explicit FlashVarsReplies(TFlashPlayerControl *player) : m_player(player) {}
    void sendReply(const QString &reply) override { m_player->SetFlashVars(reply); }

private:
    TFlashPlayerControl *m_player;
};

TMainForm::TMainForm(const SharedState &state, Messenger &messenger,
                     CommandObjectsFactory createObjects, QWidget *parent)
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

    ShPlayer = new TFlashPlayerControl(this);
    // The player's design-time values; the menu goes off at first activation.
    ShPlayer->SetFrameNum(-1);
    ShPlayer->SetPlaying(false);
    ShPlayer->SetQuality(1);
    ShPlayer->SetScaleMode(0);
    ShPlayer->SetAlignMode(0);
    ShPlayer->SetBackgroundColor(-1);
    ShPlayer->SetLoop(true);
    ShPlayer->SetWMode(QStringLiteral("Window"));
    ShPlayer->SetMenu(true);
    ShPlayer->SetScale(QStringLiteral("ShowAll"));
    ShPlayer->SetDeviceFont(false);
    ShPlayer->SetEmbedMovie(false);
    ShPlayer->SetQuality2(QStringLiteral("High"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ShPlayer);
    connect(ShPlayer, &TFlashPlayerControl::OnFSCommand, this, &TMainForm::ShPlayerFSCommand);

    m_replies = std::make_unique<FlashVarsReplies>(ShPlayer);
    m_dispatcher = std::make_unique<CommandDispatcher>(m_state, *m_replies, messenger,
                                                       std::move(createObjects));
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    // Without viewer windows every object is of a type nothing can show.
    m_players = std::make_unique<NoViewerPlayerSet>();
    m_printer = std::make_unique<HtmlReportPrinter>();
    m_shortcuts = std::make_unique<DesktopShortcutFiles>();
    ShellCommandServices services;
    services.settingsPath = IniSettings::defaultPath();
    services.shortcuts = m_shortcuts.get();
    services.window = this;
    services.players = m_players.get();
    services.printer = m_printer.get();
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
    setWindowTitle(kTitle);
    QGuiApplication::setApplicationDisplayName(kTitle);
    ShPlayer->SetMovie(m_state.ContentDir + QLatin1String("start.swf"));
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
