// The course shell's media and file commands through the dispatcher: opening
// objects, copies and reports in the personal folder, the scratch file for
// printing and the folder listing.

#include "CommandsFixture.h"
#include "LoginState.h"
#include "uPlayerSet.h"
#include "Privileges.h"

#include <CodePage.h>
#include <MediaCopies.h>
#include <SwfMovies.h>
#include <uDBTransaction.h>

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::test;
using Kind = Messenger::Kind;
using Message = RecordingMessenger::Message;
using Messages = QList<Message>;

namespace {

// Wraps one expected reply so it can be compared directly with what send() returns, which is a
// list of reply strings.
QStringList one(const QString &reply)
{
    return QStringList{reply};
}

// The exact texts the dispatcher shows. Tests compare them with what the recording messenger
// captured, so a change of wording there must be made here too.
const QString kCopied = QStringLiteral("Файлы успешно скопированы в Вашу личную директорию.");
const QString kNotAllCopied = QStringLiteral("Не все файлы были удачно скопированы.");
const QString kBadMessage = QStringLiteral("Формат сообщения неверен.");
const QString kReportSaved = QStringLiteral("Результаты теста были успешно сохранены в Вашу личную папку.");
const QString kReportNotSaved = QStringLiteral("Не удалось сохранить результаты теста.");
const QString kNoViewer = QStringLiteral("Нет такого типа медиаобъектов.");
const QString kCannotPlay = QStringLiteral("Невозможно проиграть файл.");
const QString kViewerFailed =
    QStringLiteral("Ошибка при создании формы плеера. Переустановка приложения может решить данную проблему.");

// The scrambled layout for the one-byte default key: every byte XOR 0xA5.
QByteArray scrambled(QByteArray bytes)
{
    // XOR with the same byte undoes itself, so scrambled(scrambled(x)) equals x. The tests use it
    // both to write stored files and to predict a deciphered copy.
    for (char &c : bytes)
        c = char(quint8(c) ^ 0xA5);
    return bytes;
}

// Adds a content tree to the shared command fixture. Each test starts with the same four stored
// files and can register one pupil whose folder path it reuses.
class FileCommandsTest : public CommandsTest
{
protected:
    FileCommandsTest()
    {
        // The plain movie. Any copy or viewer stream that should come out deciphered must equal
        // these bytes.
        movie = SwfMovies::fsCommandMovie("shown", "Опыт");
        // Trailing bytes follow the scrambled movie, so these bytes match neither the movie nor
        // its scrambled form. A copy equal to them proves it was stored unchanged.
        disguised = scrambled(movie) + "as stored";
        writeBytes(content.filePath("data/animation/a.dfg"), disguised);
        // b.swf holds exactly the scrambled movie, so a deciphered copy of it equals movie.
        writeBytes(content.filePath("data/animation/b.swf"), scrambled(movie));
        writeBytes(content.filePath("data/video/v.avi"), "RIFF....AVI ");
        // secret.swf lies at the content root, outside data/. The escape tests point names and a
        // symbolic link at it and check it is never copied.
        writeBytes(content.filePath("secret.swf"), movie);
    }

    /// Registers and so logs in Петров Иван of class 8а.
    void registerPupil()
    {
        // ASSERT_EQ inside a void helper only returns from this helper, so a failed registration
        // does not stop the calling test. The trailing 0 differs from the 1 in the delete test,
        // which expects a desktop link.
        ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), one("registred=1"));
    }
    // Ends in a slash so callers append file names directly. "8а" comes from the class given at
    // registration.
    QString pupilFolder() const { return folders() + "8а/Петров Иван/"; }

    QByteArray movie;
    QByteArray disguised;
};

} // namespace

