#include "EngineMovie.h"

#include "EngineBridge.h"
#include "EnginePage.h"
#include "EngineProfile.h"
#include "HostMovies.h"
#include "LoadTask.h"
#include "PagePool.h"
#include "PrintRequests.h"
#include "SwfReader.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

#include <utility>

Q_LOGGING_CATEGORY(lcFlashControl, "velorix.flash.control", QtInfoMsg)

namespace velorix {
namespace {

// How long GetVariable() waits for a page to start and a movie to take calls.
constexpr int MovieWaitMs = 10000;
// How long GetVariable() keeps asking for a variable the movie has not set
// yet: its first frame may still be about to run.
constexpr int UndefinedSettleMs = 300;
constexpr int PollMs = 10;

QString json(const QJsonValue &value)
{
    // A one-element array is the simplest way to serialise any JSON value.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Written and published once per process; it never changes.
const PageMovie &wrapperMovie()
{
    static const PageMovie wrapper = [] {
        PageMovie movie;
        movie.data = HostMovies::wrapperMovie(wrapperUrlParameter());
        movie.url = EngineProfile::publishMovie(movie.data, QStringLiteral("wrapper.swf"));
        return movie;
    }();
    return wrapper;
}

} // namespace

EngineMovie::EngineMovie(QWidget *host, ConfigSource config, ParametersSource parameters)
    : m_host(host)
    , m_config(std::move(config))
    , m_parameters(std::move(parameters))
    , m_mouse(host)
{
    connect(&m_mouse, &MouseRelay::mouseDown, this, &EngineMovie::mouseDown);
    connect(&m_mouse, &MouseRelay::mouseMove, this, &EngineMovie::mouseMove);
}

EngineMovie::~EngineMovie()
{
    // The view and its render widget send events while they are destroyed;
    // the relay must not see them, since it reads widgets that are going.
    m_mouse.stop();
    const bool hadPage = m_page != nullptr;
    m_view.reset();
    m_page.reset();
    withdrawMovie();
    if (hadPage)
        PagePool::instance().pageClosed();
}

void EngineMovie::startPage()
{
    if (m_page)
        return;
    PagePool &pool = PagePool::instance();
    std::unique_ptr<PageParts> parts = pool.takeSpare();
    // The page starts its player with the settings as they are now: those a
    // first load that follows soon is likely to ask for.
    if (!parts)
        parts = startEnginePage(m_config(), m_host->palette().color(QPalette::Window));
    adoptPage(*parts);
    attachPage();
    if (pool.keepsSparePage()) {
        if (m_pageReady) {
            pool.scheduleRefill(m_bridge->property("startSettings").toJsonObject());
        } else {
            connect(m_bridge, &EngineBridge::ready, this, [this] {
                PagePool::instance().scheduleRefill(m_bridge->property("startSettings").toJsonObject());
            });
        }
    }
}

void EngineMovie::adoptPage(PageParts &parts)
{
    m_page = std::move(parts.page);
    m_view = std::move(parts.view);
    m_bridge = std::exchange(parts.bridge, nullptr);
    m_pageReady = parts.ready;
    m_engineVersion = parts.engineVersion;
    if (m_pageReady) {
        // A load waiting for this page goes out ahead of the window's layout
        // and first paint, which the new view is about to ask for.
        scheduleFlush();
        // As a page starting here would: after startPage() has returned.
        QTimer::singleShot(0, this, [this] { emit ready(); });
    }
}

void EngineMovie::attachPage()
{
    m_page->setCallHandler([this](const QString &request) { return handleCall(request); });
    connect(m_page.get(), &EnginePage::printRequested, this,
            [this](bool asBitmap) { deliverEvent([this, asBitmap] { emit printRequest(asBitmap); }, true); });
    connect(m_bridge, &EngineBridge::printRequested, this,
            [this](bool asBitmap) { deliverEvent([this, asBitmap] { emit printRequest(asBitmap); }, true); });
    if (!m_pageReady) {
        connect(m_bridge, &EngineBridge::ready, this, [this](const QString &version) {
            m_pageReady = true;
            m_engineVersion = version;
            scheduleFlush();
            trimFreedMemorySoon();
            emit ready();
        });
    }
    connect(m_bridge, &EngineBridge::failed, this, [this](const QString &reason) {
        m_pageFailed = true;
        qCWarning(lcFlashControl) << "engine page failed:" << reason;
        emit failed(reason);
    });
    connect(m_bridge, &EngineBridge::command, this, [this](const QString &name, const QString &args) {
        deliverEvent([this, name, args] { emit command(name, args); }, false);
    });
    connect(m_bridge, &EngineBridge::reported, this, [](const QString &text) {
        qCDebug(lcFlashControl).noquote() << "engine page:" << text;
    });

    m_mouse.watch(m_view.get());
    m_host->layout()->addWidget(m_view.get());
    m_host->setFocusProxy(m_view.get());
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_mouse.track();
        if (!ok && !m_pageReady) {
            m_pageFailed = true;
            emit failed(QStringLiteral("The engine page did not load"));
        }
    });
    // A taken page has loaded already; its render widget may exist.
    QTimer::singleShot(0, this, [this] { m_mouse.track(); });
}

