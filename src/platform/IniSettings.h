#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace velorix {

/// The settings file: an INI file of [sections] and key=value lines, UTF-8.
/// Section and key names compare without case; values are read with the
/// blanks around them removed, and a value wrapped in a pair of matching
/// quotes loses them. Saving keeps every other line of the file as it was
/// (other keys, comments, the spelling of names) and replaces the file in one
/// step, so a crash while saving leaves the old file or the new one, never a
/// part; the file is readable and writable by its owner only.
class IniSettings : public Settings
{
public:
    /// Settings of the file at `path`; nothing is read until load().
    explicit IniSettings(const QString &path);
    ~IniSettings() override;

    QString path() const;

    /// Reads the file, dropping what was held. A missing file reads as empty
    /// and succeeds. Returns false and sets errorString() when the file
    /// exists but cannot be read; the settings are then empty.
    bool load();

    QString value(const QString &section, const QString &key,
                  const QString &defaultValue = QString()) const override;
    bool contains(const QString &section, const QString &key) const;

    /// Sets `key` in `section`, adding either when absent (at the end of the
    /// section, or a new section at the end of the file). Returns false and
    /// changes nothing when a name or the value holds a line break, a name is
    /// empty or starts or ends with a blank, a key holds "=" or starts with
    /// "[", ";" or "#", or a section name holds "]": such text cannot be read
    /// back as written.
    bool setValue(const QString &section, const QString &key, const QString &value);

    /// Deletes `key` from `section`; nothing happens when it is absent.
    void remove(const QString &section, const QString &key);

    /// Writes the settings to path(), creating its folder when missing.
    /// Returns false and sets errorString() when that failed; the file on
    /// disk is then as it was before.
    bool save();

    QString errorString() const;

    /// Where the settings file lies: `executablePath` with its extension
    /// replaced by ".ini" (appended when it has none) when the executable's
    /// folder is writable; otherwise "velorix.ini" in `fallbackFolder`.
    static QString locate(const QString &executablePath, const QString &fallbackFolder);

    /// locate() for this process: its executable and the application's
    /// configuration folder. Needs a QCoreApplication.
    static QString defaultPath();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velorix
