#include "uMediaTypes.h"

#include "SwfReader.h"

#include <Path.h>

#include <QFileInfo>

namespace {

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

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TMediaObjects::TMediaObjects()
{
    for (const MediaType &entry : MediaTypes)
        m_folders.Add(QString::fromLatin1(entry.type), QString::fromLatin1(entry.type));
    for (const MediaType &entry : MediaTypes)
        m_titles.Add(QString::fromLatin1(entry.type), QString::fromUtf8(entry.title));
    for (const MediaType &entry : MediaTypes)
        m_titleTypes.Add(QString::fromUtf8(entry.title), QString::fromLatin1(entry.type));
    for (const MediaType &entry : MediaTypes)
        m_printable.Add(QString::fromLatin1(entry.type), flag(entry.printable));
    for (const MediaType &entry : MediaTypes)
        m_savable.Add(QString::fromLatin1(entry.type), flag(entry.savable));
}

QStringList TMediaObjects::Types()
{
    QStringList types;
    for (const MediaType &entry : MediaTypes)
        types << QString::fromLatin1(entry.type);
    return types;
}

QString TMediaObjects::TypeFolder(const QString &type) const
{
    return QStringLiteral("data\\") + m_folders.Get(type) + QStringLiteral("\\");
}

QString TMediaObjects::TypeTitle(const QString &type) const
{
    return m_titles.Get(type);
}

QString TMediaObjects::TitleToType(const QString &title) const
{
    return m_titleTypes.Get(title);
}

bool TMediaObjects::IsPrintable(const QString &type) const
{
    return m_printable.Get(type) == QLatin1String("true");
}

bool TMediaObjects::IsSavable(const QString &type) const
{
    return m_savable.Get(type) == QLatin1String("true");
}

bool TMediaObjects::CheckMovie(const QString &path) const
{
    const QString localPath = velorix::path::localPath(path);
    if (!QFileInfo(localPath).isFile())
        return false;
    return velorix::SwfReader().inspectFile(localPath).playableFrames() > 0;
}
