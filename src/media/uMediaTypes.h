#pragma once

#include <QString>
#include <QStringList>

namespace velorix {

/// The media catalogue: for each of the fourteen media types of the course
/// its content folder, its Russian title and whether a Flash document of the
/// type may be printed or its companion document saved. Keys compare exactly
/// and case-sensitively. It answers from one constant table, so an instance
/// costs nothing; make one where needed.
class TMediaObjects
{
public:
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
    /// True exactly when the type is in the catalogue and printable.
    bool IsPrintable(const QString &type) const;
    /// True exactly when the type is in the catalogue and savable.
    bool IsSavable(const QString &type) const;

    /// True when a file exists at `path` and is a sound Flash movie with at
    /// least one frame. Checked by the native SWF reader: no player, no page
    /// and no window is made. "\" and "/" both separate folders in `path`.
    bool CheckMovie(const QString &path) const;
};

} // namespace velorix
