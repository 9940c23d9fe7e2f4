// The one rule for names and paths the course hands over, against a table of
// hostile names.

#include <Path.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;

namespace {

// Builds a QString from a NUL-terminated UTF-16 literal, so the Cyrillic and look-alike characters
// in the tables arrive exactly as written, whatever the narrow source encoding.
QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

} // namespace

TEST(PathRule, HostileNamesAreJudgedOnePlace)
{
    // Each row states what isBareName and staysInside must answer for one name; the label only
    // feeds SCOPED_TRACE, so a failing row can be told apart.
    const struct
    {
        const char *label;
        QString name;
        bool bare;    // a name in the folder itself
        bool inside;  // a path that stays inside the folder as written
    } cases[] = {
        {"plain report name", "report.html", true, true},
        {"personal folder name", text(u"8б\\Петров Пётр"), false, true},
        {"login form of it", text(u"8б/Петров Пётр"), false, true},
        {"empty", "", false, false},
        {"dot", ".", false, false},
        {"dot dot", "..", false, false},
        {"three dots are a name", "...", true, true},
        {"climbing out", "a/../..", false, false},
        {"climbing out the Windows way", "a\\..\\..", false, false},
        {"absolute", "/etc/passwd", false, false},
        {"a server share", "\\\\server\\x", false, false},
        {"a drive root", "C:\\x", false, false},
        {"a drive-relative name", "c:x", false, false},
        {"a colon further on is a character", "ab:c", true, true},
        {"a backslash separates", "a\\b", false, true},
        {"an empty level", "a//b", false, false},
        {"a dot level", "a/./b", false, false},
        {"a trailing separator", "a/", false, false},
        {"an embedded NUL", QString::fromUtf8("a\0b", 3), false, false},
        {"NUL at the end", QString::fromUtf8("a\0", 2), false, false},
        // Look-alikes of "/", "\" and "." are ordinary characters here.
        {"division slash U+2215", text(u"a\u2215b"), true, true},
        {"fraction slash U+2044", text(u"a\u2044b"), true, true},
        {"full-width solidus U+FF0F", text(u"a\uFF0Fb"), true, true},
        {"full-width reverse solidus U+FF3C", text(u"a\uFF3Cb"), true, true},
        {"full-width full stops U+FF0E", text(u"\uFF0E\uFF0E"), true, true},
        {"one dot leaders U+2024", text(u"\u2024\u2024"), true, true},
        {"look-alike climbing", text(u"\uFF0E\uFF0E\u2215\uFF0E\uFF0E"), true, true},
        // The rule is about where a name leads; the file system refuses names
        // too long for it, and the operations report that.
        {"longer than a name may be", QString(300, QChar(0x44F)), true, true},
    };
    // join must refuse exactly the names staysInside refuses: "a/../.." is not inside, so
    // join("/r", "a/../..") must be empty, while "a\\b" stays inside and must join to a non-empty
    // path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(path::isBareName(c.name), c.bare);
        EXPECT_EQ(path::staysInside(c.name), c.inside);
        EXPECT_EQ(path::join("/r", c.name).isEmpty(), !c.inside);
    }
}

// isLevelName splits only at this system's own separator, so "a\\b" and "C:x" count as one level
// although isBareName refuses both; "..", empty and a trailing NUL are never a level.
TEST(PathRule, LevelNamesAreWhatTheFileSystemTakesAsOneLevel)
{
    EXPECT_TRUE(path::isLevelName("a\\b"));  // one level on this system
    EXPECT_TRUE(path::isLevelName("C:x"));
    EXPECT_FALSE(path::isLevelName("a/b"));
    EXPECT_FALSE(path::isLevelName(".."));
    EXPECT_FALSE(path::isLevelName(""));
    EXPECT_FALSE(path::isLevelName(QString::fromUtf8("a\0", 2)));
}

// join turns '\\' into '/' in root and name and drops the root's trailing separator, so "C:\\r\\"
// with "x" gives "C:/r/x"; an empty root yields an empty result. withTrailingSeparator adds '/'
// only when neither separator ends the root.
TEST(PathRule, JoinAndLocalFormSpeakTheFileSystemsSeparator)
{
    EXPECT_EQ(path::join("/r", text(u"8б\\Петров Пётр")), text(u"/r/8б/Петров Пётр"));
    EXPECT_EQ(path::join("C:\\r\\", "x"), "C:/r/x");
    EXPECT_EQ(path::join("", "x"), "");
    EXPECT_EQ(path::withTrailingSeparator("/r"), "/r/");
    EXPECT_EQ(path::withTrailingSeparator("D:\\"), "D:\\");
    EXPECT_EQ(path::withTrailingSeparator(""), "");
    EXPECT_TRUE(path::holdsSeparator("a\\b"));
    EXPECT_FALSE(path::holdsSeparator(text(u"a\u2215b")));
}

