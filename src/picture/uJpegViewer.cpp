#include "uJpegViewer.h"

#include <Settings.h>

#include <QCoreApplication>
#include <QFont>
#include <QIODevice>
#include <QObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velorix {

int roundHalfEven(double value)
{
    // The default rounding mode sends halves to the even neighbour.
    const double rounded = std::nearbyint(value);
    if (!(rounded > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(rounded < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(rounded);
}

PrintPlacement printPlacement(const QSize &picture, const QSize &page)
{
    PrintPlacement placement;
    if (picture.width() <= 0 || picture.height() <= 0)
        return placement;
    // The axis with less room decides, whichever way picture and page are
    // turned, so no part of the picture leaves the page and it keeps its
    // shape.
    constexpr int Before = 10;
    constexpr int After = 20;
    const double byWidth = double(page.width() - Before - After) / double(picture.width());
    const double byHeight = double(page.height() - Before - After) / double(picture.height());
    placement.k = float(std::max(0.0, std::min(byWidth, byHeight)));
    placement.left = Before;
    placement.top = Before;
    placement.right = Before + roundHalfEven(double(picture.width()) * double(placement.k));
    placement.bottom = Before + roundHalfEven(double(picture.height()) * double(placement.k));
    return placement;
}

qint64 TJpegViewer::MemoryLimit(const Settings &settings)
{
    bool ok = false;
    const qint64 bytes = settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("MaxPictureBytes"))
                             .trimmed()
                             .toLongLong(&ok);
    return ok && bytes > 0 ? bytes : DefaultMemoryLimit;
}

TJpegViewer::TJpegViewer(QIODevice &stream, JpegViewerWindow &window)
    : TJpegViewer(stream, window, Options())
{
}

TJpegViewer::TJpegViewer(QIODevice &stream, JpegViewerWindow &window, const Options &options)
    : m_window(window)
    , m_options(options)
    , m_context(std::make_unique<QObject>())
{
    m_data = stream.readAll();
    QString error;
    const std::optional<JpegHeader> header = JpegDecoder::readHeader(m_data, &error);
    if (!header)
        throw JpegLoadError("no picture: " + error.toStdString());
    m_header = *header;

    m_maxLevel = LargestLevel(m_header, m_options.memoryLimit);
    if (m_maxLevel < 1)
        throw JpegLoadError("the picture is too large even at 1/8");

    m_frameHeight = m_window.frameHeight();
    // Without a taskbar window to ask, the work area is the screen less the
    // taskbar on every side it may sit.
    const QRect work = m_window.workArea();
    m_maxWidth = work.width();
    m_maxHeight = work.height();
    m_wasMaximized = m_window.isMaximized();

    computeFitLevel();
    if (m_fitLevel > m_maxLevel)
        m_fitLevel = m_maxLevel;
    if (m_fitLevel > 0) {
        m_level = m_fitLevel;
        if (m_level == m_maxLevel)
            m_window.removeMaximizeButton();
        const QSize size = sizeAt(m_level);
        m_window.setClientSize(size);
        m_displayWidth = size.width();
        m_displayHeight = size.height();
        // Filling the client area as sized; centred where the window could
        // not be made that small.
        layout(Mode::Resize);
    } else {
        m_level = 0;
        fitToScreen();
    }
    requestPicture();
    if (!m_options.threaded && isLoading())
        throw JpegLoadError("the picture decodes to nothing");
}

TJpegViewer::~TJpegViewer()
{
    if (m_cancel)
        m_cancel->store(true);
    joinWorker();
}

int TJpegViewer::DenominatorAt(int level)
{
    return level <= 1 ? 8 : 8 >> (level - 1);
}

int TJpegViewer::LargestLevel(const JpegHeader &header, qint64 memoryLimit)
{
    // A level whose picture would not fit the memory allowed is not offered.
    int level = 4;
    for (; level >= 1; --level) {
        const QSize size = header.sizeAt(DenominatorAt(level));
        if (qint64(size.width()) * qint64(size.height()) * 4 <= memoryLimit)
            break;
    }
    return level;
}

QSize TJpegViewer::sizeAt(int level) const
{
    return m_header.sizeAt(denominatorAt(level));
}

void TJpegViewer::computeFitLevel()
{
    const double fullWidth = m_header.fullSize.width();
    const double fullHeight = m_header.fullSize.height();
    m_fitLevel = 0;
    // No early stop: the last level that fits wins.
    for (int n = 3; n >= 0; --n) {
        const double scale = double(1 << n);
        if (m_maxHeight > fullHeight / scale + m_frameHeight + 2 && m_maxWidth > fullWidth / scale + 2)
            m_fitLevel = 4 - n;
    }
}

void TJpegViewer::fitToScreen()
{
    const QSize size = sizeAt(0);
    const double width = size.width();
    const double height = size.height();
    const bool tooWide = size.width() > m_maxWidth;
    const bool tooHigh = size.height() > m_maxHeight;
    const auto byWidth = [&] {
        const int cw = m_maxWidth - 2;
        m_window.setClientSize(QSize(cw, roundHalfEven(height * cw / width)));
    };
    const auto byHeight = [&] {
        const int ch = m_maxHeight - m_frameHeight;
        m_window.setClientSize(QSize(roundHalfEven(width * ch / height), ch));
    };
    if (tooWide && !tooHigh)
        byWidth();
    else if (tooHigh && !tooWide)
        byHeight();
    else if (tooHigh && tooWide) {
        if (double(m_maxHeight) / double(m_maxWidth) < height / width)
            byHeight();
        else
            byWidth();
    }
    m_fitSize = m_window.clientSize();
    m_left = m_top = 0;
    m_right = m_fitSize.width();
    m_bottom = m_fitSize.height();
    m_offsetX = m_offsetY = 0;
    m_displayWidth = m_fitSize.width();
    m_displayHeight = m_fitSize.height();
}

void TJpegViewer::layout(Mode mode)
{
    const QSize client = m_window.clientSize();
    const int cw = client.width();
    const int ch = client.height();
    const QSize size = drawnSize();
    const int w = size.width();
    const int h = size.height();
    // At the fit level the picture starts at the corner at its own size:
    // while the client area is the picture's (as the window was sized) that
    // fills it, and a window resized by its edges neither stretches it nor
    // hides part of it for good (it is centred or can be dragged).
    if (m_level == 0 || (m_level == m_fitLevel && w == m_displayWidth)) {
        m_left = m_top = 0;
    } else {
        // About the client area's centre.
        const double halfW = cw / 2.0;
        const double halfH = ch / 2.0;
        if (mode == Mode::In) {
            m_left = roundHalfEven((m_left - halfW) * 2 + halfW);
            m_top = roundHalfEven((m_top - halfH) * 2 + halfH);
        } else if (mode == Mode::Out) {
            m_left = roundHalfEven((m_left - halfW) / 2 + halfW);
            m_top = roundHalfEven((m_top - halfH) / 2 + halfH);
        }
    }
    m_right = m_left + w;
    m_bottom = m_top + h;
    if (w < cw) {
        m_left = roundHalfEven((cw - w) / 2.0);
        m_top = roundHalfEven((ch - h) / 2.0);
        m_right = m_left + w;
        m_bottom = m_top + h;
        showLoadingText();
    } else {
        // The width alone decides, for both axes.
        if (m_left > 0) {
            m_right -= m_left;
            m_left = 0;
        } else if (m_right < cw) {
            m_left += cw - m_right;
            m_right = cw;
        }
        if (m_top > 0) {
            m_bottom -= m_top;
            m_top = 0;
        } else if (m_bottom < ch) {
            m_top += ch - m_bottom;
            m_bottom = ch;
        }
    }
    m_offsetX = m_left;
    m_offsetY = m_top;
}

void TJpegViewer::showLoadingText()
{
    // Painted by Draw() for as long as the level's picture is not decoded.
    m_window.repaint();
}

QRect TJpegViewer::loadingRect() const
{
    // From (-10, -10) to the display size + 10, right and bottom exclusive:
    // the outline lies outside the display area.
    return QRect(-10, -10, m_displayWidth + 20, m_displayHeight + 20);
}

QPoint TJpegViewer::loadingTextPosition() const
{
    return QPoint(roundHalfEven(m_displayWidth / 2.0) - 70, roundHalfEven(m_displayHeight / 2.0) - 20);
}

bool TJpegViewer::ZoomIn()
{
    if (m_level >= m_maxLevel)
        return false;
    ++m_level;
    layout(Mode::In);
    requestPicture();
    showLoadingText();
    return true;
}

bool TJpegViewer::ZoomOut()
{
    if (m_level <= m_fitLevel)
        return false;
    --m_level;
    layout(Mode::Out);
    requestPicture();
    showLoadingText();
    return true;
}

bool TJpegViewer::Resized()
{
    layout(Mode::Resize);
    const QSize client = m_window.clientSize();
    m_displayWidth = client.width();
    m_displayHeight = client.height();

    bool changed = false;
    const bool maximized = m_window.isMaximized();
    // A window manager's frame keeps a maximised client narrower than the
    // work area, so the state counts as well as the width.
    if ((m_window.workArea().width() == client.width() || maximized) && m_level == m_fitLevel
        && m_level < m_maxLevel) {
        if (ZoomIn()) {
            m_autoZoomed = true;
            changed = true;
        }
    }
    // Only on leaving the maximised state: a window manager may resize a
    // maximised window more than once.
    if (m_wasMaximized && !maximized && m_autoZoomed) {
        if (ZoomOut()) {
            m_autoZoomed = false;
            changed = true;
        }
    }
    m_wasMaximized = maximized;
    showLoadingText();
    return changed;
}

QSize TJpegViewer::drawnSize() const
{
    // Level 0 is the 1/8 picture stretched to the size fitted at opening.
    return m_level == 0 ? m_fitSize : sizeAt(m_level);
}

bool TJpegViewer::CanDrag() const
{
    const QSize size = drawnSize();
    return m_level != m_fitLevel || size.width() > m_displayWidth || size.height() > m_displayHeight;
}

void TJpegViewer::MouseDown(int x, int y)
{
    if (!CanDrag())
        return;
    m_dragging = true;
    m_startX = x;
    m_startY = y;
}

namespace {

// One axis of a drag: `low`/`high` are the picture's edges, `size` its size,
// `display` the display area's, `start`/`offset` the drag's anchor.
void dragAxis(int pointer, int size, int display, int &start, int &offset, int &low, int &high)
{
    if (size == display)
        return;
    const int proposed = pointer - start + offset;
    // A smaller picture stays inside the window, a larger one keeps it covered.
    const bool smaller = size < display;
    const bool pastStart = smaller ? proposed < 0 : proposed > 0;
    const bool pastEnd = smaller ? proposed + size > display : proposed + size < display;
    if (pastStart || pastEnd) {
        // Held at the edge; the drag goes on from here.
        offset = pastStart ? 0 : display - size;
        start = pointer;
        low = offset;
    } else {
        low = proposed;
    }
    high = low + size;
}

} // namespace

void TJpegViewer::MouseMove(int x, int y)
{
    if (!m_dragging)
        return;
    const QSize size = drawnSize();
    dragAxis(x, size.width(), m_displayWidth, m_startX, m_offsetX, m_left, m_right);
    dragAxis(y, size.height(), m_displayHeight, m_startY, m_offsetY, m_top, m_bottom);
    m_window.repaint();
}

void TJpegViewer::MouseUp(int x, int y)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_offsetX += x - m_startX;
    m_offsetY += y - m_startY;
}

void TJpegViewer::Draw(QPainter &canvas)
{
    if (isLoading()) {
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        canvas.drawRect(loadingRect());
        QFont font = canvas.font();
        font.setPointSize(12);
        canvas.setFont(font);
        const QPoint at = loadingTextPosition();
        canvas.drawText(QRect(at, QSize(400, 40)), Qt::AlignLeft | Qt::AlignTop,
                        QStringLiteral("загрузка изображения ..."));
        return;
    }
    const QRect dest = Dest();
    if (dest.size() == m_picture.size()) {
        // The common case while dragging: a plain copy of the visible part.
        canvas.drawImage(dest.topLeft(), m_picture);
        return;
    }
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, m_level == 0);
    canvas.drawImage(dest, m_picture);
}

