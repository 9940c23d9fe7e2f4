/*
 * Keeps one engine page on its own URL and turns the page's browser hooks into the player's
 * channels. Navigations and new-window requests either raise printRequested for print addresses or
 * go to openOutside, which passes only http, https and mailto links to the link opener. An
 * external call arrives as a run of marked prompts: "part:" pieces build the request, "end:"
 * completes it and runs the call handler, and the answer goes back in pieces, the rest fetched by
 * "more:" prompts. Alerts, confirms and console output are only logged.
 */
#include "EnginePage.h"

#include "EngineProfile.h"
#include "PrintRequests.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include <utility>

Q_LOGGING_CATEGORY(lcEnginePage, "velorix.flash.page", QtInfoMsg)

namespace velorix {

// The page lives in the shared engine profile, so that profile's scheme handler and request
// interceptor govern everything it loads.
EnginePage::EnginePage(QObject *parent)
    : QWebEnginePage(EngineProfile::profile(), parent)
    , m_linkOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Window requests must reach newWindowRequested, which sends them outside.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);

    // Windows the movie asks for never open; their links go outside.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                // The request is not opened in any page: a print address becomes printRequested,
                // anything else is offered to openOutside.
                if (!takePrintRequest(request.requestedUrl()))
                    openOutside(request.requestedUrl());
            });
}

QString EnginePage::callMarker()
{
    // javaScriptPrompt leaves every prompt whose text lacks this prefix unanswered.
    return QStringLiteral("velorix-flash-call:");
}

bool EnginePage::isPrintRequest(const QUrl &url, bool *asBitmap)
{
    return PrintRequests::isPrintAddress(url.toEncoded(), asBitmap);
}

bool EnginePage::takePrintRequest(const QUrl &url)
{
    bool asBitmap = false;
    if (!isPrintRequest(url, &asBitmap))
        return false;
    qCDebug(lcEnginePage) << "print request:" << url.toString();
    emit printRequested(asBitmap);
    return true;
}

bool EnginePage::openOutside(const QUrl &url)
{
    static const QStringList webSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto")};
    // The scheme is compared in lower case, so "HTTP:" passes; invalid URLs and every other
    // scheme, file: among them, are logged and refused.
    if (!url.isValid() || !webSchemes.contains(url.scheme().toLower())) {
        qCDebug(lcEnginePage) << "link not opened:" << url.toString();
        return false;
    }
    // The engine leaves a "?" behind when the movie sent no variables.
    QUrl link = url;
    if (link.hasQuery() && link.query().isEmpty())
        link.setQuery(QString());
    // Without a link opener the link is still counted as handled and true is returned.
    if (m_linkOpener)
        m_linkOpener(link);
    return true;
}

bool EnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    // Query and fragment are dropped so the engine page with "?…" or "#…" still counts as itself;
    // only the main frame may load it.
    QUrl withoutQuery = url;
    withoutQuery.setQuery(QString());
    withoutQuery.setFragment(QString());
    if (isMainFrame && withoutQuery == EngineProfile::pageUrl())
        return true;
    if (!takePrintRequest(url))
        openOutside(url);
    // Every other navigation is refused, whether it was a print request, an outside link or
    // neither.
    return false;
}

QString EnginePage::nextAnswerPiece()
{
    // Stays below the 10240-character cut of a prompt's text. A 20000-character answer goes out as
    // "+" with 8000, "+" with 8000, then "=" with 4000: the first piece answers "end:", the others
    // answer "more:".
    constexpr int Piece = 8000;
    if (m_answer.size() <= Piece)
        return QLatin1Char('=') + std::exchange(m_answer, QString());
    int end = Piece;
    // When the cut would split a surrogate pair, the high half moves to the next piece, so this
    // piece holds 7999 characters.
    if (m_answer.at(end - 1).isHighSurrogate())
        --end;
    const QString piece = m_answer.left(end);
    m_answer.remove(0, end);
    return QLatin1Char('+') + piece;
}

bool EnginePage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                  const QString &defaultValue, QString *result)
{
    Q_UNUSED(defaultValue);
    // Returning false leaves the prompt unanswered, as for any prompt from outside the engine
    // scheme and host.
    if (!EngineProfile::isAllowed(securityOrigin) || !msg.startsWith(callMarker()))
        return false;
    const QStringView body = QStringView(msg).mid(callMarker().size());
    if (body.startsWith(QLatin1String("part:"))) {
        // The piece is appended and answered with an empty string; the request is only handled
        // once "end:" arrives.
        m_request += body.mid(5);
        result->clear();
        return true;
    }
    if (body.startsWith(QLatin1String("end:"))) {
        const QString request = std::exchange(m_request, QString()) + body.mid(4).toString();
        // If the handler's work destroys this page, the QPointer turns null and the method returns
        // without touching any member.
        QPointer<EnginePage> alive(this);
        const QString answer = m_callHandler ? m_callHandler(request) : QString();
        if (!alive)
            return false;
        // A new answer replaces whatever was left of the previous one, and its first piece is
        // returned at once.
        m_answer = answer;
        *result = nextAnswerPiece();
        return true;
    }
    if (body.startsWith(QLatin1String("more:"))) {
        *result = nextAnswerPiece();
        return true;
    }
    // A marked prompt of an unknown kind stays unanswered.
    return false;
}

void EnginePage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    qCDebug(lcEnginePage) << "alert suppressed:" << msg;
}

bool EnginePage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    qCDebug(lcEnginePage) << "confirm suppressed:" << msg;
    // The dialog never shows and the movie always gets "no".
    return false;
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceID)
{
    // The engine reports a lot (renderer fallbacks among it); on demand only.
    Q_UNUSED(level);
    qCDebug(lcEnginePage).noquote() << sourceID << lineNumber << message;
}

} // namespace velorix
