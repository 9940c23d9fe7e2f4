#pragma once

#include <QString>

namespace velorix {

/// Where the host's replies to the course shell go: in the program, the shell
/// window control's `FlashVars`.
class ReplySink
{
public:
    virtual ~ReplySink() = default;

    /// Hands one reply ("name=value") to the movie.
    virtual void sendReply(const QString &reply) = 0;
};

} // namespace velorix
