#pragma once

#include "JpegDecoder.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

class QIODevice;
class QObject;
class QPainter;

namespace velorix {

class Settings;

/// The window a TJpegViewer shows its picture in, as far as the engine
/// needs it. Sizes are in pixels; the client area is the part below the
/// menu bar that the picture is drawn on.
class JpegViewerWindow
{
public:
    virtual ~JpegViewerWindow() = default;

    virtual QSize clientSize() const = 0;
    /// Outer height less client height: caption, menu bar and borders.
    virtual int frameHeight() const = 0;
    virtual void setClientSize(const QSize &size) = 0;
    virtual void removeMaximizeButton() = 0;
    virtual bool isMaximized() const = 0;
    /// The screen's work area: the screen less the taskbar.
    virtual QRect workArea() const = 0;
    /// Asks for a paint; the window's paint handler then calls Draw().
    virtual void repaint() = 0;
    /// The picture of the current level could not be decoded at all (only
    /// reported for decodes that finish after the constructor returned).
    virtual void pictureFailed() {}
};

/// The picture in the window cannot be shown; the window reports it.
class JpegLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Shows one JPEG picture in a window's client area at four zoom levels,
/// the scales at which libjpeg decodes directly (1/8 at levels 0 and 1, 1/4,
/// 1/2, full size at 4). Level 0 stretches the 1/8 picture to fit the screen
/// when even 1/8 does not fit. Sizes come from the header; a level's picture
/// is decoded once when the level is entered, and painting or dragging never
/// decodes. On the GUI thread; decoding may run on a worker.
class TJpegViewer
{
public:
    /// The memory a decoded picture may take when nothing else is set.
    static constexpr qint64 DefaultMemoryLimit = qint64(512) * 1024 * 1024;
    /// "MaxPictureBytes" of [GeneralSettings] when it is a positive number,
    /// otherwise DefaultMemoryLimit.
    static qint64 MemoryLimit(const Settings &settings);

    /// The largest zoom level (1 to 4) whose picture, 4 bytes a pixel, fits
    /// `memoryLimit`; 0 when not even 1/8 fits. Levels above it are not
    /// offered, and the content check decodes the picture at it.
    static int LargestLevel(const JpegHeader &header, qint64 memoryLimit);
    /// The scale denominator a level decodes at: 8, 8, 4, 2, 1.
    static int DenominatorAt(int level);

    struct Options
    {
        /// What one decoded picture (4 bytes a pixel) and libjpeg's working
        /// memory may each take; levels beyond it are not offered.
        qint64 memoryLimit = DefaultMemoryLimit;
        /// Decode on a worker thread, with the loading text shown meanwhile;
        /// otherwise in the calling thread before a zoom returns.
        bool threaded = true;
    };

    /// Attaches to `window`, loads the picture from `stream` (from its
    /// current position to its end) and makes the initial layout, which
    /// sizes the window. Throws JpegLoadError when the stream holds no
    /// picture the decoder can read or when even 1/8 exceeds the memory
    /// limit; when not threaded, also when the first picture decodes to
    /// nothing. `window` must outlive the engine.
    TJpegViewer(QIODevice &stream, JpegViewerWindow &window, const Options &options);
    TJpegViewer(QIODevice &stream, JpegViewerWindow &window);
    ~TJpegViewer();

    TJpegViewer(const TJpegViewer &) = delete;
    TJpegViewer &operator=(const TJpegViewer &) = delete;

    /// True when the level changed.
    bool ZoomIn();
    bool ZoomOut();
    /// After every change of the client size; true when it changed the level.
    bool Resized();

    /// True when a drag moves the picture: above the fit level, or at it
    /// when the window was made smaller than the picture.
    bool CanDrag() const;
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);

    /// Paints the picture stretched into Dest, or the loading text while the
    /// current level's picture is still being decoded.
    void Draw(QPainter &canvas);

    int Level() const { return m_level; }
    int MaxLevel() const { return m_maxLevel; }
    int FitLevel() const { return m_fitLevel; }

