#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class TMediaObjects;

namespace velorix {

struct Command;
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

/// `path` with "\" turned into "/": the course writes Windows paths.
QString localPath(const QString &path);

/// True when `name`, a name the movie sent and that is taken inside a folder,
/// could lead out of it: empty, absolute (a leading separator or a drive), or
/// with a ".." level. With `bareOnly`, where only a name inside the folder
/// itself makes sense, also any separator and the names "." and "..".
bool leavesFolder(const QString &name, bool bareOnly);

/// `AppDir` + "folders/": the root of all personal folders.
QString personalRoot(const QString &appDir);

/// The personal folder for the folder name `folderName` (the root itself for
/// an empty name). Empty when the name would lead out of the root, so that
/// nothing is read or written for it.
QString personalFolder(const QString &appDir, const QString &folderName);

/// Creates the personal folder when it is missing, level by level as
/// CreateUserFolder does (the root is never created). Returns true when the
/// folder exists afterwards.
bool ensurePersonalFolder(const QString &appDir, const QString &folderName);

/// Writes `text` followed by CR LF as the file `fileName` (a bare name) in the
/// existing folder `folder`, replacing it whole: a failed write leaves any
/// earlier file as it was. A read-only file (its owner may not write it) or a
/// folder of that name is not replaced. Returns false when nothing was written.
bool writeReportFile(const QString &folder, const QString &fileName, const QString &text);

} // namespace commands
} // namespace velorix
