#pragma once

#include <QList>
#include <QString>

namespace velorix {

/// One mounted volume as the content search sees it.
struct Volume
{
    QString rootPath; ///< stands for a drive root such as "E:/"; no trailing separator needed
    bool isCd = false; ///< an optical disc (or a disc image file system)
    bool ready = false; ///< the medium can be read
};

/// The volumes the content search may look at.
class VolumeSource
{
public:
    virtual ~VolumeSource() = default;

    /// Returns the volumes mounted now, in no particular order. Probing shows
    /// no dialog, also for a drive without a medium.
    virtual QList<Volume> volumes() const = 0;
};

} // namespace velorix
