#pragma once

#include "StoreConfig.h"

#include <QString>
#include <QStringList>

namespace velorix {

/// The start-up check of the user database: the file exists, carries the
/// signature, opens with the password and holds every named table; or the
/// server answers within its time bound and holds every named table with the
/// store's columns.
class TChecker
{
public:
    /// True when the database passes. On false, `reason` (when given) says why.
    /// No connection stays open either way.
    bool CheckDatabase(const StoreConfig &config, const QStringList &tables,
                       QString *reason = nullptr) const;
};

} // namespace velorix
