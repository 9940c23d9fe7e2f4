#include "MountedVolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace velorix {

bool MountedVolumes::isOptical(const QByteArray &fileSystemType, const QByteArray &device,
                               const QString &sysBlockRoot)
{
    const QByteArray type = fileSystemType.toLower();
    if (type == "iso9660" || type == "udf")
        return true;
    if (!device.startsWith("/dev/"))
        return false;
    // SCSI peripheral type 5 is a CD/DVD drive, whatever file system the disc has.
    const QString node = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath();
    const QString name = QFileInfo(node.isEmpty() ? QString::fromLocal8Bit(device) : node).fileName();
    QFile typeFile(sysBlockRoot + QLatin1Char('/') + name + QLatin1String("/device/type"));
    if (!typeFile.open(QIODevice::ReadOnly))
        return false;
    return typeFile.readAll().trimmed() == "5";
}

QList<Volume> MountedVolumes::volumes() const
{
    QList<Volume> result;
    // Mounted volumes only: an empty drive has nothing mounted and is never
    // probed, so no medium request can reach the user.
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : mounted) {
        Volume volume;
        volume.rootPath = info.rootPath();
        volume.isCd = isOptical(info.fileSystemType(), info.device());
        volume.ready = info.isValid() && info.isReady();
        result.append(volume);
    }
    return result;
}

} // namespace velorix