void TJpegViewer::requestPicture()
{
    const int wanted = denominatorAt(m_level);
    if (!m_picture.isNull() && m_pictureDenominator == wanted)
        return;
    // The picture of the level left goes at once: two large levels at a
    // time could pass the memory limit.
    m_picture = QImage();
    m_pictureDenominator = 0;
    if (!m_options.threaded) {
        decodeFinished(wanted, JpegDecoder::decode(m_data, wanted, JpegDecoder::Quality::Fast,
                                                   m_options.memoryLimit));
        return;
    }
    if (m_runningDenominator == wanted)
        return;
    if (m_runningDenominator != 0) {
        // The newest request wins; it starts when the running one has ended.
        m_cancel->store(true);
        return;
    }
    startDecode(wanted);
}

void TJpegViewer::startDecode(int denominator)
{
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_runningDenominator = denominator;
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const QByteArray data = m_data;
    const qint64 limit = m_options.memoryLimit;
    QObject *context = m_context.get();
    m_worker = std::thread([this, cancel, data, limit, denominator, context] {
        JpegDecoder::Result result =
            JpegDecoder::decode(data, denominator, JpegDecoder::Quality::Fast, limit, cancel.get());
        // The engine joins this thread before it goes, so `context` is alive.
        QMetaObject::invokeMethod(
            context, [this, denominator, result] { decodeFinished(denominator, result); },
            Qt::QueuedConnection);
    });
}