// isStrictlyBelow reads both paths as written, with '\\' as a separator and ".." applied: the root
// itself is not below it, "/r2/a" is not below "/r" despite the shared prefix, and an empty path
// or root never is.
TEST(PathRule, StrictlyBelowAsWritten)
{
    // Relative paths are judged against the current directory, so "a/b" must be below it and
    // "../x" must not.
    const QString cwd = QDir::currentPath();
    const struct
    {
        QString path;
        QString root;
        bool below;
    } cases[] = {
        {"/r/a", "/r", true},
        {"/r/a", "/r/", true},
        {"/r\\a\\b", "\\r", true},
        {"/r", "/r", false},
        {"/r/", "/r", false},
        {"/r/a/..", "/r", false},
        {"/r/a/../../x", "/r", false},
        {"/r2/a", "/r", false},
        {"/", "/r", false},
        {"a/b", cwd, true},
        {"../x", cwd, false},
        {"", "/r", false},
        {"/r/a", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(path::isStrictlyBelow(c.path, c.root), c.below) << c.path.toStdString() << " in "
                                                                   << c.root.toStdString();
}

// Course names as Windows wrote them, against a folder whose names differ in
// case: the entry found for each level and what the lookup says about it.
TEST(CourseNames, FoundAsWindowsFindsThem)
{
    // The folder and everything made in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // make creates the parent folders and writes the relative name into the file; an ASSERT
    // failing inside the lambda only leaves the lambda.
    const auto make = [&dir](const QString &relative) {
        const QString path = dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(relative.toUtf8());
    };
    make("data/animation/pendulum.dfg");
    make(text(u"data/photo/Грозовой фронт.vcx"));
    // Twin and tWIN differ only in case, so "twin" has two candidates and neither is exact; same
    // and SAME give a pair where one matches exactly.
    make("data/photo/Twin.vcx");
    make("data/photo/tWIN.vcx");
    make("data/photo/same.vcx");
    make("data/photo/SAME.vcx");
    make("Data2/Animation/x.dfg");
    make(text(u"data/ёлка/Ёж.dfg"));
    // root ends with '/', so an expected path is root plus the relative name.
    const QString root = dir.path() + QLatin1Char('/');

    const struct
    {
        const char *label;
        QString name;
        QString found; // relative to the folder; empty: nothing found
        // Expected true once any level was found in other case, even if a deeper level is then
        // missing, as "DATA/nothing/here.dfg" shows.
        bool caseDiffers;
        // Expected size of found.choices: 1 only for "twin", where two entries fold to the name
        // and none matches it exactly.
        int choices;
    } cases[] = {
        {"exact", "data/animation/pendulum.dfg", "data/animation/pendulum.dfg", false, 0},
        {"exact with Windows separators", "data\\animation\\pendulum.dfg", "data/animation/pendulum.dfg", false, 0},
        {"file name in other case", "data\\animation\\Pendulum.DFG", "data/animation/pendulum.dfg", true, 0},
        {"folders in other case", "DATA\\Animation\\pendulum.dfg", "data/animation/pendulum.dfg", true, 0},
        {"Cyrillic in other case", text(u"data/photo/ГРОЗОВОЙ ФРОНТ.VCX"), text(u"data/photo/Грозовой фронт.vcx"),
         true, 0},
        {"Cyrillic yo in other case", text(u"data/ЁЛКА/ёж.dfg"), text(u"data/ёлка/Ёж.dfg"), true, 0},
        {"two candidates, none exact: smallest in byte order", "data/photo/twin.vcx", "data/photo/Twin.vcx", true,
         1},
        {"two candidates, one exact", "data/photo/SAME.vcx", "data/photo/SAME.vcx", false, 0},
        {"a folder in other case only", "data2/animation/X.DFG", "Data2/Animation/x.dfg", true, 0},
        {"trailing separator of a folder", "DATA\\PHOTO\\", "data/photo", true, 0},
        {"none", "data/animation/missing.dfg", "", false, 0},
        {"none below a folder in other case", "DATA/nothing/here.dfg", "", true, 0},
        {"similar but not the same name", "data/animation/pendulum.dfg.bak", "", false, 0},
    };
    for (const auto &c : cases) {
        // For "twin", Twin wins over tWIN because 'T' (0x54) sorts before 't' (0x74) in byte
        // order.
        const path::FoundName found = path::findCourseName(root, c.name);
        EXPECT_EQ(found.exists, !c.found.isEmpty()) << c.label;
        if (!c.found.isEmpty())
            EXPECT_EQ(found.path, root + c.found) << c.label;
        EXPECT_EQ(found.caseDiffers, c.caseDiffers) << c.label;
        EXPECT_EQ(found.choices.size(), c.choices) << c.label;
    }

    // Where nothing matches, the rest stays as written: a caller's own
    // "missing" message names what the course asked for.
    EXPECT_EQ(path::coursePath(root, "DATA\\nothing\\Here.dfg"), root + "data/nothing/Here.dfg");
    // Names that leave the folder are no course names.
    EXPECT_TRUE(path::coursePath(root, "data/../../etc/passwd").isEmpty());
    // Climbing and absolute names give an empty path, while a missing file still gives a non-empty
    // one, so callers can tell them apart.
    EXPECT_TRUE(path::coursePath(root, "/etc/passwd").isEmpty());
    // Nothing was renamed.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Data2/Animation/x.dfg")));
    // The unchosen tWIN and the case-differing Data2 keep their names.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data/photo/tWIN.vcx")));
}

TEST(CourseNames, CaseIsFoldedAsUnicodeFoldsIt)
{
    // Folding is per Unicode letter: Ё matches ё, but е and ё stay different letters and a
    // trailing space makes names differ.
    EXPECT_TRUE(path::sameNameIgnoringCase(u"Pendulum.DFG", u"pendulum.dfg"));
    EXPECT_TRUE(path::sameNameIgnoringCase(text(u"ОПЫТ.vcx"), text(u"опыт.VCX")));
    EXPECT_TRUE(path::sameNameIgnoringCase(text(u"Ёж"), text(u"ёж")));
    EXPECT_FALSE(path::sameNameIgnoringCase(text(u"еж"), text(u"ёж")));
    EXPECT_FALSE(path::sameNameIgnoringCase(u"a.dfg", u"a.dfg "));
    // Latin "a" and Cyrillic "а" look alike and are different letters.
    EXPECT_FALSE(path::sameNameIgnoringCase(u"a", text(u"а")));
}
