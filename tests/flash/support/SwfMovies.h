#pragma once

#include "HostMovies.h"
#include "SwfInfo.h"

#include <QByteArray>
#include <QString>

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

} // namespace SwfMovies
