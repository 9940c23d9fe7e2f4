#include "Startup.h"

#include "ContentSearch.h"
#include "InstallModeSource.h"
#include "InstanceGuard.h"
#include "Messenger.h"
#include "StartupChecks.h"
#include "StartupUi.h"

#include <Path.h>
#include <RunAside.h>

#include <QDir>

namespace velorix {

const QString Startup::AlreadyRunningText =
    QStringLiteral("Приложение уже запущено. Одновременный запуск невозможен.");
const QString Startup::CourseShellMissingText =
    QStringLiteral("Базовый файл start.swf не найден или поврежден!");
const QString Startup::DatabaseDamagedText = QStringLiteral(
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, "
    "исключающем авторизацию пользователя и сохранение результатов работы. "
    "Переустановка программы может решить эту проблему.");
const QString Startup::EngineMissingText = QStringLiteral(
    "Файл драйвера Flash9c.ocx повреждён или удалён. "
    "Переустановка приложения может решить эту проблему.");

Startup::Startup(const StartupServices &services)
    : m_services(services)
{
    Q_ASSERT(services.guard && services.installMode && services.volumes && services.messenger
             && services.ui && services.createChecker && services.createCatalogue);
}

Startup::~Startup() = default;

int Startup::run()
{
    Messenger &messenger = *m_services.messenger;

    // The engine's code is installed before anything else; without it no
    // movie counts as playable, so the course shell check below refuses.
    const bool engineReady = m_services.installEngine ? m_services.installEngine() : true;
    if (!engineReady)
        messenger.error(EngineMissingText);

    InstanceGuard &guard = *m_services.guard;
    switch (guard.acquire()) {
    case InstanceGuard::Result::Acquired:
        break;
    case InstanceGuard::Result::HeldElsewhere:
        messenger.warning(AlreadyRunningText);
        m_outcome = Outcome::AlreadyRunning;
        return 1;
    case InstanceGuard::Result::Unavailable:
        // Only a copy that is known to run stops this one.
        qWarning("velorix: the single-instance guard cannot be checked; running unguarded");
        break;
    }

    std::unique_ptr<DatabaseCheck> checker = m_services.createChecker(m_state);

    const QString cwd = m_services.currentDir ? m_services.currentDir() : QDir::currentPath();
    m_state.AppDir = cwd.endsWith(QLatin1Char('/')) ? cwd : cwd + QLatin1Char('/');

    const QString mode = m_services.installMode->ReadInstallMode();
    m_state.ContentDir = contentDirFor(mode, m_state.AppDir, *m_services.volumes);

    std::unique_ptr<MovieCheck> catalogue = m_services.createCatalogue();
    if (!engineReady || !catalogue->CheckMovie(path::coursePath(m_state.ContentDir, QStringLiteral("start.swf")))) {
        messenger.error(CourseShellMissingText);
        catalogue.reset();
        checker.reset();
        guard.release();
        m_outcome = Outcome::CourseShellMissing;
        return 1;
    }

    StartupUi &ui = *m_services.ui;
    ui.showSplash();
    ui.createShellWindow(m_state);

    m_state.DatabaseAvailable = false;
    // The check takes a while (the cipher's key derivation above all: 120-170
    // ms here); meanwhile the splash keeps painting and the course shell's
    // engine page, which this thread serves, gets ready. No command can
    // arrive yet: the course shell is loaded only after start-up.
    const QStringList tables{QStringLiteral("users"), QStringLiteral("results")};
    if (runAside([&] { return checker->CheckDatabase(tables); }))
        m_state.DatabaseAvailable = true;
    else
        messenger.warning(DatabaseDamagedText);

    ui.waitForSplash();
    ui.closeSplash();

    const int exitCode = ui.runMessageLoop();
    m_outcome = Outcome::Ran;

    checker.reset();
    catalogue.reset();
    guard.release();
    return exitCode;
}

} // namespace velorix
