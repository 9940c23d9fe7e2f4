#pragma once

#include "StoreConfig.h"

#include <QString>
#include <QStringList>

namespace velorix {

/// What importing one database file into a server did.
struct ImportReport
{
    /// The file was imported before (at `importedAt`); nothing was added.
    bool alreadyImported = false;
    QString importedAt;
    int usersAdded = 0;
    int usersMerged = 0;
    int resultsAdded = 0;
    int resultsMerged = 0;
    /// Result rows of ids that have no user in the file.
    int resultsSkipped = 0;
    /// "surname name class (id on the server)" of each merged pupil.
    QStringList merged;
};

/// Copies the users and results of the database file `file` into the server
/// `server`, in one transaction. A pupil already on the server (same surname,
/// name and class letter, the identity registration refuses twice) is merged:
/// attempts added, best the higher, average weighted by attempts, last and
/// its text from the file. The file's fingerprint is stored with the counts,
/// so the same file imported again adds nothing. Raises db::EngineError when
/// the file fails the start-up check or the server refuses; then nothing is
/// written.
ImportReport importDatabaseFile(const StoreConfig &file, const StoreConfig &server);

} // namespace velorix