QImage EngineMovie::grabPicture() const
{
    if (!m_view || !m_view->isVisible())
        return QImage();
    // The page's render widget draws through OpenGL; grabbing the view reads
    // back what it last drew.
    QWidget *surface = m_view->focusProxy() ? m_view->focusProxy() : m_view.get();
    return surface->grab().toImage();
}

void EngineMovie::post(std::function<QString()> script)
{
    m_pending.append(std::move(script));
    scheduleFlush();
}

void EngineMovie::scheduleFlush()
{
    if (m_flushScheduled || !m_pageReady || m_pending.isEmpty())
        return;
    m_flushScheduled = true;
    // Never from inside the event that asked for the delivery.
    QTimer::singleShot(0, this, [this] { flush(); });
}

void EngineMovie::flush()
{
    m_flushScheduled = false;
    const auto scripts = std::move(m_pending);
    m_pending.clear();
    qCDebug(lcFlashControl) << "calls sent to the page:" << scripts.size();
    for (const auto &script : scripts)
        m_page->runJavaScript(script());
}

void EngineMovie::withdrawMovie()
{
    if (!m_movieUrl.isEmpty())
        EngineProfile::withdrawMovie(m_movieUrl);
    m_movieUrl.clear();
}

bool EngineMovie::load(const QByteArray &data, const QString &name)
{
    const SwfInfo info = SwfReader().inspect(data);
    withdrawMovie();
    m_totalFrames = info.playableFrames();
    if (!info.isValid()) {
        qCDebug(lcFlashControl) << "not a movie:" << name << info.errorString();
        if (m_serial != 0)
            post([] { return QStringLiteral("velorixHost.unload()"); });
        m_serial = 0;
        return false;
    }

    static int lastSerial = 0;
    m_serial = ++lastSerial;
    m_movieIsAvm1 = !info.isActionScript3();
    // See PrintRequests: a print request to a level would unload the movie.
    const QByteArray playable = m_movieIsAvm1 ? PrintRequests::redirectLevelTargets(data) : data;
    m_movieUrl = EngineProfile::publishMovie(playable, name);

    const int movieSerial = m_serial;
    const QUrl url = m_movieUrl;
    const bool avm1 = m_movieIsAvm1;
    // The task is written when it is sent, so settings made right after the
    // load (Menu, as the shell window does) still apply to it.
    post([this, movieSerial, url, avm1, data = playable] {
        LoadRequest request;
        request.serial = movieSerial;
        request.config = m_config();
        request.movie = {url, data};
        request.avm1 = avm1;
        if (avm1)
            request.wrapper = wrapperMovie();
        request.parameters = m_parameters();
        return QStringLiteral("velorixHost.load(%1)").arg(json(loadTask(request)));
    });
    return true;
}

void EngineMovie::setVariables(const QList<QPair<QString, QString>> &pairs)
{
    if (m_serial == 0 || pairs.isEmpty())
        return;
    QJsonArray list;
    for (const auto &pair : pairs)
        list.append(QJsonArray{pair.first, pair.second});
    const QString script = QStringLiteral("velorixHost.setVariables(%1, %2)").arg(m_serial).arg(json(list));
    post([script] { return script; });
}

