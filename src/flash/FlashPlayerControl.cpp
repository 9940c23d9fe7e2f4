#include "FlashPlayerControl.h"

#include "SwfMovies.h"
#include "SwfReader.h"
#include "engine/EngineBridge.h"
#include "engine/EngineCode.h"
#include "engine/EnginePage.h"
#include "engine/EngineProfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QResource>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineView>

#include <functional>

Q_LOGGING_CATEGORY(lcFlashControl, "velorix.flash.control", QtInfoMsg)

namespace velorix {
namespace {

// How long GetVariable() waits for a page to start and a movie to take calls.
constexpr int MovieWaitMs = 10000;
// How long GetVariable() keeps asking for a variable the movie has not set
// yet: its first frame may still be about to run.
constexpr int UndefinedSettleMs = 300;
constexpr int PollMs = 10;

const QStringList &qualityNames()
{
    // Index = the Quality number.
    static const QStringList names{QStringLiteral("Low"), QStringLiteral("High"),
                                   QStringLiteral("AutoLow"), QStringLiteral("AutoHigh")};
    return names;
}

const QStringList &scaleNames()
{
    // Index = the ScaleMode number.
    static const QStringList names{QStringLiteral("ShowAll"), QStringLiteral("NoBorder"),
                                   QStringLiteral("ExactFit"), QStringLiteral("NoScale")};
    return names;
}

int indexIgnoringCase(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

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
        movie.data = SwfMovies::wrapperMovie(wrapperUrlParameter());
        movie.url = EngineProfile::publishMovie(movie.data, QStringLiteral("wrapper.swf"));
        return movie;
    }();
    return wrapper;
}

// Movies up to this size travel with the load command, so the page need not
// fetch them from this thread while it is busy (first activation draws the
// maximised window). Larger ones cost more as script text than they save.
constexpr qsizetype HandedMovieLimit = 2 * 1024 * 1024;

} // namespace

bool LoadEngineCode(QIODevice &stream, QString *errorString)
{
    return FlashEngineCode::load(stream, errorString);
}

bool installFlashEngine(QString *errorString)
{
    // The build stores the image uncompressed: then it is used where the
    // program holds it, without copying its 28 MB before the splash shows.
    const QResource builtIn(FlashEngineCode::builtInImagePath());
    if (builtIn.isValid() && builtIn.compressionAlgorithm() == QResource::NoCompression && builtIn.data())
        return FlashEngineCode::loadResident(builtIn.data(), builtIn.size(), errorString);

    QFile resource(FlashEngineCode::builtInImagePath());
    if (!resource.open(QIODevice::ReadOnly)) {
        FlashEngineCode::unload();
        if (errorString)
            *errorString = QStringLiteral("The engine resource is missing");
        return false;
    }
    QBuffer stream;
    stream.setData(resource.readAll());
    stream.open(QIODevice::ReadOnly);
    return LoadEngineCode(stream, errorString);
}

bool hasFlashEngine()
{
    return FlashEngineCode::isLoaded();
}

class TFlashPlayerControl::Private
{
public:
    explicit Private(TFlashPlayerControl *control) : q(control) {}

    ~Private() { withdrawMovie(); }

    void startPage();
    void post(std::function<QString()> script);
    void scheduleFlush();
    void flush();
    bool loadMovie(const QByteArray &data, const QString &name);
    void withdrawMovie();
    void deliverVariables(const QList<QPair<QString, QString>> &pairs);
    QString handleCall(const QString &request);
    void command(const QString &command, const QString &args);
    void releaseHeldCommands();
    void trackMouseSource();
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    QVariant evaluate(const QString &script, bool *answered);

    TFlashPlayerControl *q;
    bool hasEngine = FlashEngineCode::isLoaded();

    // The page outlives its view: members are destroyed in reverse order.
    std::unique_ptr<EnginePage> page;
    std::unique_ptr<QWebEngineView> view;
    EngineBridge *bridge = nullptr;
    bool pageReady = false;
    bool pageFailed = false;
    QString engineVersion;
    QList<std::function<QString()>> pending;
    bool flushScheduled = false;

    QString movie;
    QUrl movieUrl;
    int serial = 0;          // the running movie's number; 0 when none
    int totalFrames = 0;
    bool movieIsAvm1 = false;

