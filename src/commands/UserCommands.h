#pragma once

#include "ShellCommandServices.h"

namespace velorix {

struct Command;
class CommandDispatcher;
struct LoginState;
class TDBTransaction;

/// The course shell's user, result and exit commands: "debug", "askLogin",
/// "addUser", "validateUser", "getUsersData", "clearUserData",
/// "getUserResults", "addTestResult", "deleteUser", "setPassword" and
/// "app_exit".
///
/// The database commands answer "<reply>=nety_basi" while the database is not
/// available. When it is available but cannot be opened for a command, they
/// answer as for a failure of the store ("registred=false", "validated=false",
/// "UsersData=nil", "UserResults=nil", "ResultAdded=false",
/// "UserDeleted=false"); "clearUserData" still logs out and "setPassword"
/// stays silent. A command whose argument has fewer fields than it reads
/// answers its failure and changes nothing. Passwords never reach a log.
class UserCommands
{
public:
    /// Registers the commands on `dispatcher`. `login` and the objects of
    /// `services` must outlive every command the dispatcher runs.
    UserCommands(CommandDispatcher &dispatcher, LoginState &login, const ShellCommandServices &services);

private:
    void debug(const Command &command);
    void askLogin(const Command &command);
    void addUser(const Command &command);
    void validateUser(const Command &command);
    void getUsersData(const Command &command);
    void clearUserData(const Command &command);
    void getUserResults(const Command &command);
    void addTestResult(const Command &command);
    void deleteUser(const Command &command);
    void setPassword(const Command &command);
    void appExit(const Command &command);

    void writeExitSettings(const Command &command);
    void reply(const QString &text);
    /// The command's transaction; null after answering `prefix` + "nety_basi"
    /// (no database) or `prefix` + `failure` (the database could not be opened).
    TDBTransaction *database(const Command &command, const QString &prefix, const QString &failure);

    CommandDispatcher &m_dispatcher;
    LoginState &m_login;
    ShellCommandServices m_services;
};

} // namespace velorix
