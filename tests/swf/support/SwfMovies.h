#pragma once

#include "HostMovies.h"
#include "SwfInfo.h"

#include <QByteArray>
#include <QString>

namespace velorix {

/// Small AVM1 movies for tests and benchmarks, made as the host's own are
/// (HostMovies). Each returns the whole movie file; `compression` picks FWS
/// (default), CWS or ZWS.
namespace SwfMovies {

using HostMovies::defaultUrlParameter;
using HostMovies::wrapperMovie;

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

/// How a print request movie asks: a GetURL action with constant address and
/// target, or GetURL2 with both taken from the stack, the target as a window
/// or level, or (LoadTarget) as a clip.
enum class RequestAction { GetUrl, GetUrl2, GetUrl2Clip };

/// Three frames: the first sets `kept` to "intact" and `ticks` to 0; the
/// second adds 1 to `ticks` and, when it reaches 3, makes the request
/// (address `url`, target `target`) and sends fscommand("requested", "");
/// the third goes back to the second.
QByteArray requestMovie(const QString &url, const QString &target, RequestAction action);

} // namespace SwfMovies

} // namespace velorix
