#pragma once

#include "PlayerSet.h"

namespace velorix {

/// The player set of a program without viewer windows: every object is of a
/// type it has no viewer for, so the course shows "no such media type".
class NoViewerPlayerSet : public PlayerSet
{
public:
    int Open(const QString &, const QString &, const QString &, const QString &) override
    {
        return NoViewer;
    }
};

} // namespace velorix
