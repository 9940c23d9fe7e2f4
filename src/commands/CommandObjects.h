#pragma once

#include <functional>
#include <memory>

namespace velorix {

struct SharedState;

/// The objects that live for one command of the course shell: created before
/// the command's name is looked at and released when the command ends, on
/// every path. Commands reach the catalogue and the database through them.
class CommandObjects
{
public:
    virtual ~CommandObjects() = default;
};

/// Makes the objects for one command from the start-up state (the database
/// part only while `DatabaseAvailable` is set).
using CommandObjectsFactory = std::function<std::unique_ptr<CommandObjects>(const SharedState &)>;

} // namespace velorix