// Each case sets what the fake player set answers and whether it throws. It then checks the single
// call that open_file made and the message kind and text.
TEST_F(FileCommandsTest, OpenFileHandsTheObjectToThePlayerSetAndShowsItsResult)
{
    registerPupil();
    // After registration the player set receives the folder with a backslash. A login by name
    // later gives the same folder with a forward slash.
    const QString folder = "8а\\Петров Иван";
    const struct
    {
        const char *args;
        QStringList call;
        int result;
        bool raise;
        Messages shown;
    } cases[] = {
        {"lesson1.dfg animation Опыт", {"lesson1.dfg", "animation", "Опыт", folder}, PlayerSet::Opened, false, {}},
        {"a.dfg animation Два слова", {"a.dfg", "animation", "Два", folder}, PlayerSet::Opened, false, {}},
        {"a.dfg animation", {"a.dfg", "animation", "", folder}, PlayerSet::Opened, false, {}},
        {"sub\\a.jpg photo Гроза", {"sub\\a.jpg", "photo", "Гроза", folder}, PlayerSet::Opened, false, {}},
        {"http://example.org/page browse Сайт", {"http://example.org/page", "browse", "Сайт", folder},
         PlayerSet::Opened, false, {}},
        {"a.doc description Текст", {"a.doc", "description", "Текст", folder}, PlayerSet::NoViewer, false,
         {{Kind::Warning, kNoViewer}}},
        {"b.avi video Падение", {"b.avi", "video", "Падение", folder}, PlayerSet::CannotPlay, false,
         {{Kind::Warning, kCannotPlay}}},
        {"c.gms interact Модель", {"c.gms", "interact", "Модель", folder}, PlayerSet::ViewerFailed, false,
         {{Kind::Error, kViewerFailed}}},
        {"c.gms interact Модель", {"c.gms", "interact", "Модель", folder}, PlayerSet::Opened, true,
         {{Kind::Error, kViewerFailed}}},
    };
    // The argument splits on spaces into file, type and only the first word of the object name.
    // For example "a.dfg animation Два слова" gives the call {"a.dfg", "animation", "Два",
    // folder}, and a missing name gives "".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        players.calls.clear();
        players.result = c.result;
        // With raise set, the last case answers Opened yet shows the same error as ViewerFailed,
        // so a throwing player set is reported like a viewer that failed.
        players.raise = c.raise;
        // open_file never replies. Its outcome reaches the user only as a message.
        EXPECT_TRUE(send("open_file", QString::fromUtf8(c.args)).isEmpty());
        EXPECT_EQ(players.calls, QList<QStringList>({c.call}));
        EXPECT_EQ(messages(), c.shown);
    }
}

// Upward, absolute, drive-letter, backslash-upward and network-share names each give the
// CannotPlay warning without calling the player set.
TEST_F(FileCommandsTest, OpenFileRefusesNamesOutsideTheContentFolder)
{
    // Set to Opened so that a warning here can only come from the command's own refusal, not from
    // the fake.
    players.result = PlayerSet::Opened;
    for (const char *args : {"../../etc/passwd animation x", "/etc/passwd photo x", "C:\\boot.ini photo x",
                             "sub\\..\\..\\..\\x.jpg photo x", "\\\\server\\share\\x.jpg photo x"}) {
        SCOPED_TRACE(args);
        EXPECT_TRUE(send("open_file", QString::fromUtf8(args)).isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kCannotPlay}}));
    }
    // Without a media type there is nothing to open and nothing to say.
    EXPECT_TRUE(send("open_file", "lesson1.dfg").isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    // calls is never cleared in this test, so this also proves that none of the five refused names
    // reached the player set.
    EXPECT_TRUE(players.calls.isEmpty());
}

