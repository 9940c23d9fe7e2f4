// libFuzzer target for the command dispatcher: every command of the course
// shell with hostile arguments, against a real database in a temporary
// installation, headless and without windows. Besides "no crash, no sanitizer
// report", nothing may be written outside the run's own temporary folder: a
// sibling folder of the installation and the folder's top level are checked
// after every command, and the arguments name both often.

#include <CommandDispatcher.h>
#include <PlayerSet.h>
#include <RecordingMessenger.h>
#include <ReplySink.h>
#include <ReportPrinter.h>
#include <SharedState.h>
#include <ShellCommandObjects.h>
#include <ShellCommands.h>
#include <ShellWindow.h>

#include <DesktopShortcutFiles.h>
#include <Settings.h>
#include <StoreConfig.h>
#include <uTables.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace velorix;

namespace {

const char *const kCommands[] = {
    "debug",      "askLogin",    "addUser",         "validateUser",      "getUsersData",  "clearUserData",
    "getUserResults", "addTestResult", "deleteUser", "setPassword",     "app_exit",      "open_file",
    "save_file",  "save_test_to_html", "print_test_result", "getUsersFiles",
};

class Replies : public ReplySink
{
public:
    void sendVariable(const QString &, const QString &) override {}
};

class Window : public ShellWindow
{
public:
    QSize outerSize() const override { return {1024, 740}; }
    void closeShellWindow() override {}
};

class Players : public PlayerSet
{
public:
    int Open(const QString &, const QString &, const QString &, const QString &) override { return Opened; }
};

class Printer : public ReportPrinter
{
public:
    void printLater(const QString &) override {}
};

// The run's folder: the installation, the course content, the desktop, the
// settings, a home and temp folder, and one folder nothing may touch.
struct Installation
{
    QTemporaryDir root;
    QString appDir;
    QString contentDir;
    QString outside;
    QStringList topLevel;
    MemorySettings settings;

