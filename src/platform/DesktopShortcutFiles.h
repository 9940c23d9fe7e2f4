#pragma once

#include "DesktopShortcuts.h"

#include <QByteArray>
#include <functional>

namespace velorix {

/// Desktop shortcuts as freedesktop link files: "Велорикс <name>.desktop" of
/// Type=Link in the desktop folder, whose URL is the personal folder's file://
/// URL. With no desktop folder (empty, or not an existing folder) nothing is
/// written or removed; the folder is never created.
class DesktopShortcutFiles : public DesktopShortcuts
{
public:
    /// `desktopFolder` names the desktop folder; it is asked on every call.
    explicit DesktopShortcutFiles(std::function<QString()> desktopFolder = &systemDesktopFolder);

    /// writeShortcut(); a failure is only logged, as the registration goes on.
    void CreateDesktopShortcut(const QString &target) override;
    void DeleteDesktopShortcut(const QString &namePart) override;

    /// Writes the link to the folder `target`, replacing one of the same
    /// name whole, readable, writable and executable by its owner only.
    /// Returns false and sets `error` when there is no desktop folder, the
    /// name is no file name, or the file could not be written.
    bool writeShortcut(const QString &target, QString *error = nullptr) const;

    /// The user's desktop folder as the desktop environment names it.
    static QString systemDesktopFolder();

    /// The link file's name for a folder whose last level is `lastLevel`:
    /// "Велорикс " + `lastLevel` up to its last "." (all of it when it has
    /// none) + ".desktop".
    static QString linkFileName(const QString &lastLevel);

    /// The link file's content for the folder `target` (an absolute path).
    static QByteArray linkFileContent(const QString &target);

private:
    QString usableDesktopFolder() const;

    std::function<QString()> m_desktopFolder;
};

} // namespace velorix
