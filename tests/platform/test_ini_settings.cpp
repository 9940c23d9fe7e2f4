/*
 * Exercises IniSettings through its load, setValue, remove and save cycle against real files in
 * temporary folders, then checks the results by reading the raw bytes back. Together the tests pin
 * down several behaviours: values read back exactly as set, sections and keys match whatever their
 * case, and untouched lines survive a save byte for byte. They also fix how loose or malformed
 * lines are read, refuse text that would not read back the same, and require owner-only modes
 * whatever the umask. A failed or killed save must leave the old file whole, and locate must
 * choose between the executable's folder and a fallback. Steps that must meet real permission bits
 * run inside withoutPrivileges, which returns the lambda's bool for checking afterwards.
 */
#include <Privileges.h>
#include "IniSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velorix::IniSettings;

using velorix::test::withoutPrivileges;

namespace {


// A file that cannot be opened reads as an empty array, so comparisons against expected content
// fail instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper; the calling test goes on, and its later
// checks are what fail.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// For example, a file with mode 0640 gives ReadOwner | WriteOwner | ReadGroup, whoever runs the
// test.
QFile::Permissions modeOf(const QString &path)
{
    // The "User" bits repeat the owner's or other's for the caller; the mode is the rest.
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

} // namespace

// One object writes and is destroyed at the end of the block; a second object reads, so every
// value checked comes from the file and not from memory.
TEST(IniSettings, TheRememberedLoginAndWindowSizeRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    {
        IniSettings ini(path);
        // load succeeds on a file that does not exist yet, so a first start needs no special case.
        ASSERT_TRUE(ini.load()) << "a missing file reads as empty";
        EXPECT_FALSE(ini.contains("UserSettings", "LastSurname"));
        ASSERT_TRUE(ini.setValue("UserSettings", "LastSurname", "0B1F2C"));
        // An empty value is stored as present; the checks below tell it apart from a missing key.
        ASSERT_TRUE(ini.setValue("UserSettings", "LastName", ""));
        ASSERT_TRUE(ini.setValue("UserSettings", "LastClass", "A1"));
        // Reading trims spaces and strips one pair of quotes (see ReadsValuesAsWindowsDoes), so
        // this trailing space and the quoted value below come back exactly only if save writes
        // them in a form that survives that.
        ASSERT_TRUE(ini.setValue("UserSettings", "LastPassword", "Пароль с пробелом "));
        ASSERT_TRUE(ini.setValue("GeneralSettings", "FWid", QString::number(1280)));
        ASSERT_TRUE(ini.setValue("GeneralSettings", "FHei", QString::number(994)));
        ASSERT_TRUE(ini.setValue("GeneralSettings", "Quoted", "\"as typed\""));
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    }
    IniSettings ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("UserSettings", "LastSurname"), "0B1F2C");
    EXPECT_TRUE(ini.contains("UserSettings", "LastName"));
    // The default is not used because the key exists with an empty value.
    EXPECT_EQ(ini.value("UserSettings", "LastName", "absent"), "");
    EXPECT_EQ(ini.value("UserSettings", "LastClass"), "A1");
    EXPECT_EQ(ini.value("UserSettings", "LastPassword"), "Пароль с пробелом ");
    EXPECT_EQ(ini.value("GeneralSettings", "FWid"), "1280");
    EXPECT_EQ(ini.value("GeneralSettings", "FHei"), "994");
    EXPECT_EQ(ini.value("GeneralSettings", "Quoted"), "\"as typed\"");
    EXPECT_EQ(ini.value("GeneralSettings", "Missing", "default"), "default");

    // The section is left with no keys at all; the reread only requires those keys gone and the
    // other section intact.
    for (const char *key : {"LastSurname", "LastName", "LastClass", "LastPassword"})
        ini.remove("UserSettings", key);
    ASSERT_TRUE(ini.save());
    IniSettings reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_FALSE(reread.contains("UserSettings", "LastName"));
    EXPECT_FALSE(reread.contains("UserSettings", "LastSurname"));
    EXPECT_EQ(reread.value("GeneralSettings", "FWid"), "1280");
}

