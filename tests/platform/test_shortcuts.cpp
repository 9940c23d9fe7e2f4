/*
 * Tests DesktopShortcutFiles, which writes a desktop-entry Link file for a target folder into a
 * desktop folder that a callback names, and removes such files again by name. Each test builds a
 * fresh Desktop in a temporary directory and calls CreateDesktopShortcut, DeleteDesktopShortcut or
 * writeShortcut. It then inspects the folder with files() and parses a link with readLink. The
 * expectations fix four things: the file name rule (a fixed prefix plus the target's last level
 * without its part from the last dot), the URL back to the full target, overwriting, and that no
 * name or obstacle can place, change or remove a file outside the desktop folder.
 */
#include "DesktopShortcutFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using velorix::DesktopShortcutFiles;

namespace {

// The link's entry: each "key=value" line of its one group.
struct LinkFile
{
    QStringList lines;
    QHash<QString, QString> keys;
};

// Returns an empty LinkFile if the file cannot be opened. Blank lines are dropped, and a line with
// no '=' or starting with '=' stays in lines without adding a key, so the group header appears
// only in lines. A repeated key keeps its last value.
LinkFile readLink(const QString &path)
{
    LinkFile link;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return link;
    // Splitting only on '\n' leaves any '\r' inside its line, which is how a carriage return in
    // the file can be spotted.
    link.lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : link.lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            link.keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return link;
}

struct Desktop
{
    // tmp must be declared first because folder and appDir are built from its path, and members
    // initialise in declaration order.
    QTemporaryDir tmp;
    QString folder = tmp.filePath("Рабочий стол");
    // The trailing slash lets tests append a relative target directly.
    QString appDir = tmp.filePath("app/");
    // The callback reads folder each time it is called.
    DesktopShortcutFiles shortcuts{[this] { return folder; }};

    // The app folder is never created, so targets need not exist.
    Desktop() { QDir().mkpath(folder); }

