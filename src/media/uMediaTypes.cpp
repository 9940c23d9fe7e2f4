/*
 * The media catalogue, answered from one constant table of type rows. Every per-type query goes
 * through typeEntry(), a linear scan by exact, case-sensitive key, so a type not in the table
 * gives an empty text or false. TitleToType() scans the titles instead. CheckMovie() does not use
 * the table; it asks the native SWF reader for playable frames.
 */
#include "uMediaTypes.h"

#include "SwfReader.h"

#include <Path.h>

#include <QFileInfo>

namespace velorix {

namespace {

// One catalogue row: the type key, which also serves as its folder code, plus the UTF-8 title and
// two flags.
struct MediaType
{
    const char *type;
    const char *title; // UTF-8
    bool printable;
    bool savable;
};

// The folder code equals the type key for every type.
const MediaType MediaTypes[] = {
    {"table", "Таблица", true, true},
    {"animation", "Анимация", false, false},
    {"video", "Видео", false, false},
    {"biography", "Биография", true, true},
    {"description", "Описание", true, true},
    {"geomap", "Карта", true, true},
    {"interact", "Модель", false, true},
    {"interest", "Это интересно", true, true},
    {"photo", "Фотография", true, true},
    {"picture", "Рисунок", true, true},
    {"reference", "Справочник", true, true},
    {"slide", "Слайд-шоу", false, true},
    {"vocab", "Словарь", true, true},
    {"xrestomatia", "Хрестоматия", true, true},
};

// The catalogue's row of `type`, compared exactly; nullptr when none.
const MediaType *typeEntry(const QString &type)
{
    for (const MediaType &entry : MediaTypes)
        if (type == QLatin1String(entry.type))
            return &entry;
    return nullptr;
}

} // namespace

QStringList TMediaObjects::Types()
{
    QStringList types;
    for (const MediaType &entry : MediaTypes)
        types << QString::fromLatin1(entry.type);
    return types;
}

QString TMediaObjects::TypeFolder(const QString &type) const
{
    const MediaType *entry = typeEntry(type);
    // For example "photo" gives "data\photo\"; an unknown type gives "data\" followed by a second
    // "\".
    return QStringLiteral("data\\") + (entry ? QLatin1String(entry->type) : QLatin1String()) + QStringLiteral("\\");
}

QString TMediaObjects::TypeTitle(const QString &type) const
{
    const MediaType *entry = typeEntry(type);
    return entry ? QString::fromUtf8(entry->title) : QString();
}

QString TMediaObjects::TitleToType(const QString &title) const
{
    // Each title is decoded from UTF-8 and compared exactly; the first match wins, and no match
    // gives an empty text.
    for (const MediaType &entry : MediaTypes)
        if (title == QString::fromUtf8(entry.title))
            return QString::fromLatin1(entry.type);
    return QString();
}

bool TMediaObjects::IsPrintable(const QString &type) const
{
    const MediaType *entry = typeEntry(type);
    return entry && entry->printable;
}

bool TMediaObjects::IsSavable(const QString &type) const
{
    const MediaType *entry = typeEntry(type);
    return entry && entry->savable;
}

bool TMediaObjects::CheckMovie(const QString &path) const
{
    // The path is made local before the check, so a missing file or a folder returns false without
    // running the reader.
    const QString localPath = velorix::path::localPath(path);
    if (!QFileInfo(localPath).isFile())
        return false;
    // True only when the reader reports at least one playable frame.
    return velorix::SwfReader().inspectFile(localPath).playableFrames() > 0;
}

} // namespace velorix
