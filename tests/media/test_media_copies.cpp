// The viewers' shared operations without a window: the companion file's
// name, saving it into a personal folder or elsewhere, centring.

#include "MediaCopies.h"
#include "uDecryptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;

namespace {

struct CompanionCase
{
    const char *dir;
    const char *file;
    const char *ext;
    const char *expected;
};

class CompanionNames : public ::testing::TestWithParam<CompanionCase>
{
};

TEST_P(CompanionNames, TakeTheNameLessItsLastThreeCharacters)
{
    const CompanionCase &c = GetParam();
    EXPECT_EQ(CompanionFile(QString::fromUtf8(c.dir), QString::fromUtf8(c.file), QString::fromUtf8(c.ext)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompanionNames,
    ::testing::Values(CompanionCase{"C/data\\animation\\", "урок1.dfg", "doc", "C/data/animation/урок1.doc"},
                      // With and without the trailing separator: the same file.
                      CompanionCase{"C/data\\animation", "урок1.dfg", "doc", "C/data/animation/урок1.doc"},
                      CompanionCase{"pics/", "рис2.jpg", "jpg", "pics/рис2.jpg"},
                      // A disguised picture's companion is the plain picture.
                      CompanionCase{"pics/", "рис2.vcx", "jpg", "pics/рис2.jpg"},
                      CompanionCase{"d/", "sub\\m.dfg", "doc", "d/sub/m.doc"},
                      // Too short to hold an extension, or leaving the folder.
                      CompanionCase{"d/", "ab", "doc", ""},
                      CompanionCase{"d/", "..\\x.dfg", "doc", ""}));

class SavingCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(app + "data/vocab"));
        ASSERT_TRUE(QDir().mkpath(app + "folders"));
        write(app + "data/vocab/term.doc", "the document");
    }

    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    bool saveToFolder(const QString &target, const QString &folder = QStringLiteral("8а\\Иванов Иван"))
    {
        return SaveMediaToPersonalFolder(app, app + "data\\vocab\\", QStringLiteral("term.dfg"), target,
                                         folder, QStringLiteral("doc"));
    }

    QTemporaryDir dir;
    QString app;
};

TEST_F(SavingCopies, MakeTheMissingFolderAndOverwriteAnEarlierCopy)
{
    const QString copy = app + QString::fromUtf8("folders/8а/Иванов Иван/Словарь_Масса.doc");
    ASSERT_TRUE(saveToFolder(QString::fromUtf8("Словарь_Масса")));
    EXPECT_EQ(read(copy), "the document");

    write(app + "data/vocab/term.doc", "second version");
    ASSERT_TRUE(saveToFolder(QString::fromUtf8("Словарь_Масса")));
    EXPECT_EQ(read(copy), "second version");

    // The pupil's folder was deleted meanwhile: made again.
    ASSERT_TRUE(QDir(app + "folders/8а").removeRecursively());
    ASSERT_TRUE(saveToFolder(QString::fromUtf8("Словарь_Масса")));
    EXPECT_EQ(read(copy), "second version");
}

