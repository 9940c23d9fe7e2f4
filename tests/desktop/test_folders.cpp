/*
 * Tests the helpers that guard the personal folders below an installation root. Two checks decide
 * whether a folder name or a pupil's name parts would lead out of the root, CreateUserFolder makes
 * folders one level at a time, and DeleteFolderTree removes one pupil's folder. Each filesystem
 * test builds a fresh Install in a temporary directory, with a sibling "outside" folder whose
 * contents must survive. Some tests hand the tree to kNobody and delete through withoutPrivileges,
 * so permissions are met as an unprivileged user meets them. One test swaps a subfolder with a
 * link to outside while the deletion runs.
 */
#include <Privileges.h>
#include <uMisc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;
namespace fs = std::filesystem;

using velorix::test::withoutPrivileges;

namespace {

// Owner and group that handToNobody gives the whole temporary tree.
constexpr uid_t kNobody = 65534;


// Goes through Qt's file name encoding, so Cyrillic names reach std::filesystem and the POSIX
// calls as the same bytes that Qt uses.
fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The ASSERT in a void helper returns only from the helper, so the calling test carries on after a
// failed write.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

void makeDirs(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// QFileInfo::exists follows links and is false for a dangling one, so isSymLink also counts a link
// whose target has gone.
bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// An installation folder in a temporary place: AppDir with the root of the
// personal folders, and a place outside it that nothing may touch.
struct Install
{
    // tmp must be declared first: members are initialised in declaration order, and the paths
    // below are built from tmp.path().
    QTemporaryDir tmp;
    // appDir and root end in "/", so the tests append names to them directly.
    QString appDir = tmp.path() + "/app/";
    QString root = appDir + "folders/";
    QString outside = tmp.path() + "/outside/";

    Install()
    {
        QDir().mkpath(root);
        QDir().mkpath(outside);
        // keep.txt is the file that the tests check is still there after every deletion.
        writeFile(outside + "keep.txt");
    }

    // Hands the whole temporary tree to "nobody" so that an unprivileged
    // child can work in it (as root only; otherwise it is ours already).
    void handToNobody() const
    {
        // Without root the tree already belongs to the running user.
        if (geteuid() != 0)
            return;
        const fs::path top = fsPath(tmp.path());
        ASSERT_EQ(::chown(top.c_str(), kNobody, kNobody), 0);
        // lchown re-owns each link itself and never its target, which may lie outside the tree.
        for (const auto &entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
};

// Keeps the test process's current directory as it was.
struct CurrentDirGuard
{
    // The path is saved at construction and restored by the destructor, which also runs when an
    // ASSERT ends the test early.
    QString saved = QDir::currentPath();
    ~CurrentDirGuard() { QDir::setCurrent(saved); }
};

} // namespace

TEST(FolderNames, EscapingNamesAreRecognised)
{
    const struct
    {
        const char *name;
        bool escapes;
    } cases[] = {
        {"8б\\Петров Пётр", false},
        {"8б/Петров Пётр", false},
        {"Сидорова Анна", false},
        {"a..b\\..c", false},
        {"", true},
        {"/etc", true},
        {".", true},
        {"..", true},
        {"8б\\..", true},
        {"8б\\..\\..\\x", true},
        {"8б/../../x", true},
        {"8б\\.\\x", true},
        {"8б\\\\x", true},
        {"8б\\", true},
    };
    // Both "\\" and "/" separate levels. An empty, absolute, "." or ".." name escapes, as does any
    // "." or ".." level or any empty level (doubled or trailing separator). ".." inside a longer
    // level, as in "a..b", does not.
    for (const auto &c : cases)
        EXPECT_EQ(FolderNameEscapesRoot(QString::fromUtf8(c.name)), c.escapes) << c.name;
}

TEST(FolderNames, PupilsWithSeparatorsInTheirNamesAreRefused)
{
    const struct
    {
        const char *surname;
        const char *firstName;
        const char *classLetter;
        bool escapes;
    } cases[] = {
        {"Петров", "Пётр", "б", false},
        {"..", "", "б", false}, // the blank keeps ".. " a plain name
        {"Петров", "Пётр", ".", false},
        {"a/b", "Пётр", "б", true},
        {"Петров", "x\\y", "б", true},
        {"Петров", "Пётр", "/../..", true},
        {"Петров", "Пётр", "\\..\\..", true},
        {"../../..", "x", "б", true},
    };
    // A separator in any of the three parts escapes, whichever kind it is. A class letter of just
    // "." does not.
    for (const auto &c : cases) {
        EXPECT_EQ(PupilNameEscapesRoot(QString::fromUtf8(c.surname), QString::fromUtf8(c.firstName),
                                       QString::fromUtf8(c.classLetter)),
                  c.escapes)
            << c.surname << " | " << c.firstName << " | " << c.classLetter;
    }
}

TEST(CreateUserFolder, CreatesLevelByLevelAndOnlyInsideTheRoot)
{
    const struct
    {
        const char *label;
        QStringList before; // folders below the install folder made first
        const char *name;
        bool rootMissing;
        QStringList present; // below the install folder afterwards
        QStringList absent;
    } cases[] = {
        {"first pupil of a class", {}, "8б\\Петров Пётр", false,
         {"folders/8б", "folders/8б/Петров Пётр"}, {}},
        {"second pupil reuses the class folder", {"folders/8б/Петров Пётр"}, "8б\\Сидоров Иван", false,
         {"folders/8б/Петров Пётр", "folders/8б/Сидоров Иван"}, {}},
        {"login form with its parent present", {"folders/8б"}, "8б/Петров Пётр", false,
         {"folders/8б/Петров Пётр"}, {}},
        {"login form without its parent", {}, "8б/Петров Пётр", false, {}, {"folders/8б"}},
        {"privileged user", {}, "Сидорова Анна", false, {"folders/Сидорова Анна"}, {}},
        {"root missing", {}, "8б\\Петров Пётр", true, {}, {"folders", "8б"}},
        {"climbing out", {"folders/8б"}, "8б\\..\\..\\escaped", false, {}, {"escaped", "folders/escaped"}},
        {"climbing out in one piece", {"folders/8б"}, "8б/../../escaped", false, {}, {"escaped"}},
        {"empty name", {}, "", true, {}, {"folders"}},
    };
    // Every case gets its own Install, so folders made by one case cannot affect the next.
    for (const auto &c : cases) {
        Install install;
        if (c.rootMissing)
            QDir(install.root).removeRecursively();
        for (const QString &dir : c.before)
            makeDirs(install.appDir + dir);
        // The result is judged only from what exists on disk afterwards. The backslash form makes
        // the class level and then the pupil level. The slash form makes only its last level, so
        // without its parent nothing appears. With the root removed, nothing is made, not even the
        // root.
        CreateUserFolder(install.root, QString::fromUtf8(c.name));
        for (const QString &dir : c.present)
            EXPECT_TRUE(QFileInfo(install.appDir + dir).isDir()) << c.label << ": " << dir.toStdString();
        for (const QString &dir : c.absent)
            EXPECT_FALSE(exists(install.appDir + dir)) << c.label << ": " << dir.toStdString();
    }
}

TEST(DeleteFolderTree, RemovesReadOnlyHiddenAndNestedEntriesAndKeepsTheClassFolder)
{
    Install install;
    const QString pupil = install.root + "8б/Петров Пётр";
    makeDirs(pupil + "/вложенная/глубже");
    makeDirs(pupil + "/.скрытая");
    makeDirs(pupil + "/только чтение");
    writeFile(pupil + "/Видео_Падение тел.avi");
    writeFile(pupil + "/.hidden");
    writeFile(pupil + "/.скрытая/файл");
    writeFile(pupil + "/вложенная/глубже/отчёт.html");
    writeFile(pupil + "/только чтение/внутри.txt");
    writeFile(pupil + "/readonly.txt");
    // A link to a folder outside goes as a link; what it points to stays.
    ASSERT_TRUE(QFile::link(install.outside, pupil + "/ссылка"));
    const QString outsideFile = install.outside + "только чтение.txt";
    writeFile(outsideFile);
    // The target outside is made read-only, so the end of the test can show that deleting the link
    // did not change its permissions.
    QFile::setPermissions(outsideFile, QFile::ReadOwner);
    ASSERT_TRUE(QFile::link(outsideFile, pupil + "/ссылка на файл"));
    QFile::setPermissions(pupil + "/readonly.txt", QFile::ReadOwner);
    QFile::setPermissions(pupil + "/вложенная/глубже/отчёт.html", QFile::ReadOwner);
    QFile::setPermissions(pupil + "/только чтение/внутри.txt", QFile::ReadOwner);
    QFile::setPermissions(pupil + "/только чтение", QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(pupil + "/вложенная", QFile::ReadOwner | QFile::ExeOwner);
    // The pupil folder and two of its subfolders lose write permission, so their entries cannot be
    // removed until write is given back. Even so, the deletion is expected to succeed.
    QFile::setPermissions(pupil, QFile::ReadOwner | QFile::ExeOwner);
    // As root, this makes every entry, the read-only ones included, belong to the user the
    // deletion will run as.
    install.handToNobody();

    const QString folder = pupil;
    const QString root = install.root;
    // withoutPrivileges returns what the lambda returns, so a FolderError shows up as false.
    const bool deleted = withoutPrivileges([&] {
        try {
            DeleteFolderTree(folder, root);
            return true;
        } catch (const FolderError &) {
            return false;
        }
    });
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(exists(pupil));
    EXPECT_TRUE(QFileInfo(install.root + "8б").isDir()) << "the class folder stays, empty or not";
    EXPECT_TRUE(QFileInfo::exists(install.outside + "keep.txt"));
    // The User bits depend on who is asking, so they are masked out. What remains must still be
    // exactly ReadOwner.
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(outsideFile) & ~userBits, QFile::ReadOwner)
        << "a link's target keeps its permissions";
}

TEST(DeleteFolderTree, AMissingFolderIsNoError)
{
    Install install;
    makeDirs(install.root + "8б");
    // Neither a missing pupil folder in an existing class nor a missing class folder is an error,
    // and the existing class folder stays.
    EXPECT_NO_THROW(DeleteFolderTree(install.root + "8б/Петров Пётр", install.root));
    EXPECT_NO_THROW(DeleteFolderTree(install.root + "9в/Никто", install.root));
    EXPECT_TRUE(QFileInfo(install.root + "8б").isDir());
}

TEST(DeleteFolderTree, AResistingEntryIsRaisedAfterEverythingElseWent)
{
    // Only root can create the folder below that stays root-owned while the rest of the tree is
    // handed over.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder that its deleter cannot change";
    Install install;
    const QString pupil = install.root + "8б/Петров Пётр";
    makeDirs(pupil + "/а");
    makeDirs(pupil + "/я");
    writeFile(pupil + "/а/первый.txt");
    writeFile(pupil + "/я/последний.txt");
    install.handToNobody();
    // Owned by root: "nobody" can neither empty nor open it up.
    makeDirs(pupil + "/м чужая");
    writeFile(pupil + "/м чужая/занят.txt");

    CurrentDirGuard guard;
    // The deletion below uses relative paths from appDir. Inside the lambda the test checks that
    // the current directory is the same after the error. In name order the root-owned folder lies
    // between "а" and "я".
    ASSERT_TRUE(QDir::setCurrent(install.appDir));
    const QString root = install.root;
    const bool raisedInPlace = withoutPrivileges([&] {
        const QString before = QDir::currentPath();
        try {
            DeleteFolderTree(QStringLiteral("folders/8б/Петров Пётр"), QStringLiteral("folders/"));
        } catch (const FolderError &error) {
            // The file that resisted is named, not the folder.
            return QDir::currentPath() == before && error.path().endsWith("/м чужая/занят.txt");
        }
        return false;
    });
    EXPECT_TRUE(raisedInPlace) << "FolderError naming the resisting file raised, current directory unchanged";
    // currentPath reports the resolved directory, so appDir is compared in canonical form.
    EXPECT_EQ(QDir::currentPath(), QDir(install.appDir).canonicalPath());
    EXPECT_TRUE(QFileInfo::exists(pupil + "/м чужая/занят.txt"));
    EXPECT_FALSE(exists(pupil + "/а"));
    EXPECT_FALSE(exists(pupil + "/я")) << "entries after the resisting one are deleted too";
}

// A folder inside the pupil's folder swapped for a link to outside, back and
// forth, while the deletion runs: what lies outside stays.
TEST(DeleteFolderTree, ALinkSwappedInWhileDeletingIsRemovedAsALink)
{
    Install install;
    const QString classFolder = install.root + "8б/";
    const QString pupil = classFolder + "Петров Пётр";
    const QString victim = install.outside + "жертва.txt";
    // The encoded names are computed once, because the swapping thread passes them to renameat2
    // over and over.
    const QByteArray sub = QFile::encodeName(pupil + "/sub");
    const QByteArray spare = QFile::encodeName(classFolder + "spare");
    makeDirs(classFolder);
    writeFile(victim);

    int round = 0;
    // Up to 2000 rounds, stopping as soon as the victim disappears. round then tells in which
    // round it went.
    for (; round < 2000 && QFileInfo::exists(victim); ++round) {
        // The spare is a link to outside again; the pupil's folder full again.
        fs::remove_all(fsPath(classFolder + "spare"));
        ASSERT_EQ(::symlink(QFile::encodeName(install.outside).constData(), spare.constData()), 0);
        makeDirs(pupil + "/sub/deeper");
        writeFile(pupil + "/sub/deeper/a.txt");
        writeFile(pupil + "/sub/b.txt");

        std::atomic<bool> stop{false};
        // RENAME_EXCHANGE swaps the two names in one step, so pupil/sub keeps alternating between
        // a real folder and the link to outside while DeleteFolderTree walks it.
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE);
        });
        // Failures are tolerated here; the round only has to leave the outside untouched.
        try {
            DeleteFolderTree(pupil, install.root);
        } catch (const FolderError &) {
            // A swap in the middle may leave a level behind; only outside matters.
        }
        // The swapper is stopped and joined before the next round rebuilds the folders it renames.
        stop = true;
        swapper.join();
    }
    EXPECT_TRUE(QFileInfo::exists(victim)) << "deleted in round " << round;
    EXPECT_TRUE(QFileInfo::exists(install.outside + "keep.txt"));
}