// The program's own player set before any viewer is registered: a present
// object has no viewer, a missing one cannot be played, and an address is
// handed on without a word.
TEST_F(FileCommandsTest, ThePlayerSetWithoutViewersAnswersEachObjectAsItFindsIt)
{
    // A fixed 1024x768 screen whose work area is 30 pixels shorter, given to TPlayerSet because
    // its constructor takes a screen.
    struct Screen : ViewerScreen
    {
        QRect geometry() const override { return {0, 0, 1024, 768}; }
        QRect workArea() const override { return {0, 0, 1024, 738}; }
    } screen;
    QList<QUrl> opened;
    // The callback only records the addresses it is asked to open. The final check shows that only
    // the browse case reached it.
    TPlayerSet real(state.ContentDir, screen, [&opened](const QUrl &url) { opened << url; });
    services.players = &real;
    rebuild();

    // a.dfg, b.swf and v.avi exist under data/, so they find no viewer. lesson1.dfg does not
    // exist, so it cannot be played. The address gives no message.
    const struct
    {
        const char *argument;
        Messages expected;
    } cases[] = {
        {"a.dfg animation Опыт", {{Kind::Warning, kNoViewer}}},
        {"b.swf animation Опыт", {{Kind::Warning, kNoViewer}}},
        {"lesson1.dfg animation Опыт", {{Kind::Warning, kCannotPlay}}},
        {"v.avi video Падение", {{Kind::Warning, kNoViewer}}},
        {"https://example.org/page browse Сайт", {}},
    };
    for (const auto &c : cases) {
        messenger.clear();
        send("open_file", c.argument);
        EXPECT_EQ(messages(), c.expected) << c.argument;
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/page")});
}

// A course made on Windows names its files in any letter case; the disc
// holds them as they were copied. The program's own player set with a
// recording viewer finds them through the commands, and so does "save_file".
TEST_F(FileCommandsTest, CourseNamesInOtherCaseFindTheirFilesAsOnWindows)
{
    // The folder and the extension are spelled in a different case from the command's "ГРОЗА.dfg".
    // The companion .uyt lies beside the movie.
    writeBytes(content.filePath("data/Photo/Гроза.DFG"), movie);
    writeBytes(content.filePath("data/Photo/Гроза.uyt"), "the companion document");
    struct Screen : ViewerScreen
    {
        QRect geometry() const override { return {0, 0, 1024, 768}; }
        QRect workArea() const override { return {0, 0, 1024, 738}; }
    } screen;
    // A viewer that does nothing. Its key is the object name followed by the type title, set by
    // the factory.
    struct Viewer : PlayerViewer
    {
        QString key;
        QString MediaKey() const override { return key; }
        void bringToFront() override {}
        void show() override {}
        bool isHidden() const override { return false; }
        QRect frameGeometry() const override { return {0, 0, 800, 563}; }
        void move(const QPoint &) override {}
        void setOwnTaskbarEntryOnTop() override {}
    };
    // Records the full path and the stream bytes of each request. It owns every viewer it makes,
    // because create() hands out only a raw pointer.
    struct Factory : ViewerFactory
    {
        std::vector<std::unique_ptr<Viewer>> made;
        QStringList files;
        QByteArray content;
        PlayerViewer *create(ViewerRequest &request) override
        {
            files << request.contentFolder + request.fileName;
            // A request without a stream records empty bytes, which would fail the comparison with
            // movie below.
            content = request.stream ? request.stream->data() : QByteArray();
            made.push_back(std::make_unique<Viewer>());
            made.back()->key = request.objectName + request.typeTitle;
            return made.back().get();
        }
    };
    auto factory = std::make_unique<Factory>();
    // The reference is taken before ownership moves into the player set. It stays valid while real
    // lives.
    Factory &viewers = *factory;
    TPlayerSet real(state.ContentDir, screen, [](const QUrl &) {});
    real.registerViewer(ViewerClass::SwfDocument, std::move(factory));
    services.players = &real;
    rebuild();

    // The upper-case type key PHOTO matches nothing, so the lookup of types stays case-sensitive
    // while file names do not.
    send("open_file", "ГРОЗА.dfg PHOTO Гроза");
    EXPECT_EQ(messages(), Messages({{Kind::Warning, kCannotPlay}})) << "type keys stay exact, as the catalogue has them";
    messenger.clear();
    send("open_file", "ГРОЗА.dfg photo Гроза");
    EXPECT_EQ(messages(), Messages());
    // The path is the one on disc, with its own casing, not the command's spelling.
    EXPECT_EQ(viewers.files, QStringList{content.filePath("data/Photo/Гроза.DFG")});
    EXPECT_EQ(viewers.content, movie);
    // The companion is found beside it in the same way.
    EXPECT_EQ(CompanionFile(content.filePath("data/Photo/"), "Гроза.DFG", "uyt"),
              content.filePath("data/Photo/Гроза.uyt"));

    registerPupil();
    messenger.clear();
    // The second triple's type "Animation" is upper-case and so unknown, which gives the
    // BadMessage warning.
    send("save_file", "x;ГРОЗА.Dfg;photo;Гроза;B.SWF;Animation;Мультик");
    EXPECT_EQ(messages(), Messages({{Kind::Warning, kBadMessage}}));
    messenger.clear();
    // missing.SWF does not exist, so not all files are copied. Each copy keeps the extension as
    // the command spelled it: "ГРОЗА.Dfg" becomes "Фотография_Гроза.Dfg".
    send("save_file", "x;ГРОЗА.Dfg;photo;Гроза;B.SWF;animation;Мультик;missing.SWF;animation;Нет");
    EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
    EXPECT_EQ(fileBytes(pupilFolder() + "Фотография_Гроза.Dfg"), movie);
    // Spelled B.SWF, the movie is copied still scrambled. The lower-case b.swf in the next test
    // comes out deciphered.
    EXPECT_EQ(fileBytes(pupilFolder() + "Анимация_Мультик.SWF"), scrambled(movie));
    // Nothing on the disc was renamed.
    EXPECT_TRUE(QFileInfo::exists(content.filePath("data/Photo/Гроза.DFG")));
    EXPECT_TRUE(QFileInfo::exists(content.filePath("data/animation/b.swf")));
}

TEST_F(FileCommandsTest, SaveFileCopiesIntoThePersonalFolderAsTheDecoderReturns)
{
    registerPupil();
    // A copy of the same name already exists. The tree check below shows it is replaced and
    // nothing else is left beside it.
    ASSERT_TRUE(writeBytes(pupilFolder() + "Анимация_Опыт.dfg", "an older copy"));
    EXPECT_TRUE(send("save_file", "x;a.dfg;animation;Опыт;b.swf;animation;Мультик").isEmpty());
    EXPECT_EQ(messages(), Messages({{Kind::Information, kCopied}}));
    // A disguised extension is no type the decoder tests: copied as stored.
    EXPECT_EQ(fileBytes(pupilFolder() + "Анимация_Опыт.dfg"), disguised);
    // A scrambled movie comes out deciphered.
    EXPECT_EQ(fileBytes(pupilFolder() + "Анимация_Мультик.swf"), movie);
    EXPECT_EQ(treeOf(pupilFolder()), QStringList({"Анимация_Мультик.swf", "Анимация_Опыт.dfg"}));
}

// After the leading field, the rest is read in triples of file, type and name. A trailing field
// with fewer than three parts is ignored, a short triple silences the result, and an unknown type
// gives BadMessage and stops before later triples.
TEST_F(FileCommandsTest, SaveFileCountsTriplesAndStopsAtTheFirstBadOne)
{
    const struct
    {
        const char *args;
        Messages shown;
        QStringList copies;
    } cases[] = {
        {"x;a.dfg;animation;Опыт", {{Kind::Information, kCopied}}, {"Анимация_Опыт.dfg"}},
        // One triple and a lone field: the lone field is ignored.
        {"x;a.dfg;animation;Опыт;lone", {{Kind::Information, kCopied}}, {"Анимация_Опыт.dfg"}},
        // The second triple lacks its object name: silence after the first copy.
        {"x;a.dfg;animation;Опыт;b.swf;animation", {}, {"Анимация_Опыт.dfg"}},
        {"x;a.dfg;animation;Опыт;missing.dfg;animation;Нет", {{Kind::Warning, kNotAllCopied}},
         {"Анимация_Опыт.dfg"}},
        {"x;a.dfg;animation;Опыт;a.dfg;nosuch;Y;b.swf;animation;Z", {{Kind::Warning, kBadMessage}},
         {"Анимация_Опыт.dfg"}},
        // Videos cannot be checked, so the decoder gives nothing for them.
        {"x;v.avi;video;Клип", {{Kind::Warning, kNotAllCopied}}, {}},
        {"x", {{Kind::Information, kCopied}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // Nobody logged in: the root itself is the personal folder.
        QDir(folders()).removeRecursively();
        QDir().mkpath(folders());
        EXPECT_TRUE(send("save_file", QString::fromUtf8(c.args)).isEmpty());
        EXPECT_EQ(messages(), c.shown);
        EXPECT_EQ(treeOf(folders()), c.copies);
    }
}

TEST_F(FileCommandsTest, SaveFileNamesNeverLeaveTheirFolders)
{
    registerPupil();
    // The link inside data/animation points at secret.swf. It is made before the snapshots, so it
    // is part of the trees that must stay unchanged.
    ASSERT_EQ(::symlink(QFile::encodeName(content.filePath("secret.swf")).constData(),
                        QFile::encodeName(content.filePath("data/animation/link.swf")).constData()),
              0);
    const QStringList contentTree = treeOf(content.path());
    const QStringList appTree = treeOf(db.appDir());
    const QString absolute = content.filePath("secret.swf");
    // File names try to climb out of data/ or go through the link. Object names carry separators
    // that would place the copy outside or below the personal folder.
    const QString cases[] = {
        "x;../../secret.swf;animation;Утечка",
        "x;..\\..\\secret.swf;animation;Утечка",
        "x;" + absolute + ";animation;Утечка",
        "x;link.swf;animation;Ссылка",
        "x;a.dfg;animation;../../../Вне",
        "x;a.dfg;animation;..\\..\\..\\Вне",
        "x;a.dfg;animation;под/папка",
    };
    for (const QString &args : cases) {
        SCOPED_TRACE(args.toStdString());
        EXPECT_TRUE(send("save_file", args).isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
        // Every attempt gives NotAllCopied and changes neither the application tree nor the
        // content tree.
        EXPECT_EQ(treeOf(db.appDir()), appTree);
        EXPECT_EQ(treeOf(content.path()), contentTree);
    }
}

TEST_F(FileCommandsTest, TheMissingPersonalFolderIsMadeBelowAnExistingClassFolderOnly)
{
    registerPupil();
    // Logging out and back in by name gives the folder name with a forward slash, as the next
    // assertion pins down.
    send("clearUserData");
    ASSERT_TRUE(send("validateUser", "Петров;Иван;а;секрет").value(0).startsWith("validated=1;"));
    ASSERT_EQ(login().CurrentUserFolderName, "8а/Петров Иван");

    ASSERT_TRUE(QDir(pupilFolder()).removeRecursively());
    // With only the pupil's folder gone, save_file makes it again and copies into it.
    send("save_file", "x;a.dfg;animation;Опыт");
    EXPECT_EQ(messages(), Messages({{Kind::Information, kCopied}}));
    EXPECT_EQ(fileBytes(pupilFolder() + "Анимация_Опыт.dfg"), disguised);

    // With the class folder gone too, neither the copy nor the report is written, and no folder at
    // all is made under the root.
    ASSERT_TRUE(QDir(folders() + "8а").removeRecursively());
    send("save_file", "x;a.dfg;animation;Опыт");
    EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
    send("save_test_to_html", "report.html|<p>отчёт</p>");
    EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
    EXPECT_TRUE(treeOf(folders()).isEmpty());
}

TEST_F(FileCommandsTest, WithoutTheFoldersRootNothingIsWrittenAndNothingIsMade)
{
    registerPupil();
    ASSERT_TRUE(QDir(folders()).removeRecursively());
    // Runs the same checks first with the pupil logged in and then with nobody, whose folder is
    // the root itself.
    for (bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "nobody");
        if (!loggedIn)
            send("clearUserData");
        EXPECT_TRUE(send("save_file", "x;a.dfg;animation;Опыт").isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
        EXPECT_TRUE(send("save_test_to_html", "report.html|<p>отчёт</p>").isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
        // A failed print is silent: no message, and, after both rounds, nothing handed to the
        // printer.
        EXPECT_TRUE(send("print_test_result", "<p>отчёт</p>").isEmpty());
        EXPECT_TRUE(messages().isEmpty());
        // With no folder the listing is empty rather than an error, and the root is not made as a
        // side effect.
        EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
        EXPECT_FALSE(QFileInfo::exists(folders()));
    }
    EXPECT_TRUE(printer.files.isEmpty());
}

TEST_F(FileCommandsTest, AReadOnlyPersonalFolderLosesNothing)
{
    registerPupil();
    ASSERT_TRUE(writeBytes(pupilFolder() + "Анимация_Опыт.dfg", "the pupil's copy"));
    ASSERT_TRUE(writeBytes(pupilFolder() + "report.html", "the pupil's report"));
    const QStringList before = treeOf(pupilFolder());
    // Reachable for everyone; the personal folder its owner's, without write.
    for (const QString &path : {db.appDir(), content.path()})
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther);
    // As root, the folder gets another owner before its write bit is taken away below.
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(pupilFolder()).constData(), 65534, 65534), 0);
    }
    QFile::setPermissions(pupilFolder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);

    // The commands run inside withoutPrivileges and their results are gathered into one bool that
    // is checked outside.
    const bool asExpected = withoutPrivileges([this] {
        send("save_file", "x;a.dfg;animation;Опыт");
        const bool copy = messages() == Messages({{Kind::Warning, kNotAllCopied}});
        send("save_test_to_html", "report.html|<p>новый</p>");
        const bool report = messages() == Messages({{Kind::Plain, kReportNotSaved}});
        send("print_test_result", "<p>печать</p>");
        const bool print = messages().isEmpty() && printer.files.isEmpty();
        return copy && report && print;
    });
    // Write is given back right after the commands ran, before the checks that follow.
    QFile::setPermissions(pupilFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(treeOf(pupilFolder()), before);
    EXPECT_EQ(fileBytes(pupilFolder() + "Анимация_Опыт.dfg"), "the pupil's copy");
    EXPECT_EQ(fileBytes(pupilFolder() + "report.html"), "the pupil's report");
}

// Only the text between the first and second "|" is written, with CRLF added: "первая|вторая"
// stores "первая\r\n". An existing file is replaced.
TEST_F(FileCommandsTest, SaveTestToHtmlWritesTheReportWithALineBreak)
{
    registerPupil();
    ASSERT_TRUE(writeBytes(pupilFolder() + "старый.html", "old"));
    const struct
    {
        const char *args;
        const char *file;
        QByteArray bytes;
    } cases[] = {
        {"report.html|<html>страница</html>", "report.html", QByteArray("<html>страница</html>\r\n")},
        {"Отчёт_Тест 1.html|первая|вторая", "Отчёт_Тест 1.html", QByteArray("первая\r\n")},
        {"старый.html|\"новый\"", "старый.html", QByteArray("новый\r\n")},
        // A page that declares code page 1251 is stored in it.
        {"cp.html|<meta charset=\"windows-1251\"><p>Отчёт</p>", "cp.html",
         toCp1251(QStringLiteral("<meta charset=windows-1251><p>Отчёт</p>\r\n"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_TRUE(send("save_test_to_html", QString::fromUtf8(c.args)).isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportSaved}}));
        EXPECT_EQ(fileBytes(pupilFolder() + QString::fromUtf8(c.file)), c.bytes);
    }
}

TEST_F(FileCommandsTest, SaveTestToHtmlRefusesWhatItCannotWriteInThePersonalFolder)
{
    registerPupil();
    ASSERT_TRUE(writeBytes(pupilFolder() + "locked.html", "kept"));
    QFile::setPermissions(pupilFolder() + "locked.html", QFile::ReadOwner);
    ASSERT_TRUE(QDir().mkpath(pupilFolder() + "dir.html"));
    const QStringList appTree = treeOf(db.appDir());
    // Refused: an empty text, an empty name, names with a separator or "..", an absolute or
    // drive-letter name, a read-only file and a directory. Each gives ReportNotSaved and leaves
    // the application tree as it was.
    for (const char *args : {"report.html|", "|<p>без имени</p>", "../x.html|y", "..\\..\\x.html|y",
                             "sub/x.html|y", "..|y", "/tmp/velorix-x.html|y", "C:x.html|y", "locked.html|new",
                             "dir.html|new"}) {
        SCOPED_TRACE(args);
        EXPECT_TRUE(send("save_test_to_html", QString::fromUtf8(args)).isEmpty());
        EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
        EXPECT_EQ(treeOf(db.appDir()), appTree);
    }
    EXPECT_EQ(fileBytes(pupilFolder() + "locked.html"), "kept");
    EXPECT_FALSE(QFileInfo::exists("/tmp/velorix-x.html"));
}

TEST_F(FileCommandsTest, PrintTestResultLeavesTheScratchFileForThePrinter)
{
    // With nobody logged in, the scratch file is tmp.html at the root.
    EXPECT_TRUE(send("print_test_result", "<p>никто</p>").isEmpty());
    EXPECT_EQ(fileBytes(folders() + "tmp.html"), QByteArray("<p>никто</p>\r\n"));

    registerPupil();
    EXPECT_TRUE(send("print_test_result", "<html>\"отчёт\" | 70</html>").isEmpty());
    // The second print overwrites tmp.html. The printer is handed the path each time, so three
    // prints give three entries.
    EXPECT_TRUE(send("print_test_result", "<html>второй</html>").isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(fileBytes(pupilFolder() + "tmp.html"), QByteArray("<html>второй</html>\r\n"));
    EXPECT_EQ(printer.files, QStringList({folders() + "tmp.html", pupilFolder() + "tmp.html",
                                          pupilFolder() + "tmp.html"}));
}

TEST_F(FileCommandsTest, GetUsersFilesListsTheLabelsOfFilesOnly)
{
    registerPupil();
    EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
    for (const char *name : {"Видео_Падение тел.avi", "Фотография_Гроза.jpg", ".скрытый_файл.txt", "Фото_日本.jpg"})
        ASSERT_TRUE(writeBytes(pupilFolder() + QString::fromUtf8(name), "x"));
    ASSERT_TRUE(QDir().mkpath(pupilFolder() + "Рисунок_папка"));

    // The extra argument is ignored. mid(11) skips the 11 characters of "UsersFiles=".
    const QStringList replies = send("getUsersFiles", "ignored");
    ASSERT_EQ(replies.size(), 1);
    ASSERT_TRUE(replies.at(0).startsWith("UsersFiles="));
    QStringList labels = replies.at(0).mid(11).split(';');
    labels.sort();
    // The file system's order: compared as a set. "?" for what code page 1251 lacks.
    EXPECT_EQ(labels, QStringList({"_??.jpg", "_файл.txt", "photo_Гроза.jpg", "video_Падение тел.avi"}));
    EXPECT_TRUE(messages().isEmpty());

    // Logged in by name the folder name has a forward slash; the same folder.
    send("clearUserData");
    send("validateUser", "Петров;Иван;а;секрет");
    // Four labels again, counted with the reply prefix attached to the first one.
    EXPECT_EQ(send("getUsersFiles").value(0).split(';').size(), 4);

    ASSERT_TRUE(QDir(pupilFolder()).removeRecursively());
    EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
    // tmp.html is not listed, but it still leaves an empty entry. That is why the two-file reply
    // has an empty field before or after the label, in listing order.
    ASSERT_TRUE(writeBytes(pupilFolder() + "tmp.html", "x"));
    EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
    ASSERT_TRUE(writeBytes(pupilFolder() + "Видео_Гроза.avi", "x"));
    const QString two = send("getUsersFiles").value(0);
    EXPECT_TRUE(two == "UsersFiles=video_Гроза.avi;" || two == "UsersFiles=;video_Гроза.avi") << two.toStdString();
}

TEST_F(FileCommandsTest, AStoredOddNameNeverLeadsOutOfTheFolders)
{
    {
        // The user is added straight through the database, not through addUser, so the surname
        // with "../" is stored as given.
        TDBTransaction transaction(db.config());
        QString reply;
        transaction.AddUser("Иван;Б;x/../../../;1.1.2001;Иван;p;а;true;true;8;0", reply);
        ASSERT_EQ(reply, "1");
    }
    // Where that name leads: AppDir itself, outside the personal folders.
    const QString outside = db.appDir() + "/ Иван/";
    ASSERT_TRUE(writeBytes(outside + "Видео_Чужое.avi", "not the pupil's"));
    // Logging in by that surname builds a folder name that climbs above the class folder, as the
    // next assertion shows.
    ASSERT_TRUE(send("validateUser", "x/../../../;Иван;а;p").value(0).startsWith("validated=1;"));
    ASSERT_EQ(login().CurrentUserFolderName, "8а/x/../../../ Иван");
    const QStringList appTree = treeOf(db.appDir());

    // Every command refuses that folder: an empty listing, failures for the copy and the report,
    // no print job, and no change to the application tree.
    EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
    send("save_file", "x;a.dfg;animation;Опыт");
    EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
    send("save_test_to_html", "report.html|y");
    EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
    send("print_test_result", "y");
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(printer.files.isEmpty());
    EXPECT_EQ(treeOf(db.appDir()), appTree);

    // Deleting the user leaves what lies outside alone.
    EXPECT_EQ(send("deleteUser", "1"), one("UserDeleted=true"));
    EXPECT_EQ(fileBytes(outside + "Видео_Чужое.avi"), "not the pupil's");
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
}

TEST_F(FileCommandsTest, DeleteUserWithAFileForTheFolderFinishesAndRemovesTheLink)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
    ASSERT_TRUE(QFileInfo::exists(desktopLink("Петров Иван")));
    ASSERT_TRUE(QDir(pupilFolder()).removeRecursively());
    // A plain file now stands where the pupil's folder was.
    ASSERT_TRUE(writeBytes(folders() + "8а/Петров Иван", "a file where the folder was"));

    // deleteUser still succeeds and removes the desktop link and the record, but keeps the file.
    EXPECT_EQ(send("deleteUser", "1"), one("UserDeleted=true"));
    EXPECT_FALSE(QFileInfo::exists(desktopLink("Петров Иван")));
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    EXPECT_EQ(fileBytes(folders() + "8а/Петров Иван"), "a file where the folder was");
}

// Names a movie could send, through every command that takes one.
TEST_F(FileCommandsTest, HostileNamesLeadNowhereOutside)
{
    registerPupil();
    // The explicit length 6 keeps the NUL byte inside the name.
    const QString nul = QString::fromUtf8("x\0.jpg", 6);
    const QString slashAlike = QString::fromUtf16(u"..\u2215..\u2215x.html");
    const QStringList appTree = treeOf(db.appDir());
    const QStringList contentTree = treeOf(content.path());

    players.result = PlayerSet::Opened;
    // A drive prefix, a doubled slash, a leading "./" and an embedded NUL each give CannotPlay,
    // and the player set is never called.
    for (const QString &name : {QString("c:x.jpg"), QString("a//b.jpg"), QString("./a.jpg"), nul}) {
        SCOPED_TRACE(name.toStdString());
        send("open_file", name + " photo x");
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kCannotPlay}}));
    }
    EXPECT_TRUE(players.calls.isEmpty());

    for (const QString &name : {QString("C:\\x.html"), QString("c:x.html"), nul, QString("a\\..\\..\\x.html"),
                                QString(300, QChar(0x44F)) + ".html"}) {
        SCOPED_TRACE(name.toStdString());
        send("save_test_to_html", name + "|y");
        EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
    }
    for (const QString &args : {QString("x;c:a.dfg;animation;y"), "x;" + nul + ";photo;y", "x;a.dfg;animation;" + nul,
                                "x;a.dfg;animation;" + QString(300, QChar(0x44F))}) {
        SCOPED_TRACE(args.toStdString());
        send("save_file", args);
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
    }
    EXPECT_EQ(treeOf(db.appDir()), appTree);
    EXPECT_EQ(treeOf(content.path()), contentTree);

    // A look-alike of "/" is a character (the command channel may even carry
    // it as "?"): the report is one file, one level inside.
    send("save_test_to_html", slashAlike + "|y");
    EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportSaved}}));
    const QStringList saved = treeOf(pupilFolder());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved.first().contains('/')) << saved.first().toStdString();
    EXPECT_TRUE(saved.first().endsWith("x.html"));
}

