#pragma once

#include "CommandObjects.h"
#include "ShellCommandServices.h"
#include "ShellWindow.h"

#include <QWidget>
#include <memory>

namespace velorix {

class CommandDispatcher;
class ShellCommands;
class TFlashPlayerControl;
class TPlayerSet;
class ViewerScreen;
class Messenger;
struct SharedState;

/// The shell window: plays the course shell over its whole client area in
/// `ShPlayer` and hands every command of the movie to the dispatcher.
///
/// Restored size 800 x 595, centred, captioned "Велорикс" from creation (an
/// empty caption shows as the program's file name on X11). The first
/// activation maximises the window, sets the application title (plain
/// message boxes) to "Велорикс", loads `ContentDir` + "start.swf" and turns
/// the player's menu off; later activations change nothing. The close button
/// (and Alt+F4) never closes the window: the movie gets "exit=true" and ends
/// the program itself. Closing from the program's own code does close it.
/// Every command of the course shell is served here, with the services the
/// program hands over.
class TMainForm : public QWidget, public ShellWindow
{
    Q_OBJECT

public:
    static constexpr int RestoredWidth = 800;
    static constexpr int RestoredHeight = 595;

    /// `state`, `messenger` and the services must outlive the window; `state`
    /// may still be completed (the database flag) after construction. The
    /// services' `window` is set to this window.
    TMainForm(const SharedState &state, Messenger &messenger, CommandObjectsFactory createObjects,
              ShellCommandServices services, QWidget *parent = nullptr);
    ~TMainForm() override;

    /// Prepares the engine page while the window is still hidden, so that the
    /// first activation only has to load the movie.
    void warmUpPlayer();

    /// True once the first activation has run.
    bool activated() const { return !m_firstActivation; }

    CommandDispatcher &dispatcher() const { return *m_dispatcher; }

    QSize outerSize() const override;
    void closeShellWindow() override;

    TFlashPlayerControl *ShPlayer = nullptr;

public slots:
    /// Every fscommand of the course shell.
    void ShPlayerFSCommand(const QString &command, const QString &args);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class FlashVarsReplies;

    void FormCreate(ShellCommandServices services);
    void FormActivate();

    const SharedState &m_state;
    bool m_firstActivation = true;
    std::unique_ptr<FlashVarsReplies> m_replies;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
    std::unique_ptr<ViewerScreen> m_screen;
    std::unique_ptr<TPlayerSet> m_players;
    std::unique_ptr<ShellCommands> m_commands;
};

} // namespace velorix