TEST_F(SavingCopies, FailWithoutTouchingAnythingElse)
{
    // No companion beside the movie.
    EXPECT_FALSE(SaveMediaToPersonalFolder(app, app + "data/vocab/", QStringLiteral("none.dfg"),
                                           QStringLiteral("x"), QStringLiteral("8а"), QStringLiteral("doc")));
    // Names that would leave the personal folder.
    EXPECT_FALSE(saveToFolder(QStringLiteral("../../escape")));
    EXPECT_FALSE(saveToFolder(QStringLiteral("sub/escape")));
    EXPECT_FALSE(saveToFolder(QStringLiteral("x"), QStringLiteral("..\\..")));
    EXPECT_FALSE(QFileInfo::exists(app + "escape.doc"));
    EXPECT_FALSE(QFileInfo::exists(app + "folders/escape.doc"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/../x.doc"));
}

// Nobody logged in: the copy goes to the root of the personal folders,
// where the shell's own commands put theirs.
TEST_F(SavingCopies, WithNobodyLoggedInGoToTheRootOfThePersonalFolders)
{
    ASSERT_TRUE(saveToFolder(QString::fromUtf8("Словарь_Масса"), QString()));
    EXPECT_EQ(read(app + QString::fromUtf8("folders/Словарь_Масса.doc")), "the document");
    EXPECT_EQ(QDir(app + "folders").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // Names that leave the root are refused there too.
    EXPECT_FALSE(saveToFolder(QStringLiteral("../escape"), QString()));
    EXPECT_FALSE(QFileInfo::exists(app + "escape.doc"));

    // Without the root nothing is made in its place.
    ASSERT_TRUE(QDir(app + "folders").removeRecursively());
    EXPECT_FALSE(saveToFolder(QString::fromUtf8("Словарь_Масса"), QString()));
    EXPECT_FALSE(QFileInfo::exists(app + "folders"));
}

// A pupil's folder, or a class folder above it, that is a link takes no
// copy, wherever it leads: into another pupil's folder or out of the tree.
TEST_F(SavingCopies, RefuseAPupilsFolderThatIsALink)
{
    QTemporaryDir outside;
    const QString folders = app + "folders/";
    const QString other = folders + QString::fromUtf8("8а/Петров Пётр");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(other, folders + QString::fromUtf8("8а/Иванов Иван")));
    ASSERT_TRUE(QFile::link(folders + QString::fromUtf8("8а"), folders + QString::fromUtf8("8б")));
    ASSERT_TRUE(QFile::link(outside.path(), folders + QString::fromUtf8("8а/Сидоров Олег")));
    for (const char *pupil : {"8а\\Иванов Иван", "8б\\Петров Пётр", "8а/Сидоров Олег"})
        EXPECT_FALSE(saveToFolder(QStringLiteral("copy"), QString::fromUtf8(pupil))) << pupil;
    EXPECT_TRUE(QDir(other).isEmpty());
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // The real folder behind them takes it.
    EXPECT_TRUE(saveToFolder(QStringLiteral("copy"), QString::fromUtf8("8а\\Петров Пётр")));
    EXPECT_EQ(read(other + "/copy.doc"), "the document");
}

TEST_F(SavingCopies, LeaveAReadOnlyCopyAsItWas)
{
    const QString folder = app + QString::fromUtf8("folders/8а");
    ASSERT_TRUE(QDir().mkpath(folder));
    write(folder + "/copy.doc", "kept");
    ASSERT_TRUE(QFile::setPermissions(folder + "/copy.doc", QFileDevice::ReadOwner));
    EXPECT_FALSE(saveToFolder(QStringLiteral("copy"), QString::fromUtf8("8а")));
    EXPECT_EQ(read(folder + "/copy.doc"), "kept");
}

TEST_F(SavingCopies, SaveElsewhereWritesTheDecodedCompanion)
{
    // A scrambled ".doc" is copied as stored: documents have no test.
    const QString target = app + "chosen.doc";
    ASSERT_TRUE(SaveMediaAs(app + "data/vocab", QStringLiteral("term.dfg"), target, QStringLiteral("doc")));
    EXPECT_EQ(read(target), "the document");

    EXPECT_FALSE(SaveMediaAs(app + "data/vocab", QStringLiteral("gone.dfg"), target, QStringLiteral("doc")));
    EXPECT_EQ(read(target), "the document");
    // A folder where the file should go.
    EXPECT_FALSE(SaveMediaAs(app + "data/vocab", QStringLiteral("term.dfg"), app + "folders",
                             QStringLiteral("doc")));
}

struct CentreCase
{
    QRect area;
    QSize window;
    QPoint expected;
};

class Centring : public ::testing::TestWithParam<CentreCase>
{
};

TEST_P(Centring, HalvesEachExtentOnItsOwn)
{
    const CentreCase &c = GetParam();
    EXPECT_EQ(CentredOnWorkArea(c.area, c.window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Centring,
    ::testing::Values(
        // 1024 × 738: 512 − 400, 369 − 281 (563 div 2).
        CentreCase{QRect(0, 0, 1024, 738), QSize(800, 563), QPoint(112, 88)},
        // Odd extents: each halved on its own, so 1 less than (area − window) / 2 rounds.
        CentreCase{QRect(0, 0, 1023, 767), QSize(801, 563), QPoint(111, 102)},
        // A work area off the origin (a taskbar on the left or top).
        CentreCase{QRect(60, 30, 1220, 994), QSize(400, 300), QPoint(470, 377)},
        // Taller or wider than the work area: the screen's edge, not the area's.
        CentreCase{QRect(60, 30, 1220, 994), QSize(400, 994), QPoint(470, 0)},
        CentreCase{QRect(60, 30, 1220, 994), QSize(1300, 300), QPoint(0, 377)}));

} // namespace