// A pupil's folder that is a link, out of the tree or to another pupil's
// folder inside it: no write lands there, and nothing of it is listed.
TEST_F(FileCommandsTest, APersonalFolderThatIsALinkIsNeitherListedNorWritten)
{
    registerPupil();
    // The link is tried against a folder outside the tree and against a sibling pupil's folder
    // inside it.
    QTemporaryDir elsewhere;
    const QString inside = folders() + "8а/Сидоров Олег";
    const QString link = folders() + "8а/Петров Иван";
    ASSERT_TRUE(QDir(link).removeRecursively());
    for (const QString &target : {elsewhere.path(), inside}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(writeBytes(target + "/Видео_Чужое.avi", "not the pupil's"));
        QFile::remove(link); // the link of the case before
        ASSERT_TRUE(QFile::link(target, link));

        // Through the link, nothing is listed, the report and the copy fail, nothing is printed,
        // and the target keeps only its own file.
        EXPECT_EQ(send("getUsersFiles"), one("UsersFiles="));
        send("save_test_to_html", "report.html|y");
        EXPECT_EQ(messages(), Messages({{Kind::Plain, kReportNotSaved}}));
        send("save_file", "x;a.dfg;animation;Опыт");
        EXPECT_EQ(messages(), Messages({{Kind::Warning, kNotAllCopied}}));
        send("print_test_result", "y");
        EXPECT_TRUE(printer.files.isEmpty());
        EXPECT_EQ(treeOf(target), QStringList({"Видео_Чужое.avi"}));
    }
}

