#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace velorix {

/// The object the engine page sees as "host" on its web channel: the page's
/// reports come in through its slots and leave as signals. Calls from the
/// page arrive asynchronously, after the page's own handler has returned.
class EngineBridge : public QObject
{
    Q_OBJECT
    /// The engine settings the page starts its player with: those the host
    /// expects its first movie to take.
    Q_PROPERTY(QJsonObject startSettings MEMBER m_startSettings CONSTANT)

public:
    explicit EngineBridge(const QJsonObject &startSettings, QObject *parent = nullptr)
        : QObject(parent)
        , m_startSettings(startSettings)
    {
    }

public slots:
    void pageReady(const QString &engineVersion) { emit ready(engineVersion); }
    void pageFailed(const QString &reason) { emit failed(reason); }
    void fsCommand(const QString &name, const QString &args) { emit command(name, args); }
    void report(const QString &text) { emit reported(text); }
    void printRequest(bool asBitmap) { emit printRequested(asBitmap); }

signals:
    void ready(const QString &engineVersion);
    void failed(const QString &reason);
    void command(const QString &name, const QString &args);
    void reported(const QString &text);
    void printRequested(bool asBitmap);

private:
    QJsonObject m_startSettings;
};

} // namespace velorix
