#pragma once

#include <QString>

namespace velorix {

/// Links on the user's desktop to pupils' personal folders. Neither call
/// reports a missing desktop folder or a failed write or deletion: the
/// registration or deletion of the pupil goes on regardless.
class DesktopShortcuts
{
public:
    virtual ~DesktopShortcuts() = default;

    /// Places (or replaces) the link to the folder `target`, named "Велорикс "
    /// + the last level of `target` with its part from the last "." replaced
    /// by the link file's extension (appended when there is no ".").
    virtual void CreateDesktopShortcut(const QString &target) = 0;

    /// Removes the link that CreateDesktopShortcut made for a folder whose last
    /// level is `namePart` (surname + " " + first name). A missing link is no
    /// error; a `namePart` holding a folder separator removes nothing.
    virtual void DeleteDesktopShortcut(const QString &namePart) = 0;
};

} // namespace velorix
