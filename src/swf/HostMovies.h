#pragma once

#include "SwfInfo.h"
#include "SwfWriter.h"

#include <QByteArray>
#include <QString>

namespace velorix {

class Avm1Builder;

/// The host's own AVM1 movies (SWF 8, 800 x 595 stage, 24 fps, white),
/// written by SwfWriter, and the pieces they are made of.
namespace HostMovies {

/// Name of the load parameter that carries the real movie's URL to the
/// wrapper movie.
inline QString defaultUrlParameter() { return QStringLiteral("movieUrl"); }

/// A writer with the stage, rate and colour of the host's movies.
SwfWriter movieWriter();

/// Leaves flash.external.ExternalInterface on the stack.
void pushExternalInterface(Avm1Builder &a);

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
/// `compression` picks FWS (default), CWS or ZWS.
QByteArray wrapperMovie(const QString &urlParameter = defaultUrlParameter(),
                        SwfCompression compression = SwfCompression::None);

} // namespace HostMovies

} // namespace velorix
