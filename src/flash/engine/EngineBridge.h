#pragma once

#include <QObject>
#include <QString>

namespace velorix {

/// The object the engine page sees as "host" on its web channel: the page's
/// reports come in through its slots and leave as signals. Calls from the
/// page arrive asynchronously, after the page's own handler has returned.
class EngineBridge : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void pageReady(const QString &engineVersion) { emit ready(engineVersion); }
    void pageFailed(const QString &reason) { emit failed(reason); }
    void fsCommand(const QString &name, const QString &args) { emit command(name, args); }
    void report(const QString &text) { emit reported(text); }

signals:
    void ready(const QString &engineVersion);
    void failed(const QString &reason);
    void command(const QString &name, const QString &args);
    void reported(const QString &text);
};

} // namespace velorix
