/*
 * Checks MountedVolumes: isOptical decides from a file system type, a device path and a sysfs-like
 * root whether a volume is a disc, and volumes() lists the machine's real mounts. The
 * parameterised cases share one device tree built once per suite. By these cases, a disc is known
 * by an iso9660 or udf type in any letter case, or by a device whose entry under the root reports
 * SCSI type 5.
 */
#include "MountedVolumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using velorix::MountedVolumes;

namespace {

// One isOptical input: name is the test's suffix, and expected is the required answer.
struct OpticalCase
{
    const char *name;
    QByteArray fileSystem;
    QByteArray device;
    bool expected;
};

void PrintTo(const OpticalCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpticalTest : public ::testing::TestWithParam<OpticalCase>
{
protected:
    // A block device tree in the layout the kernel uses: sr0 an optical
    // drive (SCSI type 5), sda1 a disk (type 0).
    static void SetUpTestSuite()
    {
        // Built once for all cases and deleted in TearDownTestSuite, so every case reads the same
        // tree.
        sysRoot = new QTemporaryDir;
        const auto device = [](const char *name, const QByteArray &type) {
            const QString dir = sysRoot->filePath(QLatin1String(name) + QLatin1String("/device"));
            QDir().mkpath(dir);
            QFile file(dir + QLatin1String("/type"));
            file.open(QIODevice::WriteOnly);
            file.write(type);
        };
        device("sr0", "5\n");
        device("sda1", "0\n");
    }
    static void TearDownTestSuite() { delete sysRoot; }
    static QTemporaryDir *sysRoot;
};

// Set only while the suite runs.
QTemporaryDir *OpticalTest::sysRoot = nullptr;

} // namespace

TEST_P(OpticalTest, RecognisesDiscsByFileSystemOrDrive)
{
    const OpticalCase &c = GetParam();
    // The temporary tree's path is passed as the root, so the lookup never reads the real system.
    EXPECT_EQ(MountedVolumes::isOptical(c.fileSystem, c.device, sysRoot->path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpticalTest,
    ::testing::Values(OpticalCase{"iso9660", "iso9660", "/dev/loop3", true},
                      OpticalCase{"udf", "udf", "/dev/loop4", true},
                      OpticalCase{"upperCaseType", "ISO9660", "/dev/loop3", true},
                      OpticalCase{"opticalDriveWithOtherFs", "vfat", "/dev/sr0", true},
                      OpticalCase{"disk", "ext4", "/dev/sda1", false},
                      OpticalCase{"unknownDevice", "ext4", "/dev/nvme9n9", false},
                      OpticalCase{"pseudo", "tmpfs", "tmpfs", false}),
    [](const ::testing::TestParamInfo<OpticalCase> &info) { return std::string(info.param.name); });

// Reads the running system's mounts, so the root "/" must be listed, ready and not a disc.
TEST(MountedVolumesTest, ListsTheRootVolumeAsAReadyNonDisc)
{
    const QList<velorix::Volume> volumes = MountedVolumes().volumes();
    const auto root = std::find_if(volumes.begin(), volumes.end(),
                                   [](const velorix::Volume &v) { return v.rootPath == QLatin1String("/"); });
    ASSERT_NE(root, volumes.end());
    EXPECT_TRUE(root->ready);
    EXPECT_FALSE(root->isCd);
}
