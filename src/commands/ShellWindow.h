#pragma once

#include <QSize>

namespace velorix {

/// What the course shell's commands need of the shell window: its size for
/// the settings file and a way to end the program by closing it.
class ShellWindow
{
public:
    virtual ~ShellWindow() = default;

    /// The window's current outer size in pixels, frame included.
    virtual QSize outerSize() const = 0;

    /// Closes the window from the program's own code, which ends the event
    /// loop and with it the program. Must not raise.
    virtual void closeShellWindow() = 0;
};

} // namespace velorix
