#pragma once

// A course shell installation for the command tests: a temporary AppDir with
// a fresh database and the personal folders' root, a content folder, a
// settings file and a desktop folder, and a dispatcher serving every command
// with recording replies and messages and fakes for the windows.

#include "CommandDispatcher.h"
#include "MessagePrinter.h"
#include "PlayerSet.h"
#include "RecordingMessenger.h"
#include "RecordingReplies.h"
#include "ReportPrinter.h"
#include "SharedState.h"
#include "ShellCommandObjects.h"
#include "ShellCommands.h"
#include "ShellWindow.h"
#include "TestDatabase.h"

#include <DesktopShortcutFiles.h>
#include <Settings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace velorix::test {

class FakeShellWindow : public ShellWindow
{
public:
    QSize outerSize() const override { return size; }
    void closeShellWindow() override { ++closed; }
    QSize size{1024, 740};
    int closed = 0;
};

class FakePlayerSet : public PlayerSet
{
public:
    int Open(const QString &fileName, const QString &mediaType, const QString &objectName,
             const QString &userFolder) override
    {
        calls << QStringList{fileName, mediaType, objectName, userFolder};
        if (raise)
            throw std::runtime_error("viewer constructor failed");
        return result;
    }
    QList<QStringList> calls;
    int result = Opened;
    bool raise = false;
};

class RecordingPrinter : public ReportPrinter
{
public:
    void printLater(const QString &htmlFile) override { files << htmlFile; }
    QStringList files;
};

inline QByteArray fileBytes(const QString &path)
{
    return readFile(path);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Every file and folder below `root`, relative to it, sorted.
inline QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDir dir(root);
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        entries << info.fileName() + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &below : treeOf(info.filePath()))
                entries << info.fileName() + QLatin1Char('/') + below;
        }
    }
    entries.sort();
    return entries;
}

class CommandsTest : public ::testing::Test
{
protected:
    CommandsTest()
    {
        state.AppDir = db.appDir() + QLatin1Char('/');
        state.ContentDir = content.path() + QLatin1Char('/');
        state.DatabaseAvailable = true;
        QDir(state.AppDir).mkdir(QStringLiteral("folders"));
        services.settingsPath = settingsFolder.filePath(QStringLiteral("velorix.ini"));
        services.shortcuts = &shortcuts;
        services.window = &window;
        services.players = &players;
        services.printer = &printer;
        rebuild();
    }

    /// A new dispatcher and command set on the current state and services: a
    /// fresh program run on the same installation.
    void rebuild()
    {
        commands.reset();
        dispatcher = std::make_unique<CommandDispatcher>(state, replies, messenger,
                                                         ShellCommandObjects::factory(programSettings));
        commands = std::make_unique<ShellCommands>(*dispatcher, services);
    }

    /// Sends one command and returns its replies; replies and messages of
    /// earlier commands are forgotten.
    QStringList send(const QString &command, const QString &args = QString())
    {
        replies.replies.clear();
        replies.pairs.clear();
        messenger.clear();
        dispatcher->ShPlayerFSCommand(command, args);
        return replies.replies;
    }

    const LoginState &login() const { return commands->login(); }
    QString folders() const { return state.AppDir + QStringLiteral("folders/"); }
    QString desktopLink(const QString &pupil) const
    {
        return desktop.filePath(QStringLiteral("Велорикс ") + pupil + QStringLiteral(".desktop"));
    }
    QList<RecordingMessenger::Message> messages() const { return messenger.messages(); }

    TestDatabase db;
    QTemporaryDir content;
    QTemporaryDir settingsFolder;
    QTemporaryDir desktop;
    MemorySettings programSettings;
    SharedState state;
    RecordingReplies replies;
    RecordingMessenger messenger;
    FakeShellWindow window;
    FakePlayerSet players;
    RecordingPrinter printer;
    DesktopShortcutFiles shortcuts{[this] { return desktop.path(); }};
    ShellCommandServices services;
    std::unique_ptr<CommandDispatcher> dispatcher;
    std::unique_ptr<ShellCommands> commands;
};

} // namespace velorix::test
