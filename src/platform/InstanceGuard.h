#pragma once

namespace velorix {

/// Keeps a second copy of the program from running at the same time.
class InstanceGuard
{
public:
    enum class Result {
        Acquired,     ///< this process is the only copy and holds the guard
        HeldElsewhere, ///< another running copy holds the guard
        Unavailable   ///< the guard could not be checked; the program runs unguarded
    };

    virtual ~InstanceGuard() = default;

    /// Takes the guard. A guard held by a live process is left untouched.
    virtual Result acquire() = 0;

    /// Gives the guard up; does nothing when it is not held.
    virtual void release() = 0;
};

} // namespace velorix
