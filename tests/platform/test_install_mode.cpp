/*
 * Checks that SystemInstallMode reads InstallMode from the [General] section of a read-only file
 * and returns it exactly as written, case included. A missing key, another section or no file at
 * all give an empty string. Reading must never create, change or even touch the file. A second
 * test points XDG_CONFIG_DIRS at a temporary folder and reads through the default constructor.
 */
#include "EnvironmentGuard.h"
#include "SystemInstallMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using velorix::SystemInstallMode;

namespace {

struct ModeCase
{
    const char *name;
    QByteArray fileContent; ///< empty: no file at all
    QString expected;
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstallModeTest : public ::testing::TestWithParam<ModeCase>
{
};

} // namespace

TEST_P(InstallModeTest, ReadsTheValueAsWrittenWithoutWriting)
{
    const ModeCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velorix_8_kvelta.conf"));
    // Empty content means no file is written at all, which is how the noFile case is built.
    if (!c.fileContent.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.fileContent);
        file.close();
        // What an installer leaves for ordinary users: readable, not writable.
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
    }
    // Taken before reading, so existence and modification time can be compared afterwards.
    const QFileInfo before(path);

    EXPECT_EQ(SystemInstallMode(path).ReadInstallMode(), c.expected);

    const QFileInfo after(path);
    EXPECT_EQ(after.exists(), before.exists()) << "reading created or removed the file";
    if (after.exists()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.fileContent);
        // An unchanged time shows the file was not rewritten, even with the same bytes.
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, InstallModeTest,
    ::testing::Values(ModeCase{"cd", "[General]\nInstallMode=CD\n", QStringLiteral("CD")},
                      ModeCase{"lowerCase", "[General]\nInstallMode=cd\n", QStringLiteral("cd")},
                      ModeCase{"hdd", "[General]\nInstallMode=HDD\n", QStringLiteral("HDD")},
                      ModeCase{"otherKeyOnly", "[General]\nVersion=8\n", QString()},
                      ModeCase{"otherSection", "[Other]\nInstallMode=CD\n", QString()},
                      ModeCase{"noFile", QByteArray(), QString()}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(SystemInstallModeTest, ReadsTheMachineWideSettings)
{
    // Linux keeps machine-wide settings below $XDG_CONFIG_DIRS (/etc/xdg by
    // default); point it at a folder of ours, as an installer would fill /etc/xdg.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Quorvane"))));
    QFile file(dir.filePath(QStringLiteral("Quorvane/velorix_8_kvelta.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nInstallMode=CD\n");
    file.close();
    // The file is written under a named subfolder of this folder, as an installer would write it
    // below /etc/xdg.
    const velorix::test::EnvironmentGuard configDirs("XDG_CONFIG_DIRS", QFile::encodeName(dir.path()));

    EXPECT_EQ(velorix::SystemInstallMode().ReadInstallMode(), QStringLiteral("CD"));
}
