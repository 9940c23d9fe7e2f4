/*
 * Builds a frameless window that shows a Flash movie, cut to a shape from a one-bit mask and
 * dragged by the movie itself. FigureMask paints the table's white runs onto an all-black image,
 * and RegionFromMask turns that image into a window region by taking each white run out of the
 * full rectangle. FormCreate fixes the window to the mask's size, applies the region, then makes
 * the player, wires its left-button callbacks to the drag handlers and its commands to
 * CommandHandler, and loads the stream. Dragging relies on the shared GrabPoint: a press records
 * it, and each drag places the window from it.
 */
#include "FigureSwfFrm.h"

#include "MovieService.h"
#include "SwfFrm.h"
#include "uMyCustomFlash.h"

#include <Messenger.h>

#include <iterator>

namespace velorix {

namespace {

constexpr int MaskWidth = 800;
constexpr int MaskHeight = 563;

// Where the folder's outline leaves the rectangle: rows first..last, each
// with its white runs [from, to).
struct WhiteRuns
{
    // Rows are inclusive at both ends, so {3, 4, …} covers rows 3 and 4.
    int firstRow;
    int lastRow;
    int from1, to1;
    // The zero defaults make the second run empty, so a row with a single run lists only four
    // values.
    int from2 = 0, to2 = 0;
};

const WhiteRuns MaskRuns[] = {
    {0, 0, 202, 800},   {1, 1, 204, 800},   {2, 2, 205, 800},   {3, 4, 206, 800},
    {5, 8, 207, 800},   {9, 9, 208, 800},   {10, 10, 209, 800}, {11, 11, 210, 800},
    {12, 12, 211, 800}, {13, 13, 794, 800}, {14, 22, 795, 800}, {23, 23, 796, 800},
    {24, 48, 795, 800}, {49, 49, 796, 800}, {50, 50, 797, 799},
    {546, 549, 0, 1},   {550, 551, 0, 2},
    {552, 553, 0, 3, 799, 800}, {554, 554, 0, 4, 799, 800}, {555, 555, 0, 5, 798, 800},
    {556, 556, 0, 7, 798, 800}, {557, 557, 0, 8, 797, 800}, {558, 558, 0, 11, 796, 800},
    {559, 559, 0, 12, 795, 800}, {560, 560, 0, 12, 794, 800}, {561, 561, 0, 13, 792, 800},
    {562, 562, 0, 15, 790, 800},
};

// Global as the grab point is one for all figure windows: only one can be
// dragged at a time.
QPoint GrabPoint;

} // namespace

QImage FigureMask()
{
    QImage mask(MaskWidth, MaskHeight, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Index 0 of the colour table is black, so only the listed runs turn white.
    mask.fill(0);
    for (const WhiteRuns &runs : MaskRuns) {
        for (int y = runs.firstRow; y <= runs.lastRow; ++y) {
            for (int x = runs.from1; x < runs.to1; ++x)
                mask.setPixel(x, y, 1);
            for (int x = runs.from2; x < runs.to2; ++x)
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

QRegion RegionFromMask(const QImage &mask, int *subtractions)
{
    int count = 0;
    QRegion region;
    if (mask.width() > 0 && mask.height() > 0) {
        region = QRegion(0, 0, mask.width(), mask.height());
        for (int y = 0; y < mask.height(); ++y) {
            int x = 0;
            while (x < mask.width()) {
                // The alpha bits are dropped, so only the RGB value decides whether a pixel is
                // white.
                const QRgb colour = mask.pixel(x, y) & 0xFFFFFF;
                int end = x + 1;
                // Each run reaches as far as the colour stays the same. In row 0 that gives a
                // black run over x 0–201 and a white run over 202–799, so the row costs one
                // subtraction.
                while (end < mask.width() && (mask.pixel(end, y) & 0xFFFFFF) == colour)
                    ++end;
                if (colour == 0xFFFFFF) {
                    region -= QRegion(x, y, end - x, 1);
                    ++count;
                }
                x = end;
            }
        }
    }
    // An empty mask still reports 0.
    if (subtractions)
        *subtractions = count;
    return region;
}

TFigureSwfForm::TFigureSwfForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request)
    : TPlayerForm(owner, services, request)
    , Stream(std::move(request.stream))
{
    // The mask's outline takes the place of a window frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(475, 327);
    FormCreate();
}

TFigureSwfForm::~TFigureSwfForm() = default;

void TFigureSwfForm::FormCreate()
{
    const QImage mask = FigureMask();
    // The fixed size replaces the 475 × 327 set in the constructor, so the window and the region
    // match.
    setFixedSize(mask.size());
    setMask(RegionFromMask(mask, &m_shapeRuns));

    m_player = new TMyCustomFlash(this);
    setCentralWidget(m_player);
    m_player->OnLeftMouseDown = [this](TMyCustomFlash *, const QPoint &position, const QPoint &) {
        FormMouseDown(position);
    };
    m_player->OnLeftMouseDrag = [this](TMyCustomFlash *, const QPoint &, const QPoint &global) {
        FormMouseMove(global);
    };
    connect(m_player, &TFlashPlayerControl::OnFSCommand, this, &TFigureSwfForm::CommandHandler);
    serveMovie(*m_player, [this](const QImage &picture) {
        Busy busy(*this);
        printPicture(picture);
    });
    m_player->SetMenu(false);
    // Without a stream the player stays empty.
    if (Stream)
        m_player->LoadStreamIntoLayer(0, *Stream);
    setWindowTitle(TypeTitle());
}

void TFigureSwfForm::FormMouseDown(const QPoint &position)
{
    GrabPoint = position;
}

void TFigureSwfForm::FormMouseMove(const QPoint &globalPosition)
{
    // The window's top-left goes to the cursor less the grab point. A grab at (10, 20) with the
    // cursor at (500, 400) puts it at (490, 380).
    move(globalPosition - GrabPoint);
}

void TFigureSwfForm::CommandHandler(const QString &command, const QString &)
{
    // The form stays busy for the whole command, including any save dialog.
    Busy busy(*this);
    // Any command other than these four is ignored.
    if (command == QLatin1String("app_exit")) {
        close();
    } else if (command == QLatin1String("print")) {
        // The movie is only switched to print mode, and only once checkPrinter agrees.
        if (checkPrinter())
            m_player->SetFlashVars(QStringLiteral("print_mode=true"));
    } else if (command == QLatin1String("save_file")) {
        saveToPersonalFolder(Dir(), FileName(),
                             QStringLiteral("Словарь_") + media().objectName, PersonalFolder(),
                             QStringLiteral("doc"));
    } else if (command == QLatin1String("save_other")) {
        saveElsewhere(Dir(), FileName(), QStringLiteral("doc"), companionSaveDialog(QString()));
    }
}

} // namespace velorix
