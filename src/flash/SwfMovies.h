#pragma once

#include "SwfInfo.h"

#include <QByteArray>
#include <QString>

/// Small AVM1 movies (SWF 8, 800 x 595 stage, 24 fps, white) that the host
/// and its tests need, written by SwfWriter. Each returns the whole movie
/// file; `compression` picks FWS (default), CWS or ZWS.
namespace SwfMovies {

/// Name of the load parameter that carries the real movie's URL to the
/// wrapper movie.
inline QString defaultUrlParameter() { return QStringLiteral("movieUrl"); }

/// One frame whose action is fscommand(command, argument), then stop.
QByteArray fsCommandMovie(const QString &command, const QString &argument,
                          SwfCompression compression = SwfCompression::None);

/// Two frames playing in a loop. Whenever the `_level0` variable `variable`
/// holds a value other than the one last echoed (strict comparison, so the
/// first value set is always echoed, even an empty text), frame 1 sends
/// fscommand(command, value). Set the variable from the host through
/// FlashVars (the wrapper's SetVariable callback) and the value comes back.
QByteArray echoMovie(const QString &variable = QStringLiteral("reply"),
                     const QString &command = QStringLiteral("echo"),
                     SwfCompression compression = SwfCompression::None);

/// One frame that calls flash.external.ExternalInterface.call(function,
/// argument) and sends what the call returned by fscommand(resultCommand,
/// result), then stops. A call nobody answers returns null, sent as "null".
QByteArray externalCallMovie(const QString &function, const QString &argument,
                             const QString &resultCommand = QStringLiteral("callResult"),
                             SwfCompression compression = SwfCompression::None);

/// The host's wrapper movie. Its one frame
///  - registers two ExternalInterface callbacks:
///    "SetVariable"(name, value) sets `_level0[name] = value` (returns nothing);
///    "GetVariable"(name) returns the value of `_level0[name]` as it is
///    (undefined for a variable that does not exist);
///  - then, when the load parameter `urlParameter` is a non-empty text,
///    runs loadMovieNum(url, 0): the real movie replaces the wrapper at
///    level 0 while the callbacks, which address `_level0` by name, stay
///    registered and reach the new movie;
///  - stops.
/// Load it with `urlParameter=<movie URL>` among the load parameters.
QByteArray wrapperMovie(const QString &urlParameter = defaultUrlParameter(),
                        SwfCompression compression = SwfCompression::None);

} // namespace SwfMovies
