#include "EngineMovie.h"

#include "EngineBridge.h"
#include "EnginePage.h"
#include "EngineProfile.h"
#include "HostMovies.h"
#include "PrintRequests.h"
#include "SwfReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineView>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcFlashControl, "velorix.flash.control", QtInfoMsg)

namespace velorix {
namespace {

// How long GetVariable() waits for a page to start and a movie to take calls.
constexpr int MovieWaitMs = 10000;
// How long GetVariable() keeps asking for a variable the movie has not set
// yet: its first frame may still be about to run.
constexpr int UndefinedSettleMs = 300;
constexpr int PollMs = 10;

// Movies up to this size travel with the load command, so the page need not
// fetch them from this thread while it is busy (first activation draws the
// maximised window). Larger ones cost more as script text than they save.
constexpr qsizetype HandedMovieLimit = 2 * 1024 * 1024;

QString json(const QJsonValue &value)
{
    // A one-element array is the simplest way to serialise any JSON value.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Load parameters that reach the movie through a URL query: each name and
// value fully percent-encoded, so the engine's decoding gives back the text.
QString encodedQuery(const QList<QPair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &pair : pairs) {
        parts << QString::fromLatin1(QUrl::toPercentEncoding(pair.first)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(pair.second));
    }
    return parts.join(QLatin1Char('&'));
}

// Load parameter of the wrapper movie that names the real movie; unlikely to
// clash with a movie's own variables, since the host watches it disappear.
QString wrapperUrlParameter()
{
    return QStringLiteral("velorixHostMovieUrl");
}

struct WrapperMovie
{
    QByteArray data;
    QUrl url;
};

// Written and published once per process; it never changes.
const WrapperMovie &wrapperMovie()
{
    static const WrapperMovie wrapper = [] {
        WrapperMovie movie;
        movie.data = HostMovies::wrapperMovie(wrapperUrlParameter());
        movie.url = EngineProfile::publishMovie(movie.data, QStringLiteral("wrapper.swf"));
        return movie;
    }();
    return wrapper;
}

// Starting and freeing a page leaves the host process (browser side and the
// GPU thread) with a lot of freed heap that glibc keeps: measured here, after
// five players were closed, 240 MB of the host's PSS went back only with
// malloc_trim(). One trim a moment after such events, coalesced.
void trimFreedMemorySoon()
{
#ifdef __GLIBC__
    constexpr int TrimDelayMs = 1000;
    static bool scheduled = false;
    if (scheduled || !QCoreApplication::instance())
        return;
    scheduled = true;
    QTimer::singleShot(TrimDelayMs, QCoreApplication::instance(), [] {
        scheduled = false;
        malloc_trim(0);
    });
#endif
}

} // namespace

EngineMovie::EngineMovie(QWidget *host, ConfigSource config, ParametersSource parameters)
    : m_host(host)
    , m_config(std::move(config))
    , m_parameters(std::move(parameters))
{
}

// At most one started page waits for the next player. It is made once a
// player's page is ready (not before: the shell's own page starts first,
// and two pages starting at once on a small machine delay both), and a
// moment later still, so that the movie the player loads gets the CPU first.
struct EngineMovie::SparePool
{
    static constexpr int RefillDelayMs = 1500;

    bool keep = false;
    bool refillScheduled = false;
    QJsonObject settings;          // those of the player that asked last
    std::unique_ptr<EngineMovie> spare;
    QMetaObject::Connection quitting;

    ~SparePool()
    {
        // Past the application's end a page can no longer be freed safely:
        // the process is going anyway.
        if (!QCoreApplication::instance())
            (void)spare.release();
    }

    static SparePool &instance()
    {
        static SparePool pool;
        return pool;
    }

    void release()
    {
        refillScheduled = false;
        spare.reset();
    }

