#pragma once

namespace velorix {

struct SharedState;

/// The windows start-up drives, in the order it calls them.
class StartupUi
{
public:
    virtual ~StartupUi() = default;

    /// Creates the splash window, shows it and paints it at once. Its 2000 ms
    /// start when it is created.
    virtual void showSplash() = 0;

    /// Creates the shell window, still hidden. `state` stays alive and is
    /// completed (the database flag) after this call.
    virtual void createShellWindow(const SharedState &state) = 0;

    /// Processes events until the splash has been shown 2000 ms; returns at
    /// once when that time is already over.
    virtual void waitForSplash() = 0;

    /// Hides and destroys the splash window.
    virtual void closeSplash() = 0;

    /// Shows the shell window and runs the event loop until it closes; returns
    /// the process exit code.
    virtual int runMessageLoop() = 0;
};

} // namespace velorix