TEST_F(FileCommandsTest, ReportsCopiesAndFoldersAreNoneOfOthersBusiness)
{
    // With umask 0 the resulting modes show exactly what the code asks for. The old umask is
    // restored right after the commands.
    const mode_t saved = ::umask(0);
    registerPupil();
    send("save_test_to_html", "report.html|y");
    send("print_test_result", "y");
    send("save_file", "x;a.dfg;animation;Опыт");
    ::umask(saved);

    // Returns -1 when stat fails, so a missing path can never match an expected mode.
    const auto mode = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    // Class and pupil folders are 0770, and reports, scratch files and copies are 0660: nothing
    // for others.
    EXPECT_EQ(mode(folders() + "8а"), mode_t(0770));
    EXPECT_EQ(mode(pupilFolder()), mode_t(0770));
    for (const char *file : {"report.html", "tmp.html", "Анимация_Опыт.dfg"})
        EXPECT_EQ(mode(pupilFolder() + QString::fromUtf8(file)), mode_t(0660)) << file;
}

// The personal folder swapped for a link to outside, back and forth, while
// reports and copies are written: none lands outside.
TEST_F(FileCommandsTest, ALinkSwappedInWhileWritingNeverTakesAWriteOutside)
{
    registerPupil();
    QTemporaryDir elsewhere;
    const QString spare = folders() + "8а/spare";
    // spare is a link to a folder outside. It is swapped with the pupil's folder in a loop.
    ASSERT_TRUE(QFile::link(elsewhere.path(), spare));
    const QByteArray a = QFile::encodeName(folders() + "8а/Петров Иван");
    const QByteArray b = QFile::encodeName(spare);

    std::atomic<bool> stop{false};
    // renameat2 with RENAME_EXCHANGE swaps the two names atomically, so at any moment the pupil's
    // path is either the real folder or the link.
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    // Sends alternate a copy and a report, up to 5000 of them. The loop stops as soon as anything
    // appears outside.
    for (int i = 0; i < 5000 && treeOf(elsewhere.path()).isEmpty(); ++i) {
        send(i % 2 ? "save_test_to_html" : "save_file", i % 2 ? "report.html|y" : "x;b.swf;animation;Опыт");
    }
    // stop is atomic, so the thread sees it. It is joined before the final check, so no swap
    // happens after it.
    stop = true;
    swapper.join();
    EXPECT_EQ(treeOf(elsewhere.path()), QStringList());
}

