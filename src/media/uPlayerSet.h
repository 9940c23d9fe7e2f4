#pragma once

#include "BrowseRule.h"
#include "MediaNaming.h"
#include "PlayerSet.h"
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

/// One open viewer window as the player set sees it. The window itself is
/// owned by the shell window; when it is destroyed it must call released()
/// so the set forgets it. A viewer that closing only hides (the 3D model
/// viewer) does not call it and stays known.
class PlayerViewer
{
public:
    virtual ~PlayerViewer() = default;

    /// Object name followed by the type title.
    virtual QString MediaKey() const = 0;
    /// Leaves the minimised or maximised state and raises the window.
    virtual void bringToFront() = 0;
    virtual void show() = 0;
    virtual bool isHidden() const = 0;
    /// The outer rectangle, frame included.
    virtual QRect frameGeometry() const = 0;
    /// Moves the outer top-left corner to `topLeft`.
    virtual void move(const QPoint &topLeft) = 0;
    /// A taskbar entry of its own, above every other window.
    virtual void setOwnTaskbarEntryOnTop() = 0;

    void setReleasedHandler(std::function<void()> handler) { m_released = std::move(handler); }

protected:
    /// For the viewer's destructor.
    void released()
    {
        if (auto handler = std::exchange(m_released, nullptr))
            handler();
    }

private:
    std::function<void()> m_released;
};

/// Everything a viewer may take at creation; each class uses its part.
struct ViewerRequest
{
    QString fileName;
    /// Content folder of the type, ending in "\".
    QString contentFolder;
    QString objectName;
    QString typeTitle;
    QString userFolder;
    /// Decoded content of a Flash movie or picture; the viewer takes it.
    std::unique_ptr<QBuffer> stream;
    /// Extension of the companion document a Flash document viewer saves.
    QString companionExtension;
    bool printable = false;
    bool savable = false;
    /// True unless the type is "video" or "reference".
    bool fixedSize = true;
    QSize size;
    /// Opens further objects from inside a viewer.
    std::function<int(const QString &, const QString &, const QString &, const QString &)> open;
};

/// Makes viewers of one class. Throws when the viewer cannot be made.
class ViewerFactory
{
public:
    virtual ~ViewerFactory() = default;
    /// A new, not yet shown viewer; its window belongs to the shell window.
    virtual PlayerViewer *create(ViewerRequest &request) = 0;
};

/// The screen the viewers are placed on.
class ViewerScreen
{
public:
    virtual ~ViewerScreen() = default;
    /// The whole screen.
    virtual QRect geometry() const = 0;
    /// The screen less the taskbar.
    virtual QRect workArea() const = 0;
};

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