void EngineMovie::setPlaying(bool playing)
{
    if (m_serial == 0)
        return;
    const QString script = QStringLiteral("velorixHost.setPlaying(%1)")
                               .arg(playing ? QLatin1String("true") : QLatin1String("false"));
    post([script] { return script; });
}

QString EngineMovie::handleCall(const QString &request)
{
    const bool outerCall = m_inFlashCall;
    const QString outerValue = m_returnValue;
    m_inFlashCall = true;
    m_returnValue.clear();
    QPointer<EngineMovie> alive(this);
    emit flashCall(request);
    if (!alive)
        return QString();
    const QString answer = m_returnValue;
    m_inFlashCall = outerCall;
    m_returnValue = outerValue;
    return answer;
}

void EngineMovie::setReturnValue(const QString &xml)
{
    if (m_inFlashCall)
        m_returnValue = xml;
}

void EngineMovie::deliverEvent(std::function<void()> emitter, bool queued)
{
    if (queued || m_holdDepth > 0 || !m_heldEvents.isEmpty()) {
        // One event at a time: events that arrive while GetVariable() waits
        // (or before earlier held ones went out) keep their order.
        m_heldEvents.append(std::move(emitter));
        if (m_holdDepth == 0)
            releaseHeldCommands();
        return;
    }
    emitter();
}

void EngineMovie::releaseHeldCommands()
{
    QTimer::singleShot(0, this, [this] {
        if (m_holdDepth > 0 || m_heldEvents.isEmpty())
            return;
        const auto next = m_heldEvents.takeFirst();
        QPointer<EngineMovie> alive(this);
        next();
        if (alive && !m_heldEvents.isEmpty())
            releaseHeldCommands();
    });
}

bool EngineMovie::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QPointer<EngineMovie> alive(this);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(PollMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!alive)
            return false;
    }
    return true;
}

QVariant EngineMovie::evaluate(const QString &script, bool *answered)
{
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> running(&loop);
    m_page->runJavaScript(script, [result, done, running](const QVariant &value) {
        *result = value;
        *done = true;
        if (running)
            running->quit();
    });
    QPointer<EngineMovie> alive(this);
    if (!*done) {
        QTimer::singleShot(MovieWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    *answered = alive && *done;
    return *result;
}

QString EngineMovie::getVariable(const QString &name, bool *ok)
{
    if (ok)
        *ok = false;
    // While the movie waits for an external call's answer the page cannot
    // run anything: asking it would never return.
    if (m_serial == 0 || m_inFlashCall)
        return QString();

    QPointer<EngineMovie> alive(this);
    ++m_holdDepth;
    const auto release = [this, alive] {
        if (!alive)
            return;
        if (--m_holdDepth == 0 && !m_heldEvents.isEmpty())
            releaseHeldCommands();
    };

    startPage();
    const int serial = m_serial;
    QElapsedTimer clock;
    clock.start();
    if (!waitFor([this] { return m_pageFailed || (m_pageReady && m_pending.isEmpty()); }, MovieWaitMs)
        || !alive || m_pageFailed) {
        release();
        return QString();
    }

    const QString script = QStringLiteral("velorixHost.getVariable(%1, %2)").arg(serial).arg(json(name));
    qint64 undefinedSince = -1;
    for (;;) {
        bool answered = false;
        const QVariantMap answer = evaluate(script, &answered).toMap();
        if (!alive)
            return QString();
        const QString state = answer.value(QStringLiteral("state")).toString();
        if (!answered || state == QLatin1String("none") || serial != m_serial)
            break;
        if (state == QLatin1String("ok")) {
            if (ok)
                *ok = true;
            release();
            return answer.value(QStringLiteral("value")).toString();
        }
        if (state == QLatin1String("undefined")) {
            if (undefinedSince < 0)
                undefinedSince = clock.elapsed();
            if (clock.elapsed() - undefinedSince > UndefinedSettleMs)
                break;
        }
        if (clock.elapsed() > MovieWaitMs)
            break;
        waitFor([] { return false; }, PollMs);
        if (!alive)
            return QString();
    }
    release();
    return QString();
}

} // namespace velorix
