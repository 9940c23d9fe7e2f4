#pragma once

#include "LoginState.h"
#include "ShellCommandServices.h"

#include <memory>

namespace velorix {

class CommandDispatcher;
class FileCommands;
class UserCommands;

/// Every command of the course shell on one dispatcher, with the login state
/// they share: "debug", "askLogin", "addUser", "validateUser",
/// "getUsersData", "clearUserData", "getUserResults", "addTestResult",
/// "deleteUser", "setPassword", "open_file", "save_file",
/// "save_test_to_html", "print_test_result", "getUsersFiles" and "app_exit".
/// The names are distinct, so a lookup by exact name runs the one that fits.
class ShellCommands
{
public:
    /// Registers the commands on `dispatcher`, which must not run a command
    /// after this object is gone. The objects of `services` must outlive it.
    ShellCommands(CommandDispatcher &dispatcher, const ShellCommandServices &services);
    ~ShellCommands();

    ShellCommands(const ShellCommands &) = delete;
    ShellCommands &operator=(const ShellCommands &) = delete;

    /// Who is logged in; nobody at first.
    const LoginState &login() const { return m_login; }

private:
    LoginState m_login;
    std::unique_ptr<UserCommands> m_users;
    std::unique_ptr<FileCommands> m_files;
};

} // namespace velorix
