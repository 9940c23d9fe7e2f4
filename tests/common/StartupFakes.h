#pragma once

// Stand-ins for what start-up asks of the system and the windows. Each may
// write what happens to it into a shared log, so a test sees the order.

#include "InstallModeSource.h"
#include "InstanceGuard.h"
#include "SharedState.h"
#include "StartupUi.h"
#include "VolumeSource.h"

#include <QStringList>

namespace velorix::test {

using Log = QStringList;

class FakeGuard : public InstanceGuard
{
public:
    explicit FakeGuard(Log *log = nullptr) : m_log(log) {}
    Result acquire() override
    {
        note(QStringLiteral("guard.acquire"));
        return result;
    }
    void release() override { note(QStringLiteral("guard.release")); }
    Result result = Result::Acquired;

private:
    void note(const QString &event)
    {
        if (m_log)
            *m_log << event;
    }
    Log *m_log;
};

class FakeInstallMode : public InstallModeSource
{
public:
    QString ReadInstallMode() const override { return mode; }
    QString mode;
};

class FakeVolumes : public VolumeSource
{
public:
    QList<Volume> volumes() const override { return list; }
    QList<Volume> list;
};

class FakeUi : public StartupUi
{
public:
    explicit FakeUi(Log *log = nullptr) : m_log(log) {}
    void showSplash() override { note(QStringLiteral("ui.showSplash")); }
    void createShellWindow(const SharedState &state) override
    {
        note(QStringLiteral("ui.createShellWindow"));
        shellState = &state;
    }
    void waitForSplash() override { note(QStringLiteral("ui.waitForSplash")); }
    void closeSplash() override { note(QStringLiteral("ui.closeSplash")); }
    int runMessageLoop() override
    {
        note(QStringLiteral("ui.runMessageLoop"));
        databaseSeenByShell = shellState && shellState->DatabaseAvailable;
        return loopExitCode;
    }
    bool shellCreated() const { return shellState != nullptr; }

    const SharedState *shellState = nullptr;
    bool databaseSeenByShell = false;
    int loopExitCode = 0;

private:
    void note(const QString &event)
    {
        if (m_log)
            *m_log << event;
    }
    Log *m_log;
};

} // namespace velorix::test