    bool inFlashCall = false;
    QString returnValue;
    int holdDepth = 0;
    QList<QPair<QString, QString>> heldCommands;
    QPointer<QWidget> mouseSource;

    QString flashVars;
    bool menu = true;
    int frameNum = -1;
    bool playing = false;
    int quality = 1;
    QString quality2 = QStringLiteral("High");
    int scaleMode = 0;
    QString scale = QStringLiteral("ShowAll");
    int alignMode = 0;
    int backgroundColor = -1;
    bool loop = true;
    QString wmode = QStringLiteral("Window");
    bool deviceFont = false;
    bool embedMovie = false;
};

void TFlashPlayerControl::Private::startPage()
{
    if (page || !hasEngine)
        return;
    page = std::make_unique<EnginePage>();
    page->setBackgroundColor(q->palette().color(QPalette::Window));
    page->setCallHandler([this](const QString &request) { return handleCall(request); });

    // The page starts its player with the settings as they are now: those a
    // first load that follows soon is likely to ask for.
    bridge = new EngineBridge(q->engineConfig(), page.get());
    auto *channel = new QWebChannel(page.get());
    channel->registerObject(QStringLiteral("host"), bridge);
    page->setWebChannel(channel);

    QObject::connect(bridge, &EngineBridge::ready, q, [this](const QString &version) {
        pageReady = true;
        engineVersion = version;
        scheduleFlush();
        emit q->engineReady();
    });
    QObject::connect(bridge, &EngineBridge::failed, q, [this](const QString &reason) {
        pageFailed = true;
        qCWarning(lcFlashControl) << "engine page failed:" << reason;
        emit q->engineFailed(reason);
    });
    QObject::connect(bridge, &EngineBridge::command, q,
                     [this](const QString &name, const QString &args) { command(name, args); });
    QObject::connect(bridge, &EngineBridge::reported, q, [](const QString &text) {
        qCDebug(lcFlashControl).noquote() << "engine page:" << text;
    });

    view = std::make_unique<QWebEngineView>(q);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAcceptDrops(false);
    view->setPage(page.get());
    view->installEventFilter(q);
    q->layout()->addWidget(view.get());
    q->setFocusProxy(view.get());
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, q, [this](bool ok) {
        trackMouseSource();
        if (!ok && !pageReady) {
            pageFailed = true;
            emit q->engineFailed(QStringLiteral("The engine page did not load"));
        }
    });
    page->load(EngineProfile::pageUrl());
}

void TFlashPlayerControl::Private::post(std::function<QString()> script)
{
    pending.append(std::move(script));
    scheduleFlush();
}

void TFlashPlayerControl::Private::scheduleFlush()
{
    if (flushScheduled || !pageReady || pending.isEmpty())
        return;
    flushScheduled = true;
    // Never from inside the event that asked for the delivery.
    QTimer::singleShot(0, q, [this] { flush(); });
}

void TFlashPlayerControl::Private::flush()
{
    flushScheduled = false;
    const auto scripts = std::move(pending);
    pending.clear();
    for (const auto &script : scripts)
        page->runJavaScript(script());
}

void TFlashPlayerControl::Private::withdrawMovie()
{
    if (!movieUrl.isEmpty())
        EngineProfile::withdrawMovie(movieUrl);
    movieUrl.clear();
}

