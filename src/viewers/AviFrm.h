#pragma once

#include "uPlayerForm.h"

#include <CanRenderVideo.h>

#include <memory>

class QAction;
class QMenu;

namespace velorix {

class TVideoViewer;

/// A video object in a resizable window with a menu bar. The client area
/// (below the menu bar) is the native picture size at first; afterwards the
/// width decides and the height keeps the picture's aspect ratio. Plays from
/// its creation on; closing ends the sound at once.
class TAviForm : public TPlayerForm
{
    Q_OBJECT

public:
    /// Opens folder + file name of `request` and sizes the window; not shown
    /// yet. `openTimeoutMs` bounds the wait for the first picture.
    TAviForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request,
             int openTimeoutMs = DefaultVideoRenderTestMs);
    ~TAviForm() override;

    /// The engine; null once the window has closed.
    TVideoViewer *viewer() const { return Viewer.get(); }
    /// The area below the menu bar that the picture fills.
    QWidget *clientArea() const { return centralWidget(); }

    void mnuPlayClick();
    void mnuPauseClick();
    void mnuStopClick();

    QMenu *mnuVideo = nullptr;
    QAction *mnuPlay = nullptr;
    QAction *mnuPause = nullptr;
    QAction *mnuStop = nullptr;

    /// The resize rule: given a proposed outer width, the outer height that
    /// keeps the picture's aspect ratio, and the picture sized to match.
    /// Returns `newHeight` unchanged when the rule is off (no picture).
    int FormCanResize(int newWidth, int newHeight);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void measureFrame();
    void applySize(int width, int height);

    std::unique_ptr<TVideoViewer> Viewer;
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool m_applying = false;
};

} // namespace velorix