    // Directories are left out, so a folder planted in the desktop folder never shows among the
    // links.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST(DesktopShortcuts, APupilsLinkOpensTheirPersonalFolder)
{
    Desktop desktop;
    const QString target = desktop.appDir + "folders/8б/Петров Пётр";
    desktop.shortcuts.CreateDesktopShortcut(target);

    ASSERT_EQ(desktop.files(), QStringList{"Велорикс Петров Пётр.desktop"});
    const LinkFile link = readLink(desktop.folder + "/Велорикс Петров Пётр.desktop");
    ASSERT_FALSE(link.lines.isEmpty());
    EXPECT_EQ(link.lines.first(), "[Desktop Entry]");
    EXPECT_EQ(link.keys.value("Type"), "Link");
    EXPECT_EQ(link.keys.value("Name"), "Велорикс Петров Пётр");
    EXPECT_EQ(link.keys.value("Comment"), "Description");
    // StrictMode rejects characters a tolerant parse would correct, such as a raw space, so the
    // space in the target must arrive encoded.
    const QUrl url(link.keys.value("URL"), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << link.keys.value("URL").toStdString();
    EXPECT_TRUE(url.isLocalFile());
    // cleanPath collapses doubled slashes and dot segments, so the URL must carry the normalised
    // path.
    EXPECT_EQ(url.toLocalFile(), QDir::cleanPath(target));
}

TEST(DesktopShortcuts, TheLinkIsNamedAfterTheFoldersLastLevel)
{
    // From these cases: backslashes come back as slashes, and the part from the last dot goes
    // before ".desktop" is added, so a name ending "С." becomes "С.desktop" and ".мл" is dropped,
    // while the URL keeps the full folder.
    const struct
    {
        const char *target; // below the installation folder
        const char *fileName;
        const char *folder; // what the link opens, below the installation folder
    } cases[] = {
        {"folders/8б/Петров Пётр", "Велорикс Петров Пётр.desktop", "folders/8б/Петров Пётр"},
        {"folders\\8а\\Петров Иван", "Велорикс Петров Иван.desktop", "folders/8а/Петров Иван"},
        {"folders/8б/Петрова Анна-Мария С.", "Велорикс Петрова Анна-Мария С.desktop",
         "folders/8б/Петрова Анна-Мария С."},
        {"folders/8б/Иванов Иван.Петрович.мл", "Велорикс Иванов Иван.Петрович.desktop",
         "folders/8б/Иванов Иван.Петрович.мл"},
    };
    for (const auto &c : cases) {
        // A fresh Desktop per case, so files() sees only this case's link.
        Desktop desktop;
        desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + QString::fromUtf8(c.target));
        EXPECT_EQ(desktop.files(), QStringList{QString::fromUtf8(c.fileName)}) << c.target;
        const LinkFile link = readLink(desktop.folder + "/" + QString::fromUtf8(c.fileName));
        EXPECT_EQ(QUrl(link.keys.value("URL")).toLocalFile(), desktop.appDir + QString::fromUtf8(c.folder))
            << c.target;
    }
}

TEST(DesktopShortcuts, ASecondPupilOfTheSameNameTakesTheLinkOver)
{
    Desktop desktop;
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/Петров Пётр");
    // Both targets share a last level and so one file name; the later call rewrites it to open the
    // second folder.
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8в/Петров Пётр");
    ASSERT_EQ(desktop.files(), QStringList{"Велорикс Петров Пётр.desktop"});
    const LinkFile link = readLink(desktop.folder + "/Велорикс Петров Пётр.desktop");
    EXPECT_EQ(QUrl(link.keys.value("URL")).toLocalFile(), desktop.appDir + "folders/8в/Петров Пётр");
}

TEST(DesktopShortcuts, DeletingAPupilRemovesTheirLinkOnly)
{
    Desktop desktop;
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/Петров Пётр");
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/Петрова Анна-Мария С.");
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/Сидоров Иван");

    desktop.shortcuts.DeleteDesktopShortcut("Петров Пётр");
    EXPECT_EQ(desktop.files(), (QStringList{"Велорикс Петрова Анна-Мария С.desktop", "Велорикс Сидоров Иван.desktop"}));
    // Found by the rule it was named by, dot and all.
    desktop.shortcuts.DeleteDesktopShortcut("Петрова Анна-Мария С.");
    EXPECT_EQ(desktop.files(), QStringList{"Велорикс Сидоров Иван.desktop"});
    // A name with no link is a no-op and leaves the others in place.
    desktop.shortcuts.DeleteDesktopShortcut("Никого Нет");
    EXPECT_EQ(desktop.files(), QStringList{"Велорикс Сидоров Иван.desktop"});
}

TEST(DesktopShortcuts, ANameWithASeparatorRemovesNothingOutsideTheDesktop)
{
    Desktop desktop;
    // This real folder, named as the link for x would be, lets x/../../victim resolve from the
    // desktop folder up into tmp, where victim.desktop lies.
    QDir().mkpath(desktop.folder + "/Велорикс x");
    const QString victim = desktop.tmp.filePath("victim.desktop");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The part from the last dot goes, as for a link's own name.
    for (const char *name : {"x/../../victim", "x/../../victim.z", "x\\..\\..\\victim.z"})
        desktop.shortcuts.DeleteDesktopShortcut(QString::fromUtf8(name));
    // The victim is the one file outside the desktop folder that these three names could reach.
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST(DesktopShortcuts, WithoutADesktopFolderNothingIsWritten)
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath("Desktop");
    // Both an empty folder name and a path that does not exist must leave tmp untouched.
    for (const QString &folder : {QString(), missing}) {
        // Captures folder by value, since the loop variable changes on each pass.
        DesktopShortcutFiles shortcuts([folder] { return folder; });
        shortcuts.CreateDesktopShortcut(tmp.filePath("app/folders/8б/Петров Пётр"));
        shortcuts.DeleteDesktopShortcut("Петров Пётр");
        EXPECT_FALSE(QFileInfo::exists(missing)) << "the desktop folder is never created";
        // Hidden entries count too, so not even a dot-file may appear in tmp.
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << folder.toStdString();
    }
}

TEST(DesktopShortcuts, ANameCannotAddLinesToTheLink)
{
    // The first two embed a line feed or a carriage return followed by a key. The third holds a
    // literal backslash and n, the escape the desktop-entry format reads as a newline, and the
    // fourth starts with a space and holds a tab.
    const char *names[] = {
        "Петров Пётр\nExec=rm -rf ~",
        "Петров Пётр\rType=Application",
        "Петров\\nПётр",
        " Петров\tПётр",
    };
    for (const char *name : names) {
        Desktop desktop;
        desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/" + QString::fromUtf8(name));
        // A name that split the path or the write would leave no file or several.
        ASSERT_EQ(desktop.files().size(), 1) << name;
        const LinkFile link = readLink(desktop.folder + "/" + desktop.files().first());
        QStringList keys;
        for (const QString &line : link.lines)
            keys << line.section(QLatin1Char('='), 0, 0);
        // Exactly seven lines in this order: the part before the first '=' of each line must be
        // one of these keys, so no line built from the name can appear.
        EXPECT_EQ(keys, (QStringList{"[Desktop Entry]", "Version", "Type", "Name", "Comment", "URL", "Icon"})) << name;
        EXPECT_EQ(link.keys.value("Type"), "Link") << name;
        // A '\r' survives readLink's '\n' split, so finding one would show a carriage return got
        // into the file.
        for (const QString &line : link.lines)
            EXPECT_FALSE(line.contains(QLatin1Char('\r'))) << name;
    }
}

TEST(DesktopShortcuts, TheWriterReportsWhatItCouldNotDo)
{
    Desktop desktop;
    const QString target = desktop.appDir + "folders/8б/Петров Пётр";
    const QString linkPath = desktop.folder + "/Велорикс Петров Пётр.desktop";
    QString error;

    // A link file that is itself a link is not written through.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a link file");
    }
    // The symlink sits exactly where the link would be written.
    ASSERT_TRUE(QFile::link(victim, linkPath));
    // writeShortcut reports failure and a reason in error; CreateDesktopShortcut returns nothing,
    // so only victim's contents show that it did not write through either.
    EXPECT_FALSE(desktop.shortcuts.writeShortcut(target, &error));
    EXPECT_TRUE(error.contains("link")) << error.toStdString();
    desktop.shortcuts.CreateDesktopShortcut(target);
    // victim still holds its one original line, so neither call followed the symlink.
    EXPECT_EQ(readLink(victim).lines, QStringList{"not a link file"});
    ASSERT_TRUE(QFile::remove(linkPath));

