#include "ContentSearch.h"

#include "VolumeSource.h"

#include <Path.h>

#include <QFileInfo>
#include <algorithm>

namespace velorix {

QString FindContentCD(const VolumeSource &volumes)
{
    QList<Volume> list = volumes.volumes();
    std::sort(list.begin(), list.end(), [](const Volume &a, const Volume &b) {
        return QString::compare(a.rootPath, b.rootPath, Qt::CaseInsensitive) < 0;
    });

    QString result;
    // No early exit: the last qualifying volume wins, as the highest drive
    // letter always has.
    for (const Volume &volume : list) {
        if (!volume.isCd || !volume.ready || volume.rootPath.isEmpty())
            continue;
        const QString root = path::withTrailingSeparator(volume.rootPath);
        // A disc written on another system may spell it "START.SWF".
        if (QFileInfo(path::coursePath(root, QStringLiteral("start.swf"))).isFile())
            result = root;
    }
    return result;
}

QString contentDirFor(const QString &installMode, const QString &appDir,
                      const VolumeSource &volumes)
{
    if (installMode != QLatin1String("CD"))
        return appDir;
    const QString disc = FindContentCD(volumes);
    return disc.isEmpty() ? appDir : disc;
}

} // namespace velorix
