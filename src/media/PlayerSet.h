#pragma once

#include <QString>

namespace velorix {

/// Opens one media object of the course in the viewer that fits it. The
/// shell window owns the program's one player set.
class PlayerSet
{
public:
    /// The results of Open().
    enum Result {
        Opened = 0,       ///< opened, brought to the front, or handed to the system
        NoViewer = 1,     ///< no viewer for this combination of file and media type
        CannotPlay = 2,   ///< the file is missing, fails its test or cannot be decoded
        ViewerFailed = 4  ///< an error while making, placing or showing the viewer
    };

    virtual ~PlayerSet() = default;

    /// Opens `fileName` (relative to the content folder of `mediaType`) as the
    /// object `objectName`; `userFolder` is the logged-in user's personal
    /// folder name for the viewers' save commands. Returns a Result code.
    virtual int Open(const QString &fileName, const QString &mediaType, const QString &objectName,
                     const QString &userFolder) = 0;
};

} // namespace velorix
