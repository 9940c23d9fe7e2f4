/*
 * Builds the one browser profile the engine pages share and serves everything they load from the
 * private scheme. SchemeHandler answers GET requests on the engine host from program resources,
 * the engine's code and an in-memory table of published movies; Interceptor blocks any request
 * whose URL is not on that scheme and host. publishMovie stores a movie's bytes under a fresh
 * "/movie/<serial>/<name>" path and withdrawMovie drops it, so the movie can be fetched only
 * between the two calls. registerScheme has to run before the application object exists, profile()
 * after it.
 */
#include "EngineProfile.h"

#include <Path.h>

#include "EngineCode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

Q_LOGGING_CATEGORY(lcEngineProfile, "velorix.flash.profile", QtInfoMsg)

namespace velorix {
namespace {

const char Scheme[] = "velorix-flash";
const char Host[] = "engine";

// Read each time shim.js is served, so only pages loaded after a change see the new value.
bool &softwareRendering()
{
    static bool on = false;
    return on;
}

// Movie bytes keyed by URL path, e.g. "/movie/3/game.swf", shared by every page of the process.
QHash<QString, QByteArray> &movies()
{
    static QHash<QString, QByteArray> published;
    return published;
}

// Chosen from the name's suffix alone; any other suffix, a movie name without ".swf" included,
// gets application/octet-stream.
QByteArray mimeTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".swf")))
        return "application/x-shockwave-flash";
    return "application/octet-stream";
}

bool readResource(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return true;
}

// Answers the private scheme: /page.html, /shim.js, /still.js, /host.js and
// /qwebchannel.js from the program's resources, /ruffle/<file> from the
// engine's code, /movie/<serial>/<name> from the published movies.
class SchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        QByteArray data;
        // The last segment picks the content type, e.g. "/ruffle/core.wasm" gives "core.wasm",
        // served as application/wasm.
        QString name = path.section(QLatin1Char('/'), -1);
        bool found = false;
        // Any other host or method fails as not found, like an unknown path.
        if (url.host() != QLatin1String(Host) || job->requestMethod() != "GET") {
            found = false;
        } else if (path == QLatin1String("/page.html") || path == QLatin1String("/shim.js")
                   || path == QLatin1String("/still.js") || path == QLatin1String("/host.js")) {
            // The request path is appended to the resource prefix, e.g. "/page.html" is read from
            // ":/velorix/flash-page/page.html".
            found = readResource(QStringLiteral(":/velorix/flash-page") + path, &data);
            // Without the GPU the engine would try its WebGL renderers first
            // and fall back to the canvas only after they failed: measured
            // here, that took about 0.4 s of every cold engine page.
            if (found && softwareRendering() && path == QLatin1String("/shim.js"))
                data += "\nwindow.RufflePlayer.config.preferredRenderer = 'canvas';\n";
        } else if (path == QLatin1String("/qwebchannel.js")) {
            found = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"), &data);
        } else if (path.startsWith(QLatin1String("/ruffle/"))) {
            // Drops the 8 characters of "/ruffle/" and asks the engine's code for the rest of the
            // path.
            found = FlashEngineCode::readFile(path.mid(8), &data);
        } else if (path.startsWith(QLatin1String("/movie/"))) {
            // Matched on the whole path, so only a path exactly as publishMovie built it is found;
            // a withdrawn movie fails as not found.
            const auto it = movies().constFind(path);
            found = it != movies().constEnd();
            if (found)
                data = it.value();
        }
        if (!found) {
            qCDebug(lcEngineProfile) << "not served:" << url.toString();
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Parented to the job, so the buffer is deleted together with it.
        auto *buffer = new QBuffer(job);
        buffer->setData(data);
        job->reply(mimeTypeOf(name), buffer);
    }
};

// Every request that leaves the private scheme is refused: a movie can
// neither fetch from the network nor read local files through the page.
class Interceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // Blocked requests are logged at debug level only.
        if (!EngineProfile::isAllowed(info.requestUrl())) {
            qCDebug(lcEngineProfile) << "refused:" << info.requestUrl().toString();
            info.block(true);
        }
    }
};

} // namespace

QString EngineProfile::schemeName()
{
    return QString::fromLatin1(Scheme);
}

void EngineProfile::registerScheme()
{
    // Later calls return at once, so the scheme is registered no more than once per process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(Scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile *EngineProfile::profile()
{
    static QWebEngineProfile *shared = nullptr;
    // Created on the first call with the application as parent, so the application object must
    // exist by then and the profile is destroyed with it.
    if (!shared) {
        // Off the record: no cache, cookies or storage on disk. The profile
        // lives as long as the application, after every page of it.
        shared = new QWebEngineProfile(QCoreApplication::instance());
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        shared->setSpellCheckEnabled(false);
        // Handler and interceptor are parented to the profile and live exactly as long as it does.
        shared->installUrlSchemeHandler(Scheme, new SchemeHandler(shared));
        shared->setUrlRequestInterceptor(new Interceptor(shared));
    }
    return shared;
}

QUrl EngineProfile::pageUrl()
{
    return QUrl(QStringLiteral("%1://%2/page.html").arg(QLatin1String(Scheme), QLatin1String(Host)));
}

QUrl EngineProfile::publishMovie(const QByteArray &data, const QString &fileName)
{
    // Never reset and shared by all pages, so each publish gets a new path even for the same name:
    // two loads of "a.swf" give "/movie/1/a.swf" and "/movie/2/a.swf".
    static quint64 serial = 0;
    // Only the last segment of the local path is kept; an empty result becomes "movie.swf".
    QString name = path::localPath(fileName).section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        name = QStringLiteral("movie.swf");
    QUrl url;
    url.setScheme(QString::fromLatin1(Scheme));
    url.setHost(QString::fromLatin1(Host));
    url.setPath(QStringLiteral("/movie/%1/%2").arg(++serial).arg(name));
    movies().insert(url.path(), data);
    return url;
}

void EngineProfile::withdrawMovie(const QUrl &url)
{
    // Keyed by path alone, so scheme and host of `url` play no part.
    movies().remove(url.path());
}

void EngineProfile::setSoftwareRendering(bool on)
{
    softwareRendering() = on;
}

bool EngineProfile::isAllowed(const QUrl &url)
{
    // An exact, case-sensitive match of scheme and host; port, path and query are not checked.
    return url.scheme() == QLatin1String(Scheme) && url.host() == QLatin1String(Host);
}

} // namespace velorix
