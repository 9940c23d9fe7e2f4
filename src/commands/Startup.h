#pragma once

#include "SharedState.h"

#include <QString>
#include <functional>
#include <memory>

namespace velorix {

class DatabaseCheck;
class InstallModeSource;
class InstanceGuard;
class Messenger;
class MovieCheck;
class StartupUi;
class VolumeSource;

/// What start-up works with; every piece is replaceable, so each decision can
/// be tested without a screen or a disc.
struct StartupServices
{
    /// Installs the Flash engine's code; false when it is missing or unusable.
    /// Unset: the engine counts as installed.
    std::function<bool()> installEngine;
    InstanceGuard *guard = nullptr;
    InstallModeSource *installMode = nullptr;
    VolumeSource *volumes = nullptr;
    Messenger *messenger = nullptr;
    StartupUi *ui = nullptr;
    /// Makes the database checker. It is made before the folders are fixed and
    /// checks once, after the shell window exists: read `AppDir` from the
    /// state then.
    std::function<std::unique_ptr<DatabaseCheck>(const SharedState &)> createChecker;
    /// Makes the media catalogue that tests the course shell.
    std::function<std::unique_ptr<MovieCheck>()> createCatalogue;
    /// The working directory. Unset: the process's current directory.
    std::function<QString()> currentDir;
};

/// The program's start-up: keeps a second copy from running, fixes `AppDir`
/// and `ContentDir`, refuses a missing or damaged course shell, shows the
/// splash, creates the shell window, checks the database and runs the event
/// loop until the shell window closes. Single pass; call run() once.
class Startup
{
public:
    enum class Outcome {
        NotRun,
        AlreadyRunning,     ///< another copy holds the guard; nothing else was done
        CourseShellMissing, ///< start.swf missing or damaged (or no engine)
        Ran                 ///< the event loop ran and ended
    };

    /// The services must outlive run().
    explicit Startup(const StartupServices &services);
    ~Startup();

    /// Runs the whole sequence; returns the process exit code: the event
    /// loop's, or 1 when start-up ended before it (another copy runs, no
    /// usable course shell).
    int run();

    Outcome outcome() const { return m_outcome; }
    const SharedState &state() const { return m_state; }

    static const QString AlreadyRunningText;
    static const QString CourseShellMissingText;
    static const QString DatabaseDamagedText;
    static const QString EngineMissingText;

private:
    StartupServices m_services;
    SharedState m_state;
    Outcome m_outcome = Outcome::NotRun;
};

} // namespace velorix
