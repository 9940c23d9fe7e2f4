// Folder handles and the safe write: links pointing out of a folder, names
// the file system refuses, permissions whatever the umask, and a link swapped
// in while a write runs.

#include <FolderHandle.h>
#include <Path.h>
#include <SafeFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velorix;

namespace {

// Writes fixtures with plain Qt rather than the classes under test. A failed ASSERT here only
// returns from this helper, so the test goes on and fails later on the missing content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// An unopenable file yields the marker "<unreadable>" instead of an empty array, so it can never
// pass for an expected empty or written file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are included so that any leftover temporary, whatever its name,
// changes the list. The list is sorted so comparisons do not depend on directory order.
QStringList entries(const QString &folder)
{
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

// lstat reads a link's own mode, not its target's. The 07777 mask keeps the set-id and sticky
// bits, which the set-group test checks. On failure it returns mode_t(-1), which equals no
// expected mode.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The && chain stops at the first failing step, so commit runs only after a successful open and
// write. The error text is copied out whether or not the write succeeded.
bool write(const FolderHandle &folder, const QString &name, const QByteArray &bytes,
           QFile::Permissions permissions = SharedFilePermissions, QString *error = nullptr)
{
    SafeFile file(folder, name, permissions);
    const bool done = file.open() && file.write(bytes) && file.commit();
    if (error)
        *error = file.errorString();
    return done;
}

// umask returns the previous mask, and the destructor puts it back, so a mask tried in one loop
// round does not reach later rounds or tests.
struct UmaskGuard
{
    explicit UmaskGuard(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved); }
    mode_t saved;
};

// A root folder with a folder and links inside, and a place outside it.
class Tree : public ::testing::Test
{
protected:
    Tree()
    {
        root = tmp.filePath("root");
        outside = tmp.filePath("outside");
        QDir().mkpath(root + "/in");
        QDir().mkpath(outside);
        writeFile(outside + "/secret", "outside");
        writeFile(root + "/in/file", "inside");
        // Two links stay inside root: alias points to root/in and in/same to in/file. Two lead
        // out: out points to the outside folder and in/leak to outside/secret.
        QFile::link(outside, root + "/out");
        QFile::link(root + "/in", root + "/alias");
        QFile::link(outside + "/secret", root + "/in/leak");
        QFile::link(root + "/in/file", root + "/in/same");
    }

    QTemporaryDir tmp;
    QString root;
    QString outside;
};

} // namespace

TEST_F(Tree, LinksAreFollowedOnlyWhereTheyStayInside)
{
    const FolderHandle top = FolderHandle::open(root);
    ASSERT_TRUE(top.isOpen()) << top.errorString().toStdString();

    const struct
    {
        const char *path;
        bool opens;
    } folders[] = {
        {"in", true},
        {"alias", true},
        {"out", false},
        {"in/../out", false},
        {"out/..", false},
        {"in\\..\\alias", true},
    };
    // openInside resolves the whole path and opens it only if the result stays under top. For
    // "out/..", the path text looks like root itself, but the walk goes through the link to
    // outside, so its parent is the temporary folder and the open is refused. The test expects
    // backslashes to act as separators: in, .., alias leads back to root/in.
    for (const auto &c : folders) {
        const FolderHandle folder = FolderHandle::openInside(root + "/" + c.path, top);
        EXPECT_EQ(folder.isOpen(), c.opens) << c.path;
        if (!c.opens) {
            EXPECT_FALSE(folder.errorString().isEmpty()) << c.path;
        }
    }

    // One level at a time, a link is never entered, wherever it leads.
    EXPECT_TRUE(top.child("in").isOpen());
    // child refuses a link even when it stays inside (alias), and it refuses "..".
    EXPECT_FALSE(top.child("alias").isOpen());
    EXPECT_FALSE(top.child("out").isOpen());
    EXPECT_FALSE(top.child("..").isOpen());
    EXPECT_EQ(top.kindOf("out"), FolderHandle::EntryKind::Link);
    EXPECT_EQ(top.kindOf("in"), FolderHandle::EntryKind::Folder);
    EXPECT_EQ(top.kindOf("none"), FolderHandle::EntryKind::Missing);

    const struct
    {
        const char *path;
        bool reads;
    } files[] = {
        {"in/file", true},
        {"in/same", true},
        {"alias/file", true},
        {"in/leak", false},
        {"out/secret", false},
        {"in", false},
    };
    // Reading follows links whose final target is inside top (in/same, alias/file) and refuses
    // leak and out/secret, whose targets are outside. A folder ("in") is refused, with an error.
    for (const auto &c : files) {
        QFile file;
        QString error;
        EXPECT_EQ(openFileForReading(file, root + "/" + c.path, &top, &error), c.reads) << c.path;
        if (c.reads)
            EXPECT_EQ(file.readAll(), "inside") << c.path;
        else
            EXPECT_FALSE(error.isEmpty()) << c.path;
    }
}