TEST(IniSettings, SectionsAndKeysCompareWithoutCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    // The key is padded with spaces and the value has a trailing space; both are trimmed on load.
    writeFile(path, "[usersettings]\nLASTSURNAME = 0B1F \n[GENERALSETTINGS]\nfwid=800\n");
    IniSettings ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("UserSettings", "LastSurname"), "0B1F");
    EXPECT_EQ(ini.value("GeneralSettings", "FWid"), "800");
    EXPECT_EQ(ini.value("Usersettings", "lastSurname"), "0B1F");

    // A write in another case changes the one line; no second key appears.
    ASSERT_TRUE(ini.setValue("UserSettings", "LastSurname", "AA"));
    ASSERT_TRUE(ini.setValue("GeneralSettings", "FWID", "1024"));
    // Removing in yet another case still finds the LASTSURNAME line written in upper case.
    ini.remove("USERSETTINGS", "lastsurname");
    // The new key goes into the existing [usersettings] section instead of a second section
    // spelled as the caller wrote it.
    ASSERT_TRUE(ini.setValue("userSettings", "LastClass", "C0"));
    ASSERT_TRUE(ini.save());
    // The header and the fwid key keep the file's spelling, only fwid's value changes, and
    // LastClass is written as the caller spelled it, straight after the header once the section's
    // only key is gone.
    EXPECT_EQ(readFile(path), "[usersettings]\nLastClass=C0\n[GENERALSETTINGS]\nfwid=1024\n");
}

TEST(IniSettings, SavingKeepsEveryOtherLineAsItWas)
{
    // Each case gives the whole file before, one change and the exact bytes expected after.
    // Together they show that untouched lines keep their spaces, comments and blank lines. A new
    // key lands after its section's last key but before a following blank line, and a new section
    // is appended after a blank line. CR LF and a byte order mark are normalised away on save.
    const struct
    {
        const char *label;
        const char *before;
        std::function<void(IniSettings &)> change;
        const char *after;
    } cases[] = {
        {"comments, blank lines and other keys stay",
         "; the installation's own settings\n[GeneralSettings]\nDatabasePassword = secret \n\n"
         "# note\n[UserSettings]\nLastName=11\n",
         [](IniSettings &ini) { ini.setValue("UserSettings", "LastName", "22"); },
         "; the installation's own settings\n[GeneralSettings]\nDatabasePassword = secret \n\n"
         "# note\n[UserSettings]\nLastName=22\n"},
        {"a new key goes after the last key of its section",
         "[GeneralSettings]\nCipherKey=K\n\n[UserSettings]\nLastName=11\n",
         [](IniSettings &ini) { ini.setValue("GeneralSettings", "FWid", "800"); },
         "[GeneralSettings]\nCipherKey=K\nFWid=800\n\n[UserSettings]\nLastName=11\n"},
        {"a new section goes at the end after a blank line",
         "[GeneralSettings]\nCipherKey=K\n",
         [](IniSettings &ini) { ini.setValue("UserSettings", "LastName", "11"); },
         "[GeneralSettings]\nCipherKey=K\n\n[UserSettings]\nLastName=11\n"},
        {"removing a key removes its duplicates too",
         "[UserSettings]\nLastName=1\nlastname=2\nLastClass=3\n",
         [](IniSettings &ini) { ini.remove("UserSettings", "LastName"); },
         "[UserSettings]\nLastClass=3\n"},
        {"CR LF lines, a byte order mark and keys outside a section are read",
         "\xEF\xBB\xBFstray=1\r\n[UserSettings]\r\nLastName=11\r\n",
         [](IniSettings &ini) { ini.setValue("UserSettings", "LastClass", "A"); },
         "stray=1\n[UserSettings]\nLastName=11\nLastClass=A\n"},
        {"the same key in another section is another key",
         "[A]\nKey=1\n[B]\nKey=2\n",
         [](IniSettings &ini) { ini.setValue("B", "Key", "3"); },
         "[A]\nKey=1\n[B]\nKey=3\n"},
    };
    // Each case gets a fresh folder, so no case sees another's file.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("velorix.ini");
        writeFile(path, c.before);
        IniSettings ini(path);
        ASSERT_TRUE(ini.load()) << c.label;
        c.change(ini);
        ASSERT_TRUE(ini.save()) << c.label;
        EXPECT_EQ(readFile(path), QByteArray(c.after)) << c.label;
    }
}

TEST(IniSettings, ReadsValuesAsWindowsDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    // Every line here tests one reading rule. Text before any header belongs to no section, and
    // only the first '=' splits a line. Key and value are trimmed, and one pair of double or
    // single quotes is stripped. A lone opening quote is kept, and a line without '=' or with an
    // empty key is ignored. "[T" with no closing bracket still opens section T.
    writeFile(path, "outside=1\n[S]\n  spaced  =  value with = inside  \nquoted=\"  kept  \"\n"
                    "single='x'\nhalf=\"x\nno equals sign\n=nameless\nempty=\n[T\nopen=1\n");
    IniSettings ini(path);
    ASSERT_TRUE(ini.load());
    const struct
    {
        const char *section;
        const char *key;
        const char *value; // nullptr: absent
    } cases[] = {
        {"S", "spaced", "value with = inside"},
        {"S", "quoted", "  kept  "},
        {"S", "single", "x"},
        {"S", "half", "\"x"},
        {"S", "empty", ""},
        {"S", "no equals sign", nullptr},
        {"S", "", nullptr},
        {"S", "outside", nullptr},
        {"T", "open", "1"},
    };
    for (const auto &c : cases) {
        // Presence is checked for every case, the value only where one is expected.
        EXPECT_EQ(ini.contains(c.section, c.key), c.value != nullptr) << c.key;
        if (c.value) {
            EXPECT_EQ(ini.value(c.section, c.key), QString::fromUtf8(c.value)) << c.key;
        }
    }
}

