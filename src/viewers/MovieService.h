#pragma once

#include <functional>

class QImage;

namespace velorix {

class TFlashPlayerControl;

/// What the Flash viewers do alike for their movie: every external call is
/// answered "<string>true</string>", and a print the movie asks for hands
/// `print` the player's current picture (the engine prints nothing itself).
/// Both last as long as `player`.
void serveMovie(TFlashPlayerControl &player, std::function<void(const QImage &picture)> print);

} // namespace velorix
