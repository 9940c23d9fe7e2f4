#pragma once

#include "ViewerServices.h"

class QWidget;

namespace velorix {

class TPlayerSet;

/// Registers the viewers built so far with `players`: the Flash document
/// viewer and the figure viewer. Their windows belong to `owner`, which
/// must outlive the set's use of them.
void registerViewers(TPlayerSet &players, QWidget &owner, const ViewerServices &services);

} // namespace velorix
