#pragma once

#include <QWebEnginePage>

#include <functional>

namespace velorix {

/// The page that holds one engine player. It stays on the engine page: every
/// navigation elsewhere is refused, and a web link the movie opens (http,
/// https, mailto) goes to the system's browser instead. JavaScript dialogs
/// never show; the prompts that carry a movie's external call (in pieces, as
/// a prompt's text is cut at 10240 characters) are answered by the call
/// handler, synchronously, while the movie waits. A navigation to a "print:"
/// or "printasbitmap:" address is the movie asking to be printed: it is
/// refused and raises printRequested().
class EnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    /// Answers one external call: gets the request's XML text, returns the
    /// answer's XML text (empty when nobody answered).
    using CallHandler = std::function<QString(const QString &request)>;
    /// Opens a link outside the page; QDesktopServices::openUrl by default.
    using LinkOpener = std::function<void(const QUrl &url)>;

    explicit EnginePage(QObject *parent = nullptr);

    void setCallHandler(CallHandler handler) { m_callHandler = std::move(handler); }
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    /// Hands `url` to the link opener when it is a web or mail link.
    /// Returns true when it did.
    bool openOutside(const QUrl &url);

    /// The prefix that marks a prompt as an external call.
    static QString callMarker();

    /// True when `url` is a movie's print request; *asBitmap tells which kind.
    static bool isPrintRequest(const QUrl &url, bool *asBitmap = nullptr);

signals:
    /// Raised while Chromium asks about the navigation: never act on it in
    /// the same call stack (the engine's owner queues it).
    void printRequested(bool asBitmap);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    QString nextAnswerPiece();
    /// Raises printRequested() and returns true for a print request.
    bool takePrintRequest(const QUrl &url);

    CallHandler m_callHandler;
    QString m_request;   // pieces of the call being received
    QString m_answer;    // what is left of the answer being sent
    LinkOpener m_linkOpener;
};

} // namespace velorix
