#include "ShellStartupUi.h"

#include "MainFrm.h"
#include "SplashFrm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "velorix.startup", QtInfoMsg)

namespace velorix {
namespace {

// A start-up milestone on the monotonic clock in ms, for bench_startup.
void logMilestone(const char *what)
{
    qCDebug(lcStartup).nospace() << what << " at " << QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000000;
}

} // namespace

ShellStartupUi::ShellStartupUi(Messenger &messenger, CommandObjectsFactory createObjects,
                               ShellCommandServices services)
    : m_messenger(messenger)
    , m_createObjects(std::move(createObjects))
    , m_services(std::move(services))
{
}

ShellStartupUi::~ShellStartupUi() = default;

void ShellStartupUi::showSplash()
{
    m_splash = std::make_unique<TSplashForm>();
    m_splash->show();
    m_splash->repaint();
    // Once, so the picture is on screen before the slow steps.
    QCoreApplication::processEvents();
    logMilestone("splash shown");
}

void ShellStartupUi::createShellWindow(const SharedState &state)
{
    m_shell = std::make_unique<TMainForm>(state, m_messenger, m_createObjects, m_services);
    // The engine page starts now and gets ready while the splash is shown.
    m_shell->warmUpPlayer();
}

void ShellStartupUi::waitForSplash()
{
    while (m_splash && !m_splash->splashTimeOver())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ShellStartupUi::closeSplash()
{
    if (!m_splash)
        return;
    m_splash->hide();
    m_splash.reset();
    logMilestone("splash closed");
}

int ShellStartupUi::runMessageLoop()
{
    m_shell->show();
    m_shell->raise();
    m_shell->activateWindow();
    return QApplication::exec();
}

} // namespace velorix