TEST(IniSettings, TextThatCannotBeReadBackIsRefused)
{
    // Each entry would read back as something else. A line break in a value would start a new key
    // line, and ']' or a line break in a section name would end or split the header. '=' in a key
    // would move the split point, and a key starting with '[' or ';' would read as a header or a
    // comment. A leading space would be trimmed, and an empty key or section could not be found
    // again.
    const struct
    {
        const char *section;
        const char *key;
        const char *value;
    } cases[] = {
        {"UserSettings", "LastName", "line\nFWid=1"},
        {"UserSettings", "LastName", "cr\r"},
        {"UserSettings", "Last\nName", "x"},
        {"User]Settings", "LastName", "x"},
        {"User\nSettings", "LastName", "x"},
        {"UserSettings", "Last=Name", "x"},
        {"UserSettings", "[LastName", "x"},
        {"UserSettings", ";LastName", "x"},
        {"UserSettings", "", "x"},
        {"", "LastName", "x"},
        {"UserSettings", " LastName", "x"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    writeFile(path, "[UserSettings]\nLastName=11\n");
    IniSettings ini(path);
    ASSERT_TRUE(ini.load());
    // Every refused call must leave the loaded content untouched, which the saved bytes at the end
    // confirm.
    for (const auto &c : cases)
        EXPECT_FALSE(ini.setValue(c.section, c.key, c.value)) << c.section << " / " << c.key;
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path), "[UserSettings]\nLastName=11\n");
}

TEST(IniSettings, TheFileIsTheOwnersOnly)
{
    QTemporaryDir dir;
    // This path's folders do not exist yet, so save must create them as well as the file.
    const QString fresh = dir.filePath("config/Quorvane/velorix.ini");
    const QString existing = dir.filePath("velorix.ini");
    writeFile(existing, "[UserSettings]\nLastName=11\n");
    // The existing file starts as 0644; the save must tighten it to 0600, not keep the old mode.
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    for (const QString &path : {fresh, existing}) {
        IniSettings ini(path);
        ASSERT_TRUE(ini.load());
        ASSERT_TRUE(ini.setValue("UserSettings", "LastPassword", "0A0B"));
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_EQ(modeOf(path), QFile::ReadOwner | QFile::WriteOwner) << path.toStdString();
        EXPECT_TRUE(readFile(path).contains("LastPassword=0A0B"));
    }
}

TEST(IniSettings, StrayCarriageReturnsAreDroppedOnceNotOneASave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    writeFile(path, "[UserSettings]\r\r\nLastName=11\r\r\r\n\r\r");
    QByteArray previous;
    // Each round loads the file the previous round saved, with a new object.
    for (int save = 0; save < 3; ++save) {
        IniSettings ini(path);
        ASSERT_TRUE(ini.load());
        EXPECT_EQ(ini.value("UserSettings", "LastName"), "11");
        ASSERT_TRUE(ini.save());
        // From the second save on the bytes must not change: all normalising happens in the first
        // save.
        if (save > 0)
            EXPECT_EQ(readFile(path), previous) << "save " << save;
        previous = readFile(path);
    }
    // The doubled carriage returns and the trailing line holding only "\r\r" are gone.
    EXPECT_EQ(previous, "[UserSettings]\nLastName=11\n");
}

TEST(IniSettings, AMissingFolderIsMadeForTheGroupWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/Quorvane/velorix.ini");
    // With umask 0 nothing is masked off, so the modes seen are exactly the ones the saver asks
    // for.
    const mode_t saved = ::umask(0);
    IniSettings ini(path);
    // No load is done first; a save from a fresh object creates everything.
    ini.setValue("UserSettings", "LastName", "11");
    const bool ok = ini.save();
    ::umask(saved);
    ASSERT_TRUE(ok) << ini.errorString().toStdString();
    const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::WriteGroup | QFile::ExeGroup;
    EXPECT_EQ(modeOf(dir.filePath("config")), folder);
    EXPECT_EQ(modeOf(dir.filePath("config/Quorvane")), folder);
    EXPECT_EQ(modeOf(path), QFile::ReadOwner | QFile::WriteOwner);
}

