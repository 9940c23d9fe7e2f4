#pragma once

#include "BrowseRule.h"
#include "MediaNaming.h"
#include "PlayerSet.h"
#include "PlayerViewer.h"
#include "uMediaTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QBuffer;

namespace velorix {

/// The program's player set: finds, checks and decodes the media file, then
/// brings an open viewer of the object back or makes a new one and places it
/// in a cascade. "browse" names go to the system, within limits.
class TPlayerSet : public PlayerSet
{
public:
    /// Hands an address or a file to the system's default program.
    using UrlOpener = std::function<void(const QUrl &)>;
    /// True when a video file can be rendered.
    using VideoRenderTest = std::function<bool(const QString &path)>;

    /// `contentDir` ends with "/": the media folders lie below it. `screen`
    /// must outlive the set.
    TPlayerSet(const QString &contentDir, const ViewerScreen &screen, UrlOpener opener);
    ~TPlayerSet() override;

    TPlayerSet(const TPlayerSet &) = delete;
    TPlayerSet &operator=(const TPlayerSet &) = delete;

    /// A class with no factory answers NoViewer.
    void registerViewer(ViewerClass viewerClass, std::unique_ptr<ViewerFactory> factory);
    void setVideoRenderTest(VideoRenderTest test) { m_canRenderVideo = std::move(test); }
    /// What a decoded file may take in memory at most.
    void setStreamLimit(qint64 bytes) { m_streamLimit = bytes; }
    /// The installation folder (`AppDir`), whose documents "browse" may
    /// hand over besides the content's; the content folder until set.
    void setInstallationDir(const QString &appDir) { m_installDir = appDir; }

    int Open(const QString &fileName, const QString &mediaType, const QString &objectName,
             const QString &userFolder) override;

    /// The "browse" rule (velorix::browseTarget()) on this set's content
    /// and installation folders.
    BrowseTarget browseTarget(const QString &name) const;

    QPoint nextPosition() const { return {m_nextLeft, m_nextTop}; }
    std::size_t viewerCount() const { return m_viewers.size(); }

private:
    struct Entry
    {
        PlayerViewer *viewer;
        ViewerClass viewerClass;
    };

    int openViewer(const QString &fileName, const QString &contentFolder, const QString &mediaType,
                   const QString &objectName,
                   const QString &userFolder, const QString &realExtension, const QString &title,
                   std::unique_ptr<QBuffer> stream);
    void place(PlayerViewer &viewer, bool centre);
    void centreOnWorkArea(PlayerViewer &viewer) const;
    void forget(PlayerViewer *viewer);

    QString m_contentDir;
    QString m_installDir;
    const ViewerScreen &m_screen;
    UrlOpener m_opener;
    VideoRenderTest m_canRenderVideo;
    qint64 m_streamLimit;
    TMediaObjects m_media;
    std::map<ViewerClass, std::unique_ptr<ViewerFactory>> m_factories;
    std::vector<Entry> m_viewers;
    /// Keys whose viewer is being made, each with whether a request for it
    /// came meanwhile (a viewer's constructor may run nested event loops).
    std::map<QString, bool> m_underConstruction;
    int m_nextLeft = 0;
    int m_nextTop = 0;
};

} // namespace velorix
