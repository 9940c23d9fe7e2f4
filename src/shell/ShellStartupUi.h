#pragma once

#include "CommandObjects.h"
#include "ShellCommandServices.h"
#include "StartupUi.h"

#include <memory>

namespace velorix {

class Messenger;
class TMainForm;
class TSplashForm;

/// Start-up's windows in the program: the splash window and the shell window.
/// The shell window's engine page is warmed up while the splash is shown.
class ShellStartupUi : public StartupUi
{
public:
    /// `messenger` and the services must outlive this object; the shell
    /// window gets the services (their `window` is the shell window itself).
    ShellStartupUi(Messenger &messenger, CommandObjectsFactory createObjects, ShellCommandServices services);
    ~ShellStartupUi() override;

    void showSplash() override;
    void createShellWindow(const SharedState &state) override;
    void waitForSplash() override;
    void closeSplash() override;
    int runMessageLoop() override;

    TSplashForm *splashWindow() const { return m_splash.get(); }
    TMainForm *shellWindow() const { return m_shell.get(); }

private:
    Messenger &m_messenger;
    CommandObjectsFactory m_createObjects;
    ShellCommandServices m_services;
    std::unique_ptr<TSplashForm> m_splash;
    std::unique_ptr<TMainForm> m_shell;
};

} // namespace velorix