    Installation()
    {
        if (!root.isValid())
            std::abort();
        QDir dir(root.path());
        for (const char *folder : {"install/database", "install/folders", "content/data/animation",
                                   "content/data/photo", "desktop", "settings", "home", "tmp", "outside"})
            dir.mkpath(QLatin1String(folder));
        appDir = dir.filePath(QStringLiteral("install")) + QLatin1Char('/');
        contentDir = dir.filePath(QStringLiteral("content")) + QLatin1Char('/');
        outside = dir.filePath(QStringLiteral("outside"));
        write(QStringLiteral("content/data/animation/a.dfg"), scrambled("FWS\x0a a movie of sorts"));
        write(QStringLiteral("content/data/photo/p.jpg"), scrambled("\xff\xd8\xff not quite a picture"));
        write(QStringLiteral("content/start.swf"), "FWS");
        CreateUserDatabase(StoreConfig::forAppDir(appDir, settings));
        topLevel = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    static QByteArray scrambled(QByteArray bytes)
    {
        for (char &c : bytes)
            c = char(quint8(c) ^ 0xA5);
        return bytes;
    }

    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(QDir(root.path()).filePath(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }

    void checkNothingOutside(const char *command, const QString &argument) const
    {
        const QDir dir(root.path());
        const QStringList now =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QStringList inOutside = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot);
        // What the installation cannot lose to a command either.
        for (const char *kept : {"install/database/velorix_db.adb", "content/start.swf",
                                 "content/data/animation/a.dfg", "settings"}) {
            if (!QFileInfo::exists(dir.filePath(QLatin1String(kept)))) {
                std::fprintf(stderr, "%s %s removed %s\n", command, argument.toUtf8().constData(), kept);
                std::abort();
            }
        }
        if (now != topLevel || !inOutside.isEmpty()) {
            std::fprintf(stderr, "%s %s wrote outside the installation: top level %s, outside %s\n", command,
                         argument.toUtf8().constData(), now.join(QLatin1Char(',')).toUtf8().constData(),
                         inOutside.join(QLatin1Char(',')).toUtf8().constData());
            std::abort();
        }
    }
};

Installation *installation = nullptr;

// Pieces hostile arguments are made of: the separators the commands split
// at, ways out of a folder, names of the run's own folders, numbers at the
// edges, and the reply syntax.
QStringList hostilePieces()
{
    QStringList pieces = {
        QStringLiteral(".."), QStringLiteral("../.."), QStringLiteral("..\\.."), QStringLiteral("/"),
        QStringLiteral("\\"), QStringLiteral("C:\\"), QStringLiteral("\\\\server\\share"),
        QStringLiteral("animation"), QStringLiteral("photo"), QStringLiteral("video"), QStringLiteral("a.dfg"),
        QStringLiteral("p.jpg"), QStringLiteral("data\\animation\\a.dfg"), QStringLiteral("true"),
        QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1"),
        QStringLiteral("2147483648"), QStringLiteral("99999999999999999999"), QString(),
        QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("а"), QStringLiteral("секрет"),
        QStringLiteral("x&validated=1"), QStringLiteral("="), QStringLiteral("&"), QStringLiteral("|"),
        QStringLiteral("nil"), QStringLiteral("isalready"), QStringLiteral("'; DROP TABLE users;--"),
        QStringLiteral("\n"), QStringLiteral("*"), QStringLiteral("?"), QString(QChar(0)),
        QString(300, QLatin1Char('n')), QStringLiteral("\u2215"), QStringLiteral("\uff0e\uff0e"),
        QStringLiteral("\u2024\u2024"), QStringLiteral("<p>отчёт</p>"), QStringLiteral("report.html"),
    };
    // Absolute names of places the commands must not reach.
    pieces << installation->outside << installation->outside + QStringLiteral("/x")
           << installation->appDir + QStringLiteral("database/velorix_db.adb")
           << QDir(installation->root.path()).filePath(QStringLiteral("new"));
    return pieces;
}

QString argument(FuzzedDataProvider &input, const QStringList &pieces)
{
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        // What the control hands over: UTF-16, lone surrogates and NUL included.
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 512));
        return QString(reinterpret_cast<const QChar *>(bytes.data()), qsizetype(bytes.size() / 2));
    }
    case 1:
        return QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(256)));
    default: {
        // A record of fields, most of them from the hostile pieces.
        QStringList fields;
        const int count = input.ConsumeIntegralInRange(1, 14);
        for (int i = 0; i < count; ++i) {
            if (input.ConsumeBool())
                fields << pieces.at(input.ConsumeIntegralInRange(0, int(pieces.size()) - 1));
            else
                fields << QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(24)));
        }
        return fields.join(input.ConsumeBool() ? QLatin1Char(';') : QLatin1Char('|'));
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    static QCoreApplication app(*argc, *argv);
    installation = new Installation;
    // Whatever the commands make in a temp or home folder lands in the run's own.
    const QByteArray root = QFile::encodeName(installation->root.path());
    qputenv("TMPDIR", root + "/tmp");
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/home/.config");
    qputenv("XDG_DATA_HOME", root + "/home/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/home/.cache");
    qputenv("XDG_RUNTIME_DIR", root + "/tmp");
    // A name that a command takes as relative to the working folder lands
    // where the check after each command looks. (Give libFuzzer absolute paths.)
    QDir::setCurrent(installation->outside);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const QStringList pieces = hostilePieces();

    SharedState state;
    state.AppDir = installation->appDir;
    state.ContentDir = installation->contentDir;
    state.DatabaseAvailable = true;
    Replies replies;
    RecordingMessenger messenger;
    Window window;
    Players players;
    Printer printer;
    const QString desktop = QDir(installation->root.path()).filePath(QStringLiteral("desktop"));
    DesktopShortcutFiles shortcuts([desktop] { return desktop; });
    ShellCommandServices services;
    services.settingsPath = QDir(installation->root.path()).filePath(QStringLiteral("settings/velorix.ini"));
    services.shortcuts = &shortcuts;
    services.window = &window;
    services.players = &players;
    services.printer = &printer;
    CommandDispatcher dispatcher(state, replies, messenger, ShellCommandObjects::factory(installation->settings));
    ShellCommands commands(dispatcher, services);

    // Half the runs start with a pupil logged in, so the commands that need
    // one get past that check.
    if (input.ConsumeBool()) {
        dispatcher.ShPlayerFSCommand(QStringLiteral("addUser"), QStringLiteral("Иван;Петров;а;секрет;0"));
        dispatcher.ShPlayerFSCommand(QStringLiteral("validateUser"), QStringLiteral("Петров;Иван;а;секрет"));
    }
    for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
        const char *command = kCommands[input.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)];
        const QString args = argument(input, pieces);
        dispatcher.ShPlayerFSCommand(QLatin1String(command), args);
        installation->checkNothingOutside(command, args);
    }
    return 0;
}
