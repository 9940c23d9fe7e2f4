/*
 * Holds an INI file as a list of parsed lines, so lines left untouched are written back as their
 * text was read. load splits the file into Line records through parseLine; value, contains,
 * setValue and remove work on that list through Private::find and insertionPoint; save joins each
 * line's text with "\n" and hands it to saveFile. Edited or added entries are re-parsed from their
 * new text, so a line's text, name and value stay in step. Nothing touches the disk between load
 * and save.
 */
#include "IniSettings.h"

#include <FolderHandle.h>
#include <SafeFile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace velorix {

namespace {

enum class LineKind { Other, Section, Entry };

// One line of the file. Lines that are not touched are written back as read.
struct Line
{
    LineKind kind = LineKind::Other;
    // The line as read, without its line break; save writes only this field.
    QString text;
    QString name;  // section name or key, blanks removed
    QString value; // of an entry, as read back
};

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

QString unquoted(const QString &value)
{
    // Only a matching pair is stripped: "'a'" gives a, while "\"a'" and a lone quote stay as they
    // are.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Quotes keep what reading would otherwise strip: outer blanks and outer quotes.
QString quotedIfNeeded(const QString &value)
{
    if (value.isEmpty())
        return value;
    const bool blanks = value.front().isSpace() || value.back().isSpace();
    const bool quotes = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    // Read back through parseLine, " a" is saved as "\" a\"" and comes back as " a"; "'x'" is
    // saved as "\"'x'\"" and comes back as 'x'. Empty text stays empty and reads back empty.
    return blanks || quotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

Line parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    // Blank and comment lines stay Other: kept verbatim, never matched.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return line;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        line.kind = LineKind::Section;
        // A header without "]" takes the rest of the line, so "[Main" names Main; text after "]"
        // is ignored.
        line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        return line;
    }
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // A line with no "=", or one starting with "=", has no key and stays Other.
    if (equals <= 0)
        return line;
    line.kind = LineKind::Entry;
    line.name = trimmed.left(equals).trimmed();
    // Only the first "=" splits, so "k = a=b" gives key k and value a=b.
    line.value = unquoted(trimmed.mid(equals + 1).trimmed());
    return line;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !hasLineBreak(name) && !name.front().isSpace() && !name.back().isSpace();
}

} // namespace

struct IniSettings::Private
{
    QString path;
    QString error;
    std::vector<Line> lines;

    // Index of the entry `key` in a section named `section`, or -1.
    qsizetype find(const QString &section, const QString &key) const
    {
        // inSection switches at every header, so a section repeated further down is searched too
        // and the first match in file order wins; entries before any header are never found.
        bool inSection = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line &line = lines[i];
            if (line.kind == LineKind::Section)
                inSection = sameName(line.name, section);
            else if (inSection && line.kind == LineKind::Entry && sameName(line.name, key))
                return qsizetype(i);
        }
        return -1;
    }

    // Where a new entry of `section` goes: after its last entry (or header), or -1.
    qsizetype insertionPoint(const QString &section) const
    {
        // Stops at the first header after the matching section, so a new key joins the first
        // occurrence. For "[a]", "x=1", "", "[b]" it returns 2, keeping the blank line after the
        // new entry.
        qsizetype point = -1;
        bool inSection = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line &line = lines[i];
            if (line.kind == LineKind::Section) {
                if (point >= 0)
                    return point;
                inSection = sameName(line.name, section);
                if (inSection)
                    point = qsizetype(i) + 1;
            } else if (inSection && line.kind == LineKind::Entry) {
                point = qsizetype(i) + 1;
            }
        }
        return point;
    }
};

IniSettings::IniSettings(const QString &path)
    : d(std::make_unique<Private>())
{
    d->path = path;
}

IniSettings::~IniSettings() = default;

QString IniSettings::path() const
{
    return d->path;
}

QString IniSettings::errorString() const
{
    return d->error;
}

