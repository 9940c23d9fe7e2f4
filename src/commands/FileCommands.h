#pragma once

#include "ShellCommandServices.h"

namespace velorix {

struct Command;
class CommandDispatcher;
struct LoginState;

/// The course shell's media and file commands: "open_file", "save_file",
/// "save_test_to_html", "print_test_result" and "getUsersFiles". They need no
/// database and work in the logged-in user's personal folder, `AppDir` +
/// "folders/" + `CurrentUserFolderName` (the root itself while nobody is
/// logged in), creating it level by level when missing; the root is never
/// created.
///
/// Names from the movie never lead out of their folder: a media file name
/// that does not stay inside its content folder (path::staysInside()), an
/// object name or report name that is not a bare name, or a folder name that
/// would leave the root fails the way its command fails, and nothing outside
/// is read or written; nor is anything through a personal folder that really
/// lies elsewhere (a link), checked on the opened folder itself.
///
/// A saved copy keeps the media file's stored extension, the catalogue's
/// code extension (the text after the first "." of its name), and the
/// decoder is given the same text as the type.
class FileCommands
{
public:
    /// Registers the commands on `dispatcher`. `login` and the objects of
    /// `services` must outlive every command the dispatcher runs.
    FileCommands(CommandDispatcher &dispatcher, const LoginState &login,
                 const ShellCommandServices &services);

private:
    void openFile(const Command &command);
    void saveFile(const Command &command);
    void saveTestToHtml(const Command &command);
    void printTestResult(const Command &command);
    void getUsersFiles(const Command &command);

    QString appDir() const;

    CommandDispatcher &m_dispatcher;
    const LoginState &m_login;
    ShellCommandServices m_services;
};

} // namespace velorix