// One extension rule: the copy keeps what the decoder is told, the text after
// the first "." of the file's name.
TEST_F(FileCommandsTest, TheCopyKeepsTheExtensionTheDecoderIsGiven)
{
    // Unlike v.avi in an earlier test, this video file is expected to be copied.
    ASSERT_TRUE(writeBytes(content.filePath("data/video/clip.mpeg"), "RIFF....MPEG"));
    ASSERT_TRUE(writeBytes(content.filePath("data/animation/two.part.swf"), scrambled(movie)));
    const struct
    {
        const char *args;
        const char *copy;
        QByteArray bytes;
    } cases[] = {
        {"x;clip.mpeg;video;Клип", "Видео_Клип.mpeg", "RIFF....MPEG"},
        {"x;b.swf;animation;Мультик", "Анимация_Мультик.swf", movie},
        // Only the last "." counts: a Flash movie, deciphered.
        {"x;two.part.swf;animation;Два", "Анимация_Два.swf", movie},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // Nobody is logged in, so the root is the personal folder. It is emptied so that each case
        // leaves exactly one copy.
        QDir(folders()).removeRecursively();
        QDir().mkpath(folders());
        send("save_file", QString::fromUtf8(c.args));
        EXPECT_EQ(messages(), Messages({{Kind::Information, kCopied}}));
        EXPECT_EQ(treeOf(folders()), QStringList({QString::fromUtf8(c.copy)}));
        EXPECT_EQ(fileBytes(folders() + QString::fromUtf8(c.copy)), c.bytes);
    }
}
