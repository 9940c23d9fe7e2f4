#pragma once

#include "FolderHandle.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velorix {

/// Replaces the file `name` in an open folder whole: the bytes go to a fresh
/// temporary beside it, which is renamed over the file on commit(), so a
/// crash or a failed write leaves the old file or the new one, never a part.
/// The temporary is created without following links and gets the asked
/// permissions before anything is written, whatever the umask; it keeps the
/// folder's group.
///
/// A folder, a link or a read-only file (its owner may not write it) at the
/// name is not replaced: open() fails. Every failure sets errorString().
class SafeFile
{
public:
    /// `folder` must stay open until commit() or cancel().
    SafeFile(const FolderHandle &folder, const QString &name, QFile::Permissions permissions);
    ~SafeFile();

    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    /// Checks the target and creates the temporary. Returns false and sets
    /// errorString() when either fails.
    bool open();
    /// Appends `size` bytes. Returns false and sets errorString() on a
    /// failed write; the file is then cancelled.
    bool write(const char *data, qsizetype size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    /// Flushes the temporary to disk and renames it into place. Returns
    /// false and sets errorString() when that failed; the old file stays.
    bool commit();
    /// Drops the temporary; the old file stays as it was.
    void cancel();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);

    const FolderHandle &m_folder;
    QString m_name;
    QFile::Permissions m_permissions;
    QString m_tempName;
    int m_fd = -1;
    QString m_error;
};

/// Writes `bytes` as the file `path` through SafeFile, in its folder as that
/// is found (links followed up to it). Returns false and sets `error` when
/// nothing was written.
bool saveFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions,
              QString *error = nullptr);

} // namespace velorix