    void scheduleRefill(const QJsonObject &startSettings)
    {
        settings = startSettings;
        if (!keep || spare || refillScheduled || !QCoreApplication::instance())
            return;
        refillScheduled = true;
        QTimer::singleShot(RefillDelayMs, QCoreApplication::instance(), [] {
            SparePool &pool = instance();
            if (!pool.refillScheduled)
                return;
            pool.refillScheduled = false;
            if (!pool.keep || pool.spare)
                return;
            const QJsonObject startSettings = pool.settings;
            pool.spare = std::make_unique<EngineMovie>(
                nullptr, [startSettings] { return startSettings; },
                [] { return QList<QPair<QString, QString>>(); });
            pool.spare->createPage();
            EngineMovie *spare = pool.spare.get();
            QObject::connect(spare->m_bridge, &EngineBridge::ready, spare, [spare](const QString &version) {
                spare->m_pageReady = true;
                spare->m_engineVersion = version;
                trimFreedMemorySoon();
            });
            QObject::connect(spare->m_bridge, &EngineBridge::failed, spare, [](const QString &reason) {
                // A spare that cannot start is of no use to anyone.
                qCWarning(lcFlashControl) << "spare engine page failed:" << reason;
                QTimer::singleShot(0, QCoreApplication::instance(), [] { instance().release(); });
            });
        });
    }

    std::unique_ptr<EngineMovie> take()
    {
        return std::move(spare);
    }

    // A closed page's engine (its WebAssembly memory above all) stays in a
    // shared renderer until the renderer's script heap is collected, which
    // an idle renderer hardly does: measured, each viewer opened and closed
    // left about 30 MB behind. The spare page lives in that renderer, so a
    // collection asked for there frees them all.
    void collectClosedPagesSoon()
    {
        constexpr int CollectDelayMs = 500;
        if (collectScheduled || !QCoreApplication::instance())
            return;
        collectScheduled = true;
        QTimer::singleShot(CollectDelayMs, QCoreApplication::instance(), [] {
            SparePool &pool = instance();
            pool.collectScheduled = false;
            if (pool.spare && pool.spare->m_pageReady)
                pool.spare->m_page->runJavaScript(QStringLiteral("if (typeof gc === 'function') gc();"));
        });
    }

    bool collectScheduled = false;
};

EngineMovie::~EngineMovie()
{
    // The view and its render widget send events while they are destroyed;
    // this filter must not see them, since it reads members that are going.
    if (m_mouseSource)
        m_mouseSource->removeEventFilter(this);
    if (m_view)
        m_view->removeEventFilter(this);
    m_mouseSource = nullptr;
    const bool hadPage = m_page != nullptr;
    m_view.reset();
    m_page.reset();
    withdrawMovie();
    if (hadPage) {
        trimFreedMemorySoon();
        SparePool::instance().collectClosedPagesSoon();
    }
}

void EngineMovie::keepSparePage(bool on)
{
    SparePool &pool = SparePool::instance();
    pool.keep = on;
    if (!on) {
        pool.release();
        return;
    }
    if (!pool.quitting && QCoreApplication::instance()) {
        // Pages must go while the application, their profile's parent, lives.
        pool.quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                QCoreApplication::instance(), [] { keepSparePage(false); });
    }
}

bool EngineMovie::isSparePageReady()
{
    const SparePool &pool = SparePool::instance();
    return pool.spare && pool.spare->m_pageReady;
}

void EngineMovie::startPage()
{
    if (m_page)
        return;
    SparePool &pool = SparePool::instance();
    if (auto spare = pool.take()) {
        adoptPage(*spare);
    } else {
        createPage();
    }
    attachPage();
    if (pool.keep) {
        if (m_pageReady) {
            pool.scheduleRefill(m_bridge->property("startSettings").toJsonObject());
        } else {
            connect(m_bridge, &EngineBridge::ready, this, [this] {
                SparePool::instance().scheduleRefill(m_bridge->property("startSettings").toJsonObject());
            });
        }
    }
}

void EngineMovie::createPage()
{
    m_page = std::make_unique<EnginePage>();
    m_page->setBackgroundColor(m_host ? m_host->palette().color(QPalette::Window)
                                      : QGuiApplication::palette().color(QPalette::Window));

    // The page starts its player with the settings as they are now: those a
    // first load that follows soon is likely to ask for.
    m_bridge = new EngineBridge(m_config(), m_page.get());
    auto *channel = new QWebChannel(m_page.get());
    channel->registerObject(QStringLiteral("host"), m_bridge);
    m_page->setWebChannel(channel);

    m_view = std::make_unique<QWebEngineView>();
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    m_view->setPage(m_page.get());
    m_page->load(EngineProfile::pageUrl());
}

