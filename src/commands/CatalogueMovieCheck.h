#pragma once

#include "StartupChecks.h"

#include <uMediaTypes.h>

namespace velorix {

/// Start-up's course shell test through the media catalogue, which it owns.
class CatalogueMovieCheck : public MovieCheck
{
public:
    bool CheckMovie(const QString &path) override { return m_catalogue.CheckMovie(path); }

private:
    TMediaObjects m_catalogue;
};

} // namespace velorix
