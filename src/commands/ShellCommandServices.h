#pragma once

#include <uDecryptor.h>

#include <QString>

namespace velorix {

class DesktopShortcuts;
class PlayerSet;
class ReportPrinter;
class ShellWindow;

/// What the course shell's commands reach beyond the dispatcher. Every
/// pointer may be null: the command that needs it then does without (no
/// shortcut, nothing printed, nothing opened, no window to close). The
/// objects must outlive the commands.
struct ShellCommandServices
{
    /// The settings file: "askLogin" reads the remembered login from it,
    /// "app_exit" writes it. Empty: no settings file.
    QString settingsPath;
    DesktopShortcuts *shortcuts = nullptr;
    ShellWindow *window = nullptr;
    /// Null: the shell window makes the program's own player set.
    PlayerSet *players = nullptr;
    /// What the player set's decoded files may take in memory at most.
    qint64 mediaStreamLimit = TDecryptor::DefaultStreamLimit;
    /// What one decoded picture of the picture viewer may take in memory.
    qint64 pictureMemoryLimit = qint64(512) * 1024 * 1024;
    /// What a 3D model may take, as a file and in memory.
    qint64 modelByteLimit = qint64(64) * 1024 * 1024;
    /// How long the video render test may take, in ms; 0: its default.
    int videoRenderTestMs = 0;
    ReportPrinter *printer = nullptr;
};

} // namespace velorix
