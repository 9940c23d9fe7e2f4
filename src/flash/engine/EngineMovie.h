#pragma once

#include "MouseRelay.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWebEngineView;
class QWidget;

namespace velorix {

class EngineBridge;
class EnginePage;
struct PageParts;

/// The engine page of one Flash player control and the movie running in it:
/// starting the page, the queue of scripts into it, the running movie's
/// number, held commands while GetVariable() waits and external calls. The
/// control owns one when engine code is loaded; it keeps the properties and
/// asks this object to act.
///
/// Every delivery into the movie is queued and made after the event that
/// caused it has returned, never from inside an event the movie raised.
class EngineMovie : public QObject
{
    Q_OBJECT

public:
    /// The engine settings a load takes, read when the load is sent.
    using ConfigSource = std::function<QJsonObject()>;
    /// The name/value pairs a load takes as its parameters, read when sent.
    using ParametersSource = std::function<QList<QPair<QString, QString>>()>;

    /// The page's view goes into `host`'s layout when the page starts.
    EngineMovie(QWidget *host, ConfigSource config, ParametersSource parameters);
    ~EngineMovie() override;

    /// Starts the page unless it is started. Takes the spare page when the
    /// page pool holds one (PagePool).
    void startPage();

    /// The player's current picture; null when no page shows.
    QImage grabPicture() const;
    bool isReady() const { return m_pageReady; }
    QString engineVersion() const { return m_engineVersion; }

    /// Loads `data` as the running movie, named `name` for the page. Returns
    /// false (and unloads what ran) when the data is no valid movie.
    bool load(const QByteArray &data, const QString &name);
    /// Frame count of the movie last loaded; 0 when it was no valid movie.
    int totalFrames() const { return m_totalFrames; }
    bool hasMovie() const { return m_serial != 0; }

    /// Sets each variable of the running movie, in order, values untouched.
    void setVariables(const QList<QPair<QString, QString>> &pairs);
    void setPlaying(bool playing);
    /// See TFlashPlayerControl::GetVariable().
    QString getVariable(const QString &name, bool *ok);
    /// The answer of the external call being handled; ignored outside one.
    void setReturnValue(const QString &xml);

signals:
    void command(const QString &command, const QString &args);
    /// Emitted while the movie waits; connect directly.
    void flashCall(const QString &request);
    void ready();
    void failed(const QString &reason);
    /// The movie asked to be printed; queued like the commands.
    void printRequest(bool asBitmap);
    /// Left press and move over the movie, in the host's coordinates.
    void mouseDown(const QMouseEvent &event);
    void mouseMove(const QMouseEvent &event);

private:
    /// Takes over `parts`, which keep nothing of them.
    void adoptPage(PageParts &parts);
    /// Connects the page to this object and puts its view into the host.
    void attachPage();
    void deliverEvent(std::function<void()> emitter, bool queued);
    void post(std::function<QString()> script);
    void scheduleFlush();
    void flush();
    void withdrawMovie();
    QString handleCall(const QString &request);
    void releaseHeldCommands();
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    QVariant evaluate(const QString &script, bool *answered);

    QWidget *m_host;
    ConfigSource m_config;
    ParametersSource m_parameters;

    // Members go in reverse order: the view before the relay that watches
    // it and its render widget (its child), and before its page.
    MouseRelay m_mouse;
    std::unique_ptr<EnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
    EngineBridge *m_bridge = nullptr;
    bool m_pageReady = false;
    bool m_pageFailed = false;
    QString m_engineVersion;
    QList<std::function<QString()>> m_pending;
    bool m_flushScheduled = false;

    QUrl m_movieUrl;
    int m_serial = 0;  // the running movie's number; 0 when none
    int m_totalFrames = 0;
    bool m_movieIsAvm1 = false;

    bool m_inFlashCall = false;
    QString m_returnValue;
    int m_holdDepth = 0;
    // Movie events not delivered yet: each emits one signal.
    QList<std::function<void()>> m_heldEvents;
};

} // namespace velorix
