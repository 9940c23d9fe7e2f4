#pragma once

#include "uAssocArray.h"

#include <QString>
#include <QStringList>

/// The media catalogue: for each of the fourteen media types of the course
/// its content folder, its Russian title and whether a Flash document of the
/// type may be printed or its companion document saved. Keys compare exactly
/// and case-sensitively. Only constant tables; make an instance where needed.
class TMediaObjects
{
public:
    /// Builds the five tables: folder code, title, type of a title,
    /// printable flag, savable flag.
    TMediaObjects();

    /// The type keys of the catalogue, in its order.
    static QStringList Types();

    /// "data\" + folder code + "\" (Windows form, as the course names it);
    /// for a type not in the catalogue the folder code is empty, which gives
    /// "data\" and a second "\", never an empty text.
    QString TypeFolder(const QString &type) const;
    /// Russian title; empty for a type not in the catalogue.
    QString TypeTitle(const QString &type) const;
    /// Type key of a Russian title; empty for a title not in the catalogue.
    QString TitleToType(const QString &title) const;
    /// True exactly when the type's printable flag is "true".
    bool IsPrintable(const QString &type) const;
    /// True exactly when the type's savable flag is "true".
    bool IsSavable(const QString &type) const;

    /// True when a file exists at `path` and is a sound Flash movie with at
    /// least one frame. Checked by the native SWF reader: no player, no page
    /// and no window is made. "\" and "/" both separate folders in `path`.
    bool CheckMovie(const QString &path) const;

private:
    TAssocStringArray m_folders;
    TAssocStringArray m_titles;
    TAssocStringArray m_titleTypes;
    TAssocStringArray m_printable;
    TAssocStringArray m_savable;
};
