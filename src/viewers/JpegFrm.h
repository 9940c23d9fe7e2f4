#pragma once

#include "uPlayerForm.h"

#include <uJpegViewer.h>

#include <QBuffer>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPrinter;

namespace velorix {

/// A picture (a JPEG object: photograph, drawing, map) in a window with a
/// menu bar. The engine sizes the window, zooms and drags; the window adds
/// the menus, saving and printing.
class TJpegForm : public TPlayerForm
{
    Q_OBJECT

public:
    /// Takes the decoded picture from `request` and sizes the window to it;
    /// not shown yet. A picture that cannot be shown gets the warning, and
    /// the window then never shows and frees itself.
    TJpegForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request);
    ~TJpegForm() override;

    void show() override;

    /// The engine, or null once the picture failed.
    TJpegViewer *engine() const { return Viewer.get(); }
    /// The widget the picture is drawn on: the client area.
    QWidget *canvas() const;
    /// Where the last print put the picture, in printer pixels.
    std::optional<PrintPlacement> lastPrint() const { return m_lastPrint; }

    void mnuZoomInClick();
    void mnuZoomOutClick();
    void mnuPrintClick();
    void mnuSavePersonalClick();
    void mnuSaveOtherClick();

    QMenu *mnuZoom = nullptr;
    QAction *mnuZoomIn = nullptr;
    QAction *mnuZoomOut = nullptr;
    QMenu *mnuSave = nullptr;
    QAction *mnuPrint = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Canvas;
    class Window;
    friend class Canvas;
    friend class Window;

    void FormCreate();
    void FormResize();
    void updateMenus();
    /// The picture cannot be shown: warning, no engine, closed.
    void failPicture();
    void print(QPrinter &printer);
    int menuHeight(int width) const;

    std::unique_ptr<QBuffer> Stream;
    bool Closing = false;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<TJpegViewer> Viewer;
    Canvas *m_canvas = nullptr;
    std::optional<PrintPlacement> m_lastPrint;
};

/// The save dialog of pictures.
SaveDialogSpec pictureSaveDialog(const QString &initialName);

} // namespace velorix
