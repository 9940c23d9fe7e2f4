#pragma once

#include <QString>
#include <QStringList>

namespace velorix {

/// Start-up's test of the course shell movie (the media catalogue in the program).
class MovieCheck
{
public:
    virtual ~MovieCheck() = default;

    /// True when `path` exists and is a playable movie with at least one frame.
    virtual bool CheckMovie(const QString &path) = 0;
};

/// Start-up's integrity check of the user database (the checker in the program).
class DatabaseCheck
{
public:
    virtual ~DatabaseCheck() = default;

    /// True when the database file opens and holds every table of `tables`.
    virtual bool CheckDatabase(const QStringList &tables) = 0;
};

} // namespace velorix