void EngineMovie::adoptPage(EngineMovie &spare)
{
    // The spare's own connections go with it; this object makes its own.
    spare.m_bridge->disconnect(&spare);
    spare.m_page->disconnect(&spare);
    m_page = std::move(spare.m_page);
    m_view = std::move(spare.m_view);
    m_bridge = std::exchange(spare.m_bridge, nullptr);
    m_pageReady = spare.m_pageReady;
    m_pageFailed = spare.m_pageFailed;
    m_engineVersion = spare.m_engineVersion;
    if (m_pageReady) {
        // As a page starting here would: after startPage() has returned.
        QTimer::singleShot(0, this, [this] {
            scheduleFlush();
            emit ready();
        });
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

    m_view->installEventFilter(this);
    m_host->layout()->addWidget(m_view.get());
    m_host->setFocusProxy(m_view.get());
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        trackMouseSource();
        if (!ok && !m_pageReady) {
            m_pageFailed = true;
            emit failed(QStringLiteral("The engine page did not load"));
        }
    });
    // A taken page has loaded already; its render widget may exist.
    QTimer::singleShot(0, this, [this] { trackMouseSource(); });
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
        QJsonObject task;
        task.insert(QStringLiteral("serial"), movieSerial);
        task.insert(QStringLiteral("config"), m_config());
        QJsonObject files;
        if (data.size() <= HandedMovieLimit)
            files.insert(url.toString(QUrl::FullyEncoded), QString::fromLatin1(data.toBase64()));
        if (avm1) {
            files.insert(wrapperMovie().url.toString(QUrl::FullyEncoded),
                         QString::fromLatin1(wrapperMovie().data.toBase64()));
        }
        task.insert(QStringLiteral("files"), files);
        const auto pairs = m_parameters();
        if (avm1) {
            // The wrapper registers SetVariable/GetVariable and then loads the
            // real movie in its place; the real movie's parameters travel in
            // its URL.
            QString realUrl = url.toString(QUrl::FullyEncoded);
            if (!pairs.isEmpty())
                realUrl += QLatin1Char('?') + encodedQuery(pairs);
            const QString urlParameter = wrapperUrlParameter();
            task.insert(QStringLiteral("url"), wrapperMovie().url.toString(QUrl::FullyEncoded));
            task.insert(QStringLiteral("parameters"), QJsonObject{{urlParameter, realUrl}});
            task.insert(QStringLiteral("urlParameter"), urlParameter);
        } else {
            QJsonObject parameters;
            for (const auto &pair : pairs)
                parameters.insert(pair.first, pair.second);
            task.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
            task.insert(QStringLiteral("parameters"), parameters);
        }
        return QStringLiteral("velorixHost.load(%1)").arg(json(task));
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

void EngineMovie::trackMouseSource()
{
    QWidget *source = m_view ? m_view->focusProxy() : nullptr;
    if (source == m_mouseSource)
        return;
    if (m_mouseSource)
        m_mouseSource->removeEventFilter(this);
    m_mouseSource = source;
    if (m_mouseSource) {
        m_mouseSource->setMouseTracking(true);
        m_mouseSource->installEventFilter(this);
    }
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

bool EngineMovie::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.get()) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            QTimer::singleShot(0, this, [this] { trackMouseSource(); });
    } else if (watched == m_mouseSource) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPointF local = m_mouseSource->mapTo(m_host, mouse->position().toPoint());
            const QMouseEvent mapped(type, local, mouse->scenePosition(), mouse->globalPosition(),
                                     mouse->button(), mouse->buttons(), mouse->modifiers());
            if (type == QEvent::MouseMove)
                emit mouseMove(mapped);
            else if (mouse->button() == Qt::LeftButton)
                emit mouseDown(mapped);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velorix
