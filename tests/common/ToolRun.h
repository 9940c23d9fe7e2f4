#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velorix::test {

/// How a command-line tool run by a test ended and what it wrote.
struct Outcome
{
    int exitCode = -1; ///< -1 when it did not end in time
    QString out;
    QString err;
};

/// Runs `program` with `arguments`, `extra` added to this process's
/// environment, and waits up to `timeoutMs` for it to end.
inline Outcome runTool(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &extra = QProcessEnvironment(), int timeoutMs = 60000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace velorix::test
