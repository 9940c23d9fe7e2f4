#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <FolderHandle.h>

namespace velorix {

struct Command;
class TMediaObjects;
class ReplySink;
class TDBTransaction;

/// Helpers the course shell's commands share.
namespace commands {

/// The command's database transaction; null while the database is not
/// available or could not be opened for this command.
TDBTransaction *transactionOf(const Command &command);

/// The command's own media catalogue.
const TMediaObjects &mediaOf(const Command &command);

/// The string cipher's key for the remembered login.
QString cipherKeyOf(const Command &command);

/// The fields of `text` split at `separator` as the course counts them:
/// empty inner fields kept, an empty last one dropped.
QStringList fields(const QString &text, QChar separator);

/// Hands `reply` to the movie in the form the command channel carries it:
/// every character without a code page 1251 form becomes "?".
void sendReply(ReplySink &replies, const QString &reply);

/// `AppDir` + "folders/": the root of all personal folders.
QString personalRoot(const QString &appDir);

/// The personal folder for the folder name `folderName` (the root itself for
/// an empty name). Empty when the name would lead out of the root
/// (path::staysInside()), so that nothing is read or written for it.
QString personalFolder(const QString &appDir, const QString &folderName);

/// The personal folder opened for reading and writing in it, level by level
/// from the root and never through a link (OpenUserFolder()). A closed
/// handle when it is missing, its name would lead out of the root, or a
/// level of it is a link, wherever that leads.
FolderHandle openPersonalFolder(const QString &appDir, const QString &folderName);

/// Creates the personal folder when it is missing, level by level as
/// CreateUserFolder does (the root is never created). Returns true when the
/// folder exists afterwards and openPersonalFolder() opens it.
bool ensurePersonalFolder(const QString &appDir, const QString &folderName);

/// Writes `text` followed by CR LF as the file `fileName` (a bare name) in the
/// personal folder `folderName`, replacing it whole and with
/// SharedFilePermissions: a failed write leaves any earlier file as it was.
/// A read-only file (its owner may not write it), a link or a folder of that
/// name is not replaced, and nothing is written when the personal folder is
/// missing or does not really lie inside the root. Returns false when
/// nothing was written.
bool writeReportFile(const QString &appDir, const QString &folderName, const QString &fileName,
                     const QString &text);

} // namespace commands
} // namespace velorix
