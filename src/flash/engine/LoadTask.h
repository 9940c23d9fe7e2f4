#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace velorix {

/// A movie as the engine page reaches it: its published address and bytes.
struct PageMovie
{
    QUrl url;
    QByteArray data;
};

/// What one load asks of the engine page.
struct LoadRequest
{
    /// The movie's number; the page answers only calls that name it.
    int serial = 0;
    /// The engine settings (EngineSettings::config()).
    QJsonObject config;
    PageMovie movie;
    /// True for an AVM1 movie, which plays behind the host's wrapper movie.
    bool avm1 = false;
    /// The wrapper; read only for an AVM1 movie.
    PageMovie wrapper;
    /// The load parameters (FlashVars pairs), in order.
    QList<QPair<QString, QString>> parameters;
};

/// Movies up to this size travel with the load command, so the page need not
/// fetch them from the GUI thread while it is busy (first activation draws
/// the maximised window). Larger ones cost more as script text than they save.
inline constexpr qsizetype HandedMovieLimit = 2 * 1024 * 1024;

/// Load parameter of the wrapper movie that names the real movie; unlikely
/// to clash with a movie's own variables, since the host watches it vanish.
QString wrapperUrlParameter();

/// The load task the page's velorixHost.load() takes: "serial", "config",
/// "files" (address → base64 of each movie handed along), "url" and
/// "parameters"; for an AVM1 movie also "urlParameter". An AVM1 movie's
/// task loads the wrapper, whose one parameter is the real movie's address
/// with the load parameters in its query; an AVM2 movie's task loads the
/// movie itself with the parameters as they are (a repeated name keeps its
/// last value).
QJsonObject loadTask(const LoadRequest &request);

} // namespace velorix
