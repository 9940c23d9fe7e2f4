/*
 * Checks a store before use. For a file store it first checks that the file exists, can be opened
 * for reading and starts with the expected four-byte signature. Then, for file and server alike,
 * it opens the store through TDBInt and asks the engine to require each named table. Every failure
 * returns false through one helper that also fills the optional reason.
 */
#include "uChecker.h"

#include "uDBInterface.h"

#include <Acs2File.h>
#include <FolderHandle.h>

#include <QFile>

namespace velorix {

bool TChecker::CheckDatabase(const StoreConfig &config, const QStringList &tables,
                             QString *reason) const
{
    // Sets the reason only when the caller asked for one, then yields false so each check can
    // return it directly.
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!config.onServer()) {
        if (!QFile::exists(config.databasePath))
            return fail(QStringLiteral("The database file %1 does not exist.").arg(config.databasePath));
        // A pipe or device in the file's place is refused, never waited on.
        QFile file;
        QString why;
        if (!openFileForReading(file, config.databasePath, nullptr, &why))
            return fail(QStringLiteral("The database file cannot be read: %1.").arg(why));
        const QByteArray signature = file.read(4);
        file.close();
        if (!db::hasAcs2Signature(signature))
            return fail(QStringLiteral("The file %1 is not a user database (no signature).").arg(config.databasePath));
    }

    try {
        // The store object lives only inside this block, so it is destroyed before the function
        // returns, whether the check passes or an exception leaves the block.
        TDBInt store(config);
        for (const QString &name : tables) {
            // The users and results tables are checked against the store's column lists; any other
            // name is passed with an empty list.
            const QStringList columns = name == QLatin1String("users")     ? userColumns()
                                        : name == QLatin1String("results") ? resultColumns()
                                                                           : QStringList();
            store.engine().requireTable(name, columns);
        }
    } catch (const std::exception &error) {
        // Server errors are prefixed with the server's location, so the reason names which server
        // failed.
        if (config.onServer())
            return fail(QStringLiteral("The database server %1: %2")
                            .arg(config.location(), QString::fromStdString(error.what())));
        return fail(QString::fromStdString(error.what()));
    }
    // A reason left from an earlier call is cleared on success.
    if (reason)
        reason->clear();
    return true;
}

} // namespace velorix
