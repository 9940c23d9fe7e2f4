#pragma once

#include "VolumeSource.h"

namespace velorix {

/// The volumes the system has mounted. A volume is a CD when its file system
/// is iso9660 or udf or its device is an optical drive; ready when the system
/// reports it ready.
class MountedVolumes : public VolumeSource
{
public:
    QList<Volume> volumes() const override;

    /// True when `fileSystemType` or `device` (a device path such as
    /// "/dev/sr0") names an optical disc. `sysBlockRoot` is where the block
    /// devices' attributes are read ("/sys/class/block" on Linux).
    static bool isOptical(const QByteArray &fileSystemType, const QByteArray &device,
                          const QString &sysBlockRoot = QStringLiteral("/sys/class/block"));
};

} // namespace velorix
