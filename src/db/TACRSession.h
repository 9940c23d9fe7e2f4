#pragma once

#include <QString>

namespace velorix::db {

/// The engine session a data module's components work in. The engine keeps no
/// state per session beyond its name; each data module gets its own.
class TACRSession
{
public:
    TACRSession();

    bool Active = true;
    bool AutoSessionName = true;
    QString SessionName;
};

} // namespace velorix::db