bool TFlashPlayerControl::Private::loadMovie(const QByteArray &data, const QString &name)
{
    if (!hasEngine)
        return false;
    const SwfInfo info = SwfReader().inspect(data);
    withdrawMovie();
    totalFrames = info.playableFrames();
    if (!info.isValid()) {
        qCDebug(lcFlashControl) << "not a movie:" << name << info.errorString();
        if (serial != 0)
            post([] { return QStringLiteral("velorixHost.unload()"); });
        serial = 0;
        return false;
    }

    static int lastSerial = 0;
    serial = ++lastSerial;
    movieIsAvm1 = !info.isActionScript3();
    movieUrl = EngineProfile::publishMovie(data, name);
    playing = true;

    const int movieSerial = serial;
    const QUrl url = movieUrl;
    const bool avm1 = movieIsAvm1;
    // The task is written when it is sent, so settings made right after the
    // load (Menu, as the shell window does) still apply to it.
    post([this, movieSerial, url, avm1, data] {
        QJsonObject task;
        task.insert(QStringLiteral("serial"), movieSerial);
        task.insert(QStringLiteral("config"), q->engineConfig());
        QJsonObject files;
        if (data.size() <= HandedMovieLimit)
            files.insert(url.toString(QUrl::FullyEncoded), QString::fromLatin1(data.toBase64()));
        if (avm1) {
            files.insert(wrapperMovie().url.toString(QUrl::FullyEncoded),
                         QString::fromLatin1(wrapperMovie().data.toBase64()));
        }
        task.insert(QStringLiteral("files"), files);
        const auto pairs = splitFlashVars(flashVars);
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

void TFlashPlayerControl::Private::deliverVariables(const QList<QPair<QString, QString>> &pairs)
{
    if (serial == 0 || pairs.isEmpty())
        return;
    QJsonArray list;
    for (const auto &pair : pairs)
        list.append(QJsonArray{pair.first, pair.second});
    const QString script = QStringLiteral("velorixHost.setVariables(%1, %2)").arg(serial).arg(json(list));
    post([script] { return script; });
}

QString TFlashPlayerControl::Private::handleCall(const QString &request)
{
    const bool outerCall = inFlashCall;
    const QString outerValue = returnValue;
    inFlashCall = true;
    returnValue.clear();
    QPointer<TFlashPlayerControl> alive(q);
    emit q->OnFlashCall(request);
    if (!alive)
        return QString();
    const QString answer = returnValue;
    inFlashCall = outerCall;
    returnValue = outerValue;
    return answer;
}

void TFlashPlayerControl::Private::command(const QString &name, const QString &args)
{
    if (holdDepth > 0 || !heldCommands.isEmpty()) {
        // One event at a time: commands that arrive while GetVariable() waits
        // (or before earlier held ones went out) keep their order.
        heldCommands.append({name, args});
        if (holdDepth == 0)
            releaseHeldCommands();
        return;
    }
    emit q->OnFSCommand(name, args);
}

void TFlashPlayerControl::Private::releaseHeldCommands()
{
    QTimer::singleShot(0, q, [this] {
        if (holdDepth > 0 || heldCommands.isEmpty())
            return;
        const auto next = heldCommands.takeFirst();
        QPointer<TFlashPlayerControl> alive(q);
        emit q->OnFSCommand(next.first, next.second);
        if (alive && !heldCommands.isEmpty())
            releaseHeldCommands();
    });
}

void TFlashPlayerControl::Private::trackMouseSource()
{
    QWidget *source = view ? view->focusProxy() : nullptr;
    if (source == mouseSource)
        return;
    if (mouseSource)
        mouseSource->removeEventFilter(q);
    mouseSource = source;
    if (mouseSource) {
        mouseSource->setMouseTracking(true);
        mouseSource->installEventFilter(q);
    }
}

bool TFlashPlayerControl::Private::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QPointer<TFlashPlayerControl> alive(q);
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

QVariant TFlashPlayerControl::Private::evaluate(const QString &script, bool *answered)
{
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> running(&loop);
    page->runJavaScript(script, [result, done, running](const QVariant &value) {
        *result = value;
        *done = true;
        if (running)
            running->quit();
    });
    QPointer<TFlashPlayerControl> alive(q);
    if (!*done) {
        QTimer::singleShot(MovieWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    *answered = alive && *done;
    return *result;
}

TFlashPlayerControl::TFlashPlayerControl(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(100, 100);
}

TFlashPlayerControl::~TFlashPlayerControl() = default;

void TFlashPlayerControl::registerUrlScheme()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    EngineProfile::registerScheme();
}

bool TFlashPlayerControl::hasEngine() const
{
    return d->hasEngine;
}

void TFlashPlayerControl::warmUp()
{
    d->startPage();
}

bool TFlashPlayerControl::isEngineReady() const
{
    return d->pageReady;
}

QString TFlashPlayerControl::engineVersion() const
{
    return d->engineVersion;
}

void TFlashPlayerControl::SetMovie(const QString &path)
{
    d->movie = path;
    if (!d->hasEngine)
        return;
    // The course's paths are Windows paths: "\" separates folders as "/" does.
    const QString local = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile file(local);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    d->loadMovie(data, QFileInfo(local).fileName());
}

QString TFlashPlayerControl::Movie() const
{
    return d->movie;
}

bool TFlashPlayerControl::LoadStreamIntoLayer(int layer, QIODevice &stream)
{
    if (layer != 0 || !d->hasEngine)
        return false;
    if (!stream.isSequential())
        stream.seek(0);
    return d->loadMovie(stream.readAll(), QStringLiteral("movie.swf"));
}

int TFlashPlayerControl::TotalFrames() const
{
    return d->hasEngine ? d->totalFrames : 0;
}

QString TFlashPlayerControl::GetVariable(const QString &name, bool *ok)
{
    if (ok)
        *ok = false;
    // While the movie waits for an external call's answer the page cannot
    // run anything: asking it would never return.
    if (!d->hasEngine || d->serial == 0 || d->inFlashCall)
        return QString();

    QPointer<TFlashPlayerControl> alive(this);
    ++d->holdDepth;
    const auto release = [this, alive] {
        if (!alive)
            return;
        if (--d->holdDepth == 0 && !d->heldCommands.isEmpty())
            d->releaseHeldCommands();
    };

    d->startPage();
    const int serial = d->serial;
    QElapsedTimer clock;
    clock.start();
    if (!d->waitFor([this] { return d->pageFailed || (d->pageReady && d->pending.isEmpty()); },
                    MovieWaitMs)
        || !alive || d->pageFailed) {
        release();
        return QString();
    }

    const QString script = QStringLiteral("velorixHost.getVariable(%1, %2)").arg(serial).arg(json(name));
    qint64 undefinedSince = -1;
    for (;;) {
        bool answered = false;
        const QVariantMap answer = d->evaluate(script, &answered).toMap();
        if (!alive)
            return QString();
        const QString state = answer.value(QStringLiteral("state")).toString();
        if (!answered || state == QLatin1String("none") || serial != d->serial)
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
        d->waitFor([] { return false; }, PollMs);
        if (!alive)
            return QString();
    }
    release();
    return QString();
}

void TFlashPlayerControl::SetReturnValue(const QString &xml)
{
    if (d->inFlashCall)
        d->returnValue = xml;
}

void TFlashPlayerControl::SetFlashVars(const QString &text)
{
    d->flashVars = text;
    if (d->hasEngine && d->serial != 0)
        d->deliverVariables(splitFlashVars(text));
}

QString TFlashPlayerControl::FlashVars() const
{
    return d->flashVars;
}

QList<QPair<QString, QString>> TFlashPlayerControl::splitFlashVars(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList pieces = text.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            pairs.append({piece, QString()});
        else if (eq > 0)
            pairs.append({piece.left(eq), piece.mid(eq + 1)});
    }
    return pairs;
}

void TFlashPlayerControl::SetMenu(bool on) { d->menu = on; }
bool TFlashPlayerControl::Menu() const { return d->menu; }
int TFlashPlayerControl::FrameNum() const { return d->frameNum; }
void TFlashPlayerControl::SetFrameNum(int frame) { d->frameNum = frame; }
bool TFlashPlayerControl::Playing() const { return d->playing; }

void TFlashPlayerControl::SetPlaying(bool playing)
{
    d->playing = playing;
    if (d->hasEngine && d->serial != 0) {
        const QString script = QStringLiteral("velorixHost.setPlaying(%1)")
                                   .arg(playing ? QLatin1String("true") : QLatin1String("false"));
        d->post([script] { return script; });
    }
}

int TFlashPlayerControl::Quality() const { return d->quality; }

void TFlashPlayerControl::SetQuality(int quality)
{
    d->quality = quality;
    if (quality >= 0 && quality < qualityNames().size())
        d->quality2 = qualityNames().at(quality);
}

QString TFlashPlayerControl::Quality2() const { return d->quality2; }

void TFlashPlayerControl::SetQuality2(const QString &quality)
{
    d->quality2 = quality;
    const int index = indexIgnoringCase(qualityNames(), quality);
    if (index >= 0)
        d->quality = index;
}

int TFlashPlayerControl::ScaleMode() const { return d->scaleMode; }

void TFlashPlayerControl::SetScaleMode(int mode)
{
    d->scaleMode = mode;
    if (mode >= 0 && mode < scaleNames().size())
        d->scale = scaleNames().at(mode);
}

QString TFlashPlayerControl::Scale() const { return d->scale; }

void TFlashPlayerControl::SetScale(const QString &scale)
{
    d->scale = scale;
    const int index = indexIgnoringCase(scaleNames(), scale);
    if (index >= 0)
        d->scaleMode = index;
}

int TFlashPlayerControl::AlignMode() const { return d->alignMode; }
void TFlashPlayerControl::SetAlignMode(int mode) { d->alignMode = mode; }
int TFlashPlayerControl::BackgroundColor() const { return d->backgroundColor; }
void TFlashPlayerControl::SetBackgroundColor(int color) { d->backgroundColor = color; }
bool TFlashPlayerControl::Loop() const { return d->loop; }
void TFlashPlayerControl::SetLoop(bool loop) { d->loop = loop; }
QString TFlashPlayerControl::WMode() const { return d->wmode; }
void TFlashPlayerControl::SetWMode(const QString &mode) { d->wmode = mode; }
bool TFlashPlayerControl::DeviceFont() const { return d->deviceFont; }
void TFlashPlayerControl::SetDeviceFont(bool on) { d->deviceFont = on; }
bool TFlashPlayerControl::EmbedMovie() const { return d->embedMovie; }
void TFlashPlayerControl::SetEmbedMovie(bool on) { d->embedMovie = on; }

QJsonObject TFlashPlayerControl::engineConfig() const
{
    QJsonObject config;

    static const QHash<QString, QString> qualities{
        {QStringLiteral("low"), QStringLiteral("low")},
        {QStringLiteral("autolow"), QStringLiteral("low")},
        {QStringLiteral("medium"), QStringLiteral("medium")},
        {QStringLiteral("high"), QStringLiteral("high")},
        {QStringLiteral("autohigh"), QStringLiteral("high")},
        {QStringLiteral("best"), QStringLiteral("best")}};
    config.insert(QStringLiteral("quality"),
                  qualities.value(d->quality2.toLower(), QStringLiteral("high")));

    static const QHash<QString, QString> scales{
        {QStringLiteral("showall"), QStringLiteral("showAll")},
        {QStringLiteral("noborder"), QStringLiteral("noBorder")},
        {QStringLiteral("exactfit"), QStringLiteral("exactFit")},
        {QStringLiteral("noscale"), QStringLiteral("noScale")}};
    config.insert(QStringLiteral("scale"), scales.value(d->scale.toLower(), QStringLiteral("showAll")));

    QString salign;
    if (d->alignMode & 4)
        salign += QLatin1Char('T');
    if (d->alignMode & 8)
        salign += QLatin1Char('B');
    if (d->alignMode & 1)
        salign += QLatin1Char('L');
    if (d->alignMode & 2)
        salign += QLatin1Char('R');
    config.insert(QStringLiteral("salign"), salign);

    static const QStringList wmodes{QStringLiteral("window"), QStringLiteral("opaque"),
                                    QStringLiteral("transparent"), QStringLiteral("direct"),
                                    QStringLiteral("gpu")};
    const QString wmode = d->wmode.toLower();
    config.insert(QStringLiteral("wmode"), wmodes.contains(wmode) ? wmode : QStringLiteral("window"));

    if (d->backgroundColor < 0) {
        config.insert(QStringLiteral("backgroundColor"), QJsonValue::Null);
    } else {
        config.insert(QStringLiteral("backgroundColor"),
                      QStringLiteral("#%1").arg(d->backgroundColor & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    config.insert(QStringLiteral("menu"), d->menu);
    return config;
}

void TFlashPlayerControl::OnMouseDown(const QMouseEvent &event)
{
    Q_UNUSED(event);
}

void TFlashPlayerControl::OnMouseMove(const QMouseEvent &event)
{
    Q_UNUSED(event);
}

void TFlashPlayerControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    d->startPage();
}

bool TFlashPlayerControl::eventFilter(QObject *watched, QEvent *event)
{
    if (!d) {
        // Being destroyed.
    } else if (watched == d->view.get()) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            QTimer::singleShot(0, this, [this] { d->trackMouseSource(); });
    } else if (watched == d->mouseSource) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPointF local = d->mouseSource->mapTo(this, mouse->position().toPoint());
            const QMouseEvent mapped(type, local, mouse->scenePosition(), mouse->globalPosition(),
                                     mouse->button(), mouse->buttons(), mouse->modifiers());
            if (type == QEvent::MouseMove)
                OnMouseMove(mapped);
            else if (mouse->button() == Qt::LeftButton)
                OnMouseDown(mapped);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velorix