    // A folder of that name stays a folder.
    ASSERT_TRUE(QDir().mkpath(linkPath));
    // Writing fails rather than replacing the folder.
    EXPECT_FALSE(desktop.shortcuts.writeShortcut(target, &error));
    EXPECT_TRUE(QFileInfo(linkPath).isDir());
    ASSERT_TRUE(QDir(linkPath).removeRecursively());

    // A callback giving an empty folder name must fail with a reason.
    DesktopShortcutFiles none{[] { return QString(); }};
    EXPECT_FALSE(none.writeShortcut(target, &error));
    EXPECT_FALSE(error.isEmpty());

    // With every obstacle removed, the same target writes normally.
    EXPECT_TRUE(desktop.shortcuts.writeShortcut(target, &error)) << error.toStdString();
    EXPECT_EQ(desktop.files(), QStringList{"Велорикс Петров Пётр.desktop"});
}

TEST(DesktopShortcuts, TheLinkIsItsOwnersAlone)
{
    Desktop desktop;
    // With umask 0 the file's mode shows only what the writer sets itself; the old mask is
    // restored right after.
    const mode_t saved = ::umask(0);
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/Петров Пётр");
    ::umask(saved);
    struct stat st;
    // The 07777 mask below keeps the setuid, setgid and sticky bits, so they must be clear too.
    ASSERT_EQ(::stat(QFile::encodeName(desktop.folder + "/Велорикс Петров Пётр.desktop").constData(), &st), 0);
    // Executable for the desktop to trust it; nobody else may read or change it.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
}

TEST(DesktopShortcuts, ALookAlikeOfASlashInANameStaysOnTheDesktop)
{
    Desktop desktop;
    // Fullwidth full stops (U+FF0E) and division slashes (U+2215) look like "../" but are neither
    // '.' nor '/', so the name stays one file name and is not cut at a dot.
    const QString name = QString::fromUtf16(u"\uFF0E\uFF0E\u2215\uFF0E\uFF0E\u2215Петров");
    desktop.shortcuts.CreateDesktopShortcut(desktop.appDir + "folders/8б/" + name);
    EXPECT_EQ(desktop.files(), QStringList{"Велорикс " + name + ".desktop"});
    desktop.shortcuts.DeleteDesktopShortcut(name);
    EXPECT_TRUE(desktop.files().isEmpty());
    // Only the desktop folder exists in tmp afterwards: nothing was created beside it, and the
    // target folder is never made.
    EXPECT_EQ(QDir(desktop.tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Рабочий стол"});
}
