#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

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

/// The media object a viewer shows, as the player set describes it; a
/// viewer keeps it for its life. Each class uses its part. The viewers name
/// the first fields `FileName`, `Dir`, `TypeTitle` and `PersonalFolder`.
struct MediaObject
{
    /// As the course gave it; its extension may be a disguised one.
    QString fileName;
    /// Content folder of the type, ending in "\".
    QString contentFolder;
    QString objectName;
    QString typeTitle;
    /// The pupil's personal folder, for saved copies.
    QString userFolder;
    /// Extension of the companion document a Flash document viewer saves.
    QString companionExtension;
    bool printable = false;
    bool savable = false;
    /// True unless the type is "video" or "reference".
    bool fixedSize = true;
    /// The client size of the viewers that take one.
    QSize size;
    /// Opens further objects from inside a viewer: the player set's Open().
    std::function<int(const QString &fileName, const QString &mediaType, const QString &objectName,
                      const QString &userFolder)>
        open;
};

/// Everything a viewer may take at creation: the object and its content.
struct ViewerRequest : MediaObject
{
    /// Decoded content of a Flash movie or picture; the viewer takes it.
    std::unique_ptr<QBuffer> stream;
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

} // namespace velorix