TEST(DeleteFolderTree, LeavesTheCurrentDirectoryAsFound)
{
    Install install;
    const QString pupil = install.root + "8б/Петров Пётр";
    makeDirs(pupil + "/вложенная");
    writeFile(pupil + "/вложенная/файл");
    writeFile(install.root + "8б/не папка");

    CurrentDirGuard guard;
    ASSERT_TRUE(QDir::setCurrent(install.appDir));
    const QString before = QDir::currentPath();

    // Relative paths with backslashes only are resolved like "/" forms against the current
    // directory.
    EXPECT_NO_THROW(DeleteFolderTree("folders\\8б\\Петров Пётр", "folders\\"));
    EXPECT_FALSE(exists(pupil));
    EXPECT_EQ(QDir::currentPath(), before);

    // A file where the folder should be is no folder of the pupil's: left as
    // it was, as a missing folder is.
    QFile::setPermissions(install.root + "8б/не папка", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_NO_THROW(DeleteFolderTree("folders/8б/не папка", "folders/"));
    EXPECT_TRUE(QFileInfo(install.root + "8б/не папка").isFile());
    EXPECT_EQ(QDir::currentPath(), before);
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(install.root + "8б/не папка") & ~userBits,
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST(DeleteFolderTree, RefusesEverythingThatIsNotStrictlyBelowTheRoot)
{
    Install install;
    makeDirs(install.root + "8б");
    makeDirs(install.appDir + "folders2/жертва");
    makeDirs(install.outside + "Петров Пётр");
    writeFile(install.outside + "Петров Пётр/keep.txt");
    // A class folder that is a link to a place outside the root.
    ASSERT_TRUE(QFile::link(install.outside, install.root + "8в"));

    const struct
    {
        const char *label;
        QString folder;
    } cases[] = {
        {"the root itself", install.root},
        {"the root without its slash", install.appDir + "folders"},
        {"above the root", install.appDir},
        {"climbing out", install.root + "8б/../../folders2/жертва"},
        {"climbing out with backslashes", install.root + "8б\\..\\..\\folders2\\жертва"},
        {"a sibling that shares the root's name", install.appDir + "folders2/жертва"},
        {"an absolute path elsewhere", install.outside},
        {"a missing folder elsewhere", install.outside + "нет такой"},
        {"through a linked class folder", install.root + "8в/Петров Пётр"},
    };
    // Every case must throw FolderError. Afterwards the test confirms that nothing was removed.
    // "folders2" begins with the root's name, so comparing the root only as a text prefix would
    // let that case through.
    for (const auto &c : cases)
        EXPECT_THROW(DeleteFolderTree(c.folder, install.root), FolderError) << c.label;

    EXPECT_TRUE(QFileInfo(install.appDir + "folders2/жертва").isDir());
    EXPECT_TRUE(QFileInfo::exists(install.outside + "keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(install.outside + "Петров Пётр/keep.txt"));
    EXPECT_TRUE(QFileInfo(install.root + "8б").isDir());
}

TEST(DeleteFolderTree, APupilFolderThatIsALinkLosesOnlyTheLink)
{
    Install install;
    makeDirs(install.root + "8б");
    // Here the pupil folder itself is a link to outside. Only the link may go; keep.txt behind it
    // stays.
    ASSERT_TRUE(QFile::link(install.outside, install.root + "8б/Петров Пётр"));
    EXPECT_NO_THROW(DeleteFolderTree(install.root + "8б/Петров Пётр", install.root));
    EXPECT_FALSE(exists(install.root + "8б/Петров Пётр"));
    EXPECT_TRUE(QFileInfo::exists(install.outside + "keep.txt"));
}