// A plain open of a FIFO for reading would block until a writer appears. The test would hang here
// if the check came after the open.
TEST_F(Tree, APipeIsRefusedWithoutWaitingForAWriter)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/in/pipe").constData(), 0600), 0);
    QFile file;
    QString error;
    EXPECT_FALSE(openFileForReading(file, root + "/in/pipe", nullptr, &error));
    EXPECT_TRUE(error.contains("not a file")) << error.toStdString();
}

TEST_F(Tree, AWholeFileIsReadAndAnythingElseRefused)
{
    writeFile(root + "/in/movie", QByteArray(5000, 'm'));
    writeFile(root + "/in/empty", QByteArray());
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/in/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/in/movie", root + "/in/link"));
    ASSERT_TRUE(QFile::link(root + "/in/gone", root + "/in/dangling"));
    // The limit is inclusive: 5000 bytes pass with a limit of 5000 and are refused with 4999. An
    // empty file with a limit of 0 gives an empty array, not nullopt. With no folder bound, a link
    // to a regular file is followed, while a dangling link fails at the open.
    const struct
    {
        const char *name;
        qint64 limit;
        qsizetype size; // -1: refused
        const char *reason;
    } cases[] = {
        {"movie", 5000, 5000, ""},       {"link", 1 << 20, 5000, ""},
        {"empty", 0, 0, ""},             {"movie", 4999, -1, "larger than 4999 bytes"},
        {"pipe", 1 << 20, -1, "not a file"}, {".", 1 << 20, -1, "not a file"},
        {"dangling", 1 << 20, -1, "Cannot open"}, {"missing", 1 << 20, -1, "Cannot open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<QByteArray> bytes =
            readRegularFile(root + "/in/" + QString::fromLatin1(c.name), c.limit, &error);
        if (c.size < 0) {
            EXPECT_FALSE(bytes);
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        } else {
            ASSERT_TRUE(bytes) << error.toStdString();
            EXPECT_EQ(bytes->size(), c.size);
            // Counting 'm' checks that the content is the file's bytes, not just that the size
            // matches.
            EXPECT_EQ(bytes->count('m'), c.size);
        }
    }
}

TEST_F(Tree, TheSafeWriteRefusesWhatItMustNotReplace)
{
    const FolderHandle in = FolderHandle::open(root + "/in");
    writeFile(root + "/in/locked", "kept");
    QFile::setPermissions(root + "/in/locked", QFile::ReadOwner);
    QDir().mkpath(root + "/in/folder");
    const QStringList before = entries(root + "/in");

    // "locked" is refused because it is read-only, even though the write only replaces the entry.
    // ".." and "a/b" are refused because only a bare name is accepted.
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"locked", "read-only"},
        {"folder", "folder"},
        {"leak", "link"},
        {"..", "no file name"},
        {"a/b", "no file name"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(write(in, c.name, "new", SharedFilePermissions, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.reason)) << c.name << ": " << error.toStdString();
    }
    // Every refused write must leave the folder as it was, with no temporary left behind.
    EXPECT_EQ(entries(root + "/in"), before) << "no temporary is left behind";
    EXPECT_EQ(readFile(root + "/in/locked"), "kept");
    EXPECT_EQ(readFile(outside + "/secret"), "outside");

    // A closed folder writes nothing and says why.
    QString error;
    // Opening a folder that does not exist gives a closed handle, and a write into it fails with a
    // reason.
    EXPECT_FALSE(write(FolderHandle::open(root + "/none"), "x", "new", SharedFilePermissions, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Tree, ACancelledOrUncommittedWriteKeepsTheOldFile)
{
    const FolderHandle in = FolderHandle::open(root + "/in");
    {
        SafeFile file(in, "file", SharedFilePermissions);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
    }
    {
        SafeFile file(in, "file", SharedFilePermissions);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        file.cancel();
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(readFile(root + "/in/file"), "inside");
    EXPECT_EQ(entries(root + "/in"), QStringList({"file", "leak", "same"}));
}

TEST_F(Tree, PermissionsAreTheCallersWhateverTheUmask)
{
    const FolderHandle in = FolderHandle::open(root + "/in");
    writeFile(root + "/in/wide", "old");
    QFile::setPermissions(root + "/in/wide", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                 | QFile::WriteOther);
    // Each umask, even 0777, which would clear every bit if it were applied, must give exactly the
    // requested modes: 0660 for shared files, 0600 for owner-only files, 0770 for folders.
    for (const mode_t mask : {mode_t(0), mode_t(077), mode_t(0777)}) {
        SCOPED_TRACE(mask);
        UmaskGuard guard(mask);
        ASSERT_TRUE(write(in, "report.html", "r"));
        EXPECT_EQ(modeOf(root + "/in/report.html"), mode_t(0660));
        // "wide" was 0606 before; replacing it with owner-only permissions gives 0600, so the old
        // wider mode is not carried over.
        ASSERT_TRUE(write(in, "wide", "new", OwnerOnlyPermissions));
        EXPECT_EQ(modeOf(root + "/in/wide"), mode_t(0600));
        // arg prints the mask in decimal (0, 63, 511), so each round makes a fresh folder and a
        // fresh path.
        const QString made = QStringLiteral("made%1").arg(mask);
        ASSERT_TRUE(in.makeChild(made, SharedFolderPermissions));
        EXPECT_EQ(modeOf(root + "/in/" + made), mode_t(0770));
        EXPECT_FALSE(in.makeChild(made, SharedFolderPermissions)) << "made only once";
        const QString deep = tmp.filePath(QStringLiteral("config%1/a/b").arg(mask));
        ASSERT_TRUE(makeFolderPath(deep, SharedFolderPermissions));
        EXPECT_EQ(modeOf(deep), mode_t(0770));
        // The intermediate folder "a" that makeFolderPath creates gets 0770 as well, not only the
        // last level.
        EXPECT_EQ(modeOf(QFileInfo(deep).path()), mode_t(0770));
    }
    EXPECT_EQ(readFile(root + "/in/wide"), "new");
}

TEST_F(Tree, WhatIsMadeKeepsTheInstallationsGroup)
{
    // Only root may chown a folder to a group it is not in.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another group";
    const gid_t group = 65534;
    const QByteArray shared = QFile::encodeName(root + "/shared");
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chown(shared.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(shared.constData(), 02770), 0);

    const FolderHandle folder = FolderHandle::open(root + "/shared");
    ASSERT_TRUE(folder.makeChild("8б", SharedFolderPermissions));
    const FolderHandle classFolder = folder.child("8б");
    ASSERT_TRUE(write(classFolder, "report.html", "r"));

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root + "/shared/8б").constData(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    // 0770 was requested, yet 02770 is expected: the parent's set-group bit is kept on the new
    // folder.
    EXPECT_EQ(st.st_mode & 07777, mode_t(02770)) << "the set-group bit carries the group further down";
    ASSERT_EQ(::stat(QFile::encodeName(root + "/shared/8б/report.html").constData(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0660));
}

TEST_F(Tree, NamesTheFileSystemRefusesFailCleanly)
{
    const FolderHandle in = FolderHandle::open(root + "/in");
    const QStringList before = entries(root + "/in");
    QString error;
    // More than NAME_MAX bytes in one level.
    EXPECT_FALSE(write(in, QString(200, QChar(0x44F)), "x", SharedFilePermissions, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(entries(root + "/in"), before);

    // More than PATH_MAX bytes in a path: refused as no folder, nothing made.
    QString deep = root + "/in";
    // Adds 101-byte levels ("/" plus 100 letters) until the encoded path passes 4096 bytes.
    while (QFile::encodeName(deep).size() <= 4096)
        deep += "/" + QString(100, QLatin1Char('d'));
    const FolderHandle tooDeep = FolderHandle::openInside(deep, FolderHandle::open(root));
    EXPECT_FALSE(tooDeep.isOpen());
    EXPECT_FALSE(tooDeep.errorString().isEmpty());
    QFile file;
    EXPECT_FALSE(openFileForReading(file, deep + "/x", nullptr, &error));
    EXPECT_FALSE(saveFile(deep + "/x", "x", SharedFilePermissions, &error));
    // Neither the open nor saveFile may create any of the deep levels before failing.
    EXPECT_EQ(entries(root + "/in"), before);
}

TEST_F(Tree, ALookAlikeOfASlashStaysOneLevelInside)
{
    const FolderHandle in = FolderHandle::open(root + "/in");
    // U+2215 looks like a slash but is not a separator, so the name stays a single entry inside
    // "in". The temporary folder still holds only "outside" and "root".
    const QString name = QString::fromUtf16(u"..\u2215..\u2215secret");
    ASSERT_TRUE(path::isBareName(name));
    ASSERT_TRUE(write(in, name, "inside"));
    EXPECT_TRUE(QFileInfo(root + "/in/" + name).isFile());
    EXPECT_TRUE(in.fileNames().contains(name));
    EXPECT_EQ(readFile(outside + "/secret"), "outside");
    EXPECT_EQ(entries(tmp.path()), QStringList({"outside", "root"}));
}

TEST_F(Tree, FileNamesListFilesAndLinksToFilesNotFolders)
{
    QStringList names = FolderHandle::open(root + "/in").fileNames();
    names.sort();
    // "leak" is listed because the listing keeps links to files, even ones pointing outside. root
    // holds only folders and links to folders, so its list is empty.
    EXPECT_EQ(names, QStringList({"file", "leak", "same"}));
    names = FolderHandle::open(root).fileNames();
    EXPECT_TRUE(names.isEmpty()) << names.join(',').toStdString();
}

// A folder swapped for a link to outside, back and forth, while writes go on:
// every write lands inside or is refused, none outside.
TEST_F(Tree, ALinkSwappedInWhileWritingNeverTakesTheWriteOutside)
{
    const QString pupil = root + "/pupil";
    const QString spare = root + "/spare";
    QDir().mkpath(pupil);
    ASSERT_TRUE(QFile::link(outside, spare));
    const QByteArray a = QFile::encodeName(pupil);
    const QByteArray b = QFile::encodeName(spare);

    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps the two names in one step, so "pupil" is alternately the real folder
    // and the link to outside.
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    const FolderHandle top = FolderHandle::open(root);
    int written = 0;
    for (int i = 0; i < 20000; ++i) {
        // Each round resolves the path again, so the handle is taken at whatever the swapper left
        // at that moment.
        const FolderHandle folder = FolderHandle::openInside(pupil, top);
        written += write(folder, "report.html", "r") ? 1 : 0;
    }
    stop = true;
    swapper.join();

    // Any write that went through the link would leave report.html beside secret.
    EXPECT_EQ(entries(outside), QStringList({"secret"}));
    // Without at least one successful write, the empty outside folder would prove nothing.
    EXPECT_GT(written, 0) << "the swap left no time to write at all";
}
