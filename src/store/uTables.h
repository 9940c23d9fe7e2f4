#pragma once

#include "StoreConfig.h"

#include <TACRDatabase.h>
#include <TACRQuery.h>
#include <TACRSession.h>
#include <TACRTable.h>

namespace velorix {

/// The data module: the engine components of one connection to the user
/// database. Construction opens the database and raises db::EngineError when
/// it cannot; destruction closes it.
class TDM
{
public:
    explicit TDM(const StoreConfig &config);
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    db::TACRSession Session;
    db::TACRDatabase Database;
    db::TACRTable Table;
    db::TACRQuery Query;
};

/// Creates a new database file with the tables `users` and `results`.
/// Raises db::EngineError when the file exists or cannot be written.
void CreateUserDatabase(const StoreConfig &config);

/// Creates the tables `users` and `results` on the server `config` names,
/// with the keys that keep many hosts' registrations and attempts sound,
/// and the table of imported database files. Raises db::EngineError when a
/// table exists already or the server refuses.
void CreateServerTables(const StoreConfig &config);

} // namespace velorix