TEST(IniSettings, AFailedSaveLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("install");
    const QString path = folder + "/velorix.ini";
    QDir().mkpath(folder);
    writeFile(path, "[UserSettings]\nLastName=11\n");
    // The folder is not writable for the saver, so nothing can replace the file.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // The file's folder is r-x for everyone, so without privileges no new file can be created
    // beside the original.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The file itself is 0606 and writable in place, so the save is expected to fail without
    // falling back to writing into the existing file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);

    const bool refused = withoutPrivileges([&] {
        IniSettings ini(path);
        // A failed load also counts as not refused, so the test cannot pass without ever trying to
        // save.
        if (!ini.load())
            return false;
        ini.setValue("UserSettings", "LastName", "22");
        return !ini.save() && !ini.errorString().isEmpty();
    });
    // Write access is given back so QTemporaryDir can delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(refused);
    EXPECT_EQ(readFile(path), "[UserSettings]\nLastName=11\n");
    // Hidden entries are listed too, so a leftover temporary file from the failed save would show
    // up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"velorix.ini"});
}

TEST(IniSettings, AFileThatCannotBeReadFailsToLoad)
{
    QTemporaryDir dir;
    // A folder stands where the file should be, so the path exists but cannot be read as a file.
    QDir().mkpath(dir.filePath("velorix.ini"));
    IniSettings ini(dir.filePath("velorix.ini"));
    EXPECT_FALSE(ini.load());
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_FALSE(ini.contains("UserSettings", "LastName"));
}

// A saver killed at any moment leaves either the old file or the new one.
TEST(IniSettings, AKilledSaveNeverLeavesHalfAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velorix.ini");
    // The values are large so that a kill is likely to land mid-write, and their sizes differ so a
    // cut-off or mixed file cannot equal either.
    const QString first(2 * 1024 * 1024, QLatin1Char('a'));
    const QString second(3 * 1024 * 1024, QLatin1Char('b'));
    {
        IniSettings ini(path);
        ini.setValue("UserSettings", "LastPassword", first);
        ASSERT_TRUE(ini.save());
    }

    // The kill delay grows by 4.1 ms per round, from 3 ms to 48.1 ms in round 11, to hit the saver
    // at different moments.
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        // The child never leaves this loop; it writes second on even turns and first on odd ones,
        // and each save's result is ignored.
        if (pid == 0) {
            IniSettings ini(path);
            for (int i = 0;; ++i) {
                ini.setValue("UserSettings", "LastPassword", i % 2 ? first : second);
                ini.save();
            }
        }
        usleep(useconds_t(3000 + round * 4100));
        // SIGKILL cannot be caught, so the child does no clean-up of any kind.
        kill(pid, SIGKILL);
        // The child is reaped before the file is read, so no write can still be in progress.
        waitpid(pid, nullptr, 0);

        IniSettings ini(path);
        // Whatever the moment of the kill, the file must exist and load.
        ASSERT_TRUE(ini.load());
        const QString value = ini.value("UserSettings", "LastPassword");
        EXPECT_TRUE(value == first || value == second) << "round " << round << ": " << value.size() << " bytes";
    }
}

TEST(IniSettings, TheFileLiesBesideTheExecutableWhenItsFolderIsWritable)
{
    QTemporaryDir dir;
    const QString fallback = dir.filePath("config");
    const QString writable = dir.filePath("portable.d");
    const QString locked = dir.filePath("system");
    QDir().mkpath(writable);
    QDir().mkpath(locked);

    // The last suffix is replaced by .ini, and a name with no suffix gets .ini appended:
    // "velorix.bin.x" becomes "velorix.bin.ini". A folder that does not exist sends the file to
    // the fallback, which itself need not exist.
    const struct
    {
        QString executable;
        QString expected;
    } cases[] = {
        {writable + "/velorix", writable + "/velorix.ini"},
        {writable + "/velorix.exe", writable + "/velorix.ini"},
        {writable + "/velorix.bin.x", writable + "/velorix.bin.ini"},
        {dir.filePath("missing/velorix"), fallback + "/velorix.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IniSettings::locate(c.executable, fallback), c.expected) << c.executable.toStdString();

    // The outer folder becomes 0701 and the locked folder r-x for everyone, so without privileges
    // the locked folder cannot be written.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString lockedExecutable = locked + "/velorix";
    const QString expected = fallback + "/velorix.ini";
    EXPECT_TRUE(withoutPrivileges([&] { return IniSettings::locate(lockedExecutable, fallback) == expected; }))
        << "a folder the user cannot write sends the file to the configuration folder";
    // Write access is given back so the temporary folder can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
