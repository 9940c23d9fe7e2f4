/*
 * Both command groups hold a reference to m_login, which is declared before them, so it is built
 * first and outlives them.
 */
#include "ShellCommands.h"

#include "FileCommands.h"
#include "UserCommands.h"

namespace velorix {

ShellCommands::ShellCommands(CommandDispatcher &dispatcher, const ShellCommandServices &services)
    : m_users(std::make_unique<UserCommands>(dispatcher, m_login, services))
    , m_files(std::make_unique<FileCommands>(dispatcher, m_login, services))
{
}

ShellCommands::~ShellCommands() = default;

} // namespace velorix
