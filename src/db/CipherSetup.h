#pragma once

#include <QList>

struct sqlite3;

namespace velorix::db {

/// One parameter of the SQLCipher scheme and the value a connection needs.
struct CipherParameter
{
    const char *name;
    int value;
};

/// The scheme every database file is written in: SQLCipher 4 pages.
QList<CipherParameter> fileCipherParameters();

/// Selects the registered cipher `cipher` for the connection `db` and sets
/// `parameters` of the SQLCipher scheme, each checked: a step the library
/// refuses raises EngineError naming it, so that it does not surface later as
/// a wrong password.
void configureCipher(sqlite3 *db, int cipher, const QList<CipherParameter> &parameters);

} // namespace velorix::db
