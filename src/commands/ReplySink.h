#pragma once

#include <QString>

namespace velorix {

/// Where the host's replies to the course shell go: in the program, one
/// variable of the movie the shell window plays.
class ReplySink
{
public:
    virtual ~ReplySink() = default;

    /// Hands one reply to the movie: the variable `name` with `value` as it
    /// is, whatever characters the value holds.
    virtual void sendVariable(const QString &name, const QString &value) = 0;
};

} // namespace velorix