bool IniSettings::load()
{
    // Cleared first, so a failed read leaves the settings empty rather than stale.
    d->lines.clear();
    d->error.clear();
    QFile file(d->path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        d->error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        d->error = file.errorString();
        return false;
    }
    // A UTF-8 byte-order mark is dropped; save never writes one back.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QStringList texts = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QString text = texts.at(i);
        // Every carriage return before the break goes with it: one kept would
        // read as a line ending after the next save and drop out then.
        while (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        // The line break after the last line is no line of its own.
        if (i == texts.size() - 1 && text.isEmpty())
            break;
        // Lines are parsed even when unused, so find sees their kind and name.
        d->lines.push_back(parseLine(text));
    }
    return true;
}

QString IniSettings::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype at = d->find(section, key);
    return at < 0 ? defaultValue : d->lines[size_t(at)].value;
}

bool IniSettings::contains(const QString &section, const QString &key) const
{
    return d->find(section, key) >= 0;
}

bool IniSettings::setValue(const QString &section, const QString &key, const QString &value)
{
    // For example a key "[x" or "a=b", or a value holding "\n", would be read back as another line
    // kind or another key, so it is refused before anything changes.
    if (!isPlainName(section) || section.contains(QLatin1Char(']')) || !isPlainName(key)
        || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('['))
        || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('#')) || hasLineBreak(value))
        return false;

    const qsizetype at = d->find(section, key);
    if (at >= 0) {
        Line &line = d->lines[size_t(at)];
        // The key keeps its spelling as in the file, but spacing around "=" is lost: "Key = x"
        // becomes "Key=new".
        line = parseLine(line.name + QLatin1Char('=') + quotedIfNeeded(value));
        return true;
    }
    const Line entry = parseLine(key + QLatin1Char('=') + quotedIfNeeded(value));
    const qsizetype point = d->insertionPoint(section);
    if (point >= 0) {
        d->lines.insert(d->lines.begin() + point, entry);
        return true;
    }
    // A blank line separates the new section unless the file is empty or already ends in one.
    if (!d->lines.empty() && !d->lines.back().text.trimmed().isEmpty())
        d->lines.push_back(parseLine(QString()));
    d->lines.push_back(parseLine(QLatin1Char('[') + section + QLatin1Char(']')));
    d->lines.push_back(entry);
    return true;
}

void IniSettings::remove(const QString &section, const QString &key)
{
    // find rescans from the start after each erase, so every matching entry goes, including ones
    // in repeated sections.
    for (qsizetype at = d->find(section, key); at >= 0; at = d->find(section, key))
        d->lines.erase(d->lines.begin() + at);
}

bool IniSettings::save()
{
    d->error.clear();
    const QFileInfo info(d->path);
    // The folder must exist before saveFile can place the file.
    if (!makeFolderPath(info.absolutePath(), SharedFolderPermissions)) {
        d->error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    QByteArray bytes;
    // Every line, the last included, gets "\n"; load drops the empty piece after the final break,
    // so a load and save round trip adds no line.
    for (const Line &line : d->lines)
        bytes += line.text.toUtf8() + '\n';
    // The remembered login is nobody else's to read.
    return saveFile(d->path, bytes, OwnerOnlyPermissions, &d->error);
}

QString IniSettings::locate(const QString &executablePath, const QString &fallbackFolder)
{
    const QFileInfo executable(executablePath);
    // Only the executable's folder is checked for writing, not a file already there.
    if (QFileInfo(executable.absolutePath()).isWritable()) {
        const QString name = executable.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // dot > 0 keeps a name starting with a dot whole: "velorix.exe" gives "velorix.ini",
        // ".app" gives ".app.ini".
        const QString base = dot > 0 ? name.left(dot) : name;
        return QDir(executable.absolutePath()).filePath(base + QLatin1String(".ini"));
    }
    return QDir(fallbackFolder).filePath(QStringLiteral("velorix.ini"));
}

QString IniSettings::defaultPath()
{
    return locate(QCoreApplication::applicationFilePath(),
                  QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

} // namespace velorix