void TJpegViewer::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TJpegViewer::decodeFinished(int denominator, JpegDecoder::Result result)
{
    if (m_options.threaded) {
        joinWorker();
        m_runningDenominator = 0;
    }
    if (!result.cancelled)
        ++m_decodeCount;
    const int wanted = denominatorAt(m_level);
    if (denominator != wanted) {
        requestPicture();
        return;
    }
    if (result.cancelled) {
        requestPicture();
        return;
    }
    m_picture = std::move(result.image);
    m_pictureDamaged = result.damaged;
    m_pictureDenominator = m_picture.isNull() ? 0 : denominator;
    if (m_picture.isNull() && m_options.threaded)
        m_window.pictureFailed();
    m_window.repaint();
}

void TJpegViewer::waitForDecoding()
{
    while (m_worker.joinable()) {
        m_worker.join();
        QCoreApplication::sendPostedEvents(m_context.get(), QEvent::MetaCall);
    }
}

QImage TJpegViewer::decodeForPrinting() const
{
    return printingDecoder()();
}

std::function<QImage()> TJpegViewer::printingDecoder() const
{
    return [data = m_data, denominator = denominatorAt(m_maxLevel), limit = m_options.memoryLimit] {
        return JpegDecoder::decode(data, denominator, JpegDecoder::Quality::Accurate, limit).image;
    };
}

} // namespace velorix
