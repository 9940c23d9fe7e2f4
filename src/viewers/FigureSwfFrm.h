#pragma once

#include "uPlayerForm.h"

#include <QBuffer>
#include <QImage>
#include <QRegion>

#include <memory>

namespace velorix {

class TMyCustomFlash;

/// The shape of the figure windows: 800 × 563, one bit per pixel, 0 black
/// (the window), 1 white (cut away): a file folder with a tab at the top
/// left and rounded lower corners.
QImage FigureMask();

/// The window shape from a mask: the whole picture less every run of pure
/// white pixels, row by row. An empty region for a picture of no size.
/// `subtractions`, when given, receives how many runs were taken away.
QRegion RegionFromMask(const QImage &mask, int *subtractions = nullptr);

/// A vocabulary figure: a Flash movie in a frameless window cut to the
/// folder's shape, moved by dragging the movie, with the movie's own buttons
/// to close, print and save.
class TFigureSwfForm : public TPlayerForm
{
    Q_OBJECT

public:
    /// Takes the decoded movie from `request`; not shown yet.
    TFigureSwfForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request);
    ~TFigureSwfForm() override;

    TMyCustomFlash *player() const { return m_player; }
    /// How many runs the window's shape took away from the rectangle.
    int shapeRuns() const { return m_shapeRuns; }

    void FormMouseDown(const QPoint &position);
    void FormMouseMove(const QPoint &globalPosition);
    void CommandHandler(const QString &command, const QString &args);

private:
    void FormCreate();

    std::unique_ptr<QBuffer> Stream;
    TMyCustomFlash *m_player = nullptr;
    int m_shapeRuns = 0;
};

} // namespace velorix