    /// Where the picture is drawn, in client coordinates.
    QRect Dest() const { return QRect(m_left, m_top, m_right - m_left, m_bottom - m_top); }
    QSize displaySize() const { return {m_displayWidth, m_displayHeight}; }
    /// The picture's size at `level`, from the header.
    QSize sizeAt(int level) const;
    /// The size the current level's picture is drawn at.
    QSize drawnSize() const;
    const JpegHeader &header() const { return m_header; }
    /// The screen area the window may take (the work area).
    QSize maxSize() const { return {m_maxWidth, m_maxHeight}; }
    int frameHeight() const { return m_frameHeight; }

    /// The loading text's white rectangle and the top-left of its text.
    QRect loadingRect() const;
    QPoint loadingTextPosition() const;
    /// True while the current level's picture is not decoded yet.
    bool isLoading() const { return m_picture.isNull() || m_pictureDenominator != denominatorAt(m_level); }
    /// The decoded picture of the current level (null while loading).
    QImage picture() const { return isLoading() ? QImage() : m_picture; }
    /// The shown picture decoded only in part (damaged or short data).
    bool pictureDamaged() const { return m_pictureDamaged; }
    /// How many decodes have been finished; painting and dragging add none.
    int decodeCount() const { return m_decodeCount; }
    /// The decoded content the engine keeps (the whole stream).
    const QByteArray &data() const { return m_data; }

    /// Blocks until no decode is running and delivers its result; for tests
    /// and benchmarks of the threaded engine.
    void waitForDecoding();

    /// Decodes the whole picture at the best quality for printing: full size
    /// when the memory limit allows it, else the largest allowed scale.
    /// Returns a null image when it cannot be decoded.
    QImage decodeForPrinting() const;
    /// The same decoding as a task that holds its own copy of the data, to
    /// run on any thread while the window goes on.
    std::function<QImage()> printingDecoder() const;

private:
    enum class Mode { In, Out, Resize };

    static int denominatorAt(int level) { return DenominatorAt(level); }
    void computeFitLevel();
    void fitToScreen();
    void layout(Mode mode);
    void showLoadingText();
    void requestPicture();
    void startDecode(int denominator);
    void decodeFinished(int denominator, JpegDecoder::Result result);
    void joinWorker();

    JpegViewerWindow &m_window;
    Options m_options;
    QByteArray m_data;
    JpegHeader m_header;

    int m_maxWidth = 0;
    int m_maxHeight = 0;
    int m_frameHeight = 0;
    int m_level = 0;
    int m_maxLevel = 4;
    int m_fitLevel = 0;
    bool m_autoZoomed = false;
    bool m_wasMaximized = false;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    // Dest as the engine computes it: right and bottom exclusive.
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    /// The client rectangle the level-0 picture is stretched into.
    QSize m_fitSize;
    bool m_dragging = false;
    int m_startX = 0;
    int m_startY = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;

    QImage m_picture;
    int m_pictureDenominator = 0;
    bool m_pictureDamaged = false;
    int m_decodeCount = 0;

    // The one decode in flight, if any. Its result comes back through the
    // context's event queue; a newer request waits for it to end.
    std::thread m_worker;
    std::shared_ptr<std::atomic_bool> m_cancel;
    int m_runningDenominator = 0;
    std::unique_ptr<QObject> m_context;
};

/// Where a picture goes on a printed page: `k` scales the picture, and the
/// rectangle (left, top, right, bottom, in printer pixels) is what it is
/// stretched into.
struct PrintPlacement
{
    float k = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    /// As a Qt rectangle: right and bottom exclusive.
    QRect rect() const { return QRect(left, top, right - left, bottom - top); }
};

/// The picture scaled by k to fit the page (the printable area) less a
/// margin of 10 at the left and top and 20 at the right and bottom, its
/// aspect kept: k is the smaller of the two axes' ratios, whichever way
/// picture and page are turned. The rectangle starts at (10, 10).
PrintPlacement printPlacement(const QSize &picture, const QSize &page);

/// The nearest integer, halves to the even neighbour.
int roundHalfEven(double value);

} // namespace velorix
