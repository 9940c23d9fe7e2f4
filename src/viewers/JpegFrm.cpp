#include "JpegFrm.h"

#include <Messenger.h>
#include <RunAside.h>

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QWindowStateChangeEvent>

namespace velorix {

namespace {

const QString CannotLoad = QStringLiteral("Невозможно загрузить изображение.");

} // namespace

SaveDialogSpec pictureSaveDialog(const QString &initialName)
{
    return {QStringLiteral("Изображения в формате JPEG (*.jpg)|*.jpg|Все файлы (*.*)|*.*"), QStringLiteral("jpg"),
            initialName};
}

// The client area: paints through the engine and hands it the mouse.
class TJpegForm::Canvas : public QWidget
{
public:
    explicit Canvas(TJpegForm &form)
        : QWidget(&form)
        , m_form(form)
    {
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_form.Viewer)
            return;
        QPainter painter(this);
        m_form.Viewer->Draw(painter);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_form.Viewer)
            m_form.Viewer->MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_form.Viewer)
            m_form.Viewer->MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_form.Viewer)
            m_form.Viewer->MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void resizeEvent(QResizeEvent *) override { m_form.FormResize(); }

private:
    TJpegForm &m_form;
};

// The form as the engine sees it.
class TJpegForm::Window : public JpegViewerWindow
{
public:
    explicit Window(TJpegForm &form)
        : m_form(form)
    {
    }

    QSize clientSize() const override
    {
        // Before the window is shown its layout has not placed the canvas.
        if (m_form.m_canvas->isVisible())
            return m_form.m_canvas->size();
        return QSize(m_form.width(), m_form.height() - m_form.menuHeight(m_form.width()));
    }

    int frameHeight() const override
    {
        return decorationHeight() + m_form.menuHeight(m_form.width());
    }

    void setClientSize(const QSize &size) override
    {
        m_form.resize(size.width(), size.height() + m_form.menuHeight(size.width()));
    }

    void removeMaximizeButton() override { m_form.setWindowFlag(Qt::WindowMaximizeButtonHint, false); }
    bool isMaximized() const override { return m_form.isMaximized(); }

    QRect workArea() const override { return SystemScreen(&m_form).workArea(); }

    void repaint() override { m_form.m_canvas->update(); }

    void pictureFailed() override
    {
        // Not from inside the engine, which the failure releases.
        QMetaObject::invokeMethod(&m_form, &TJpegForm::failPicture, Qt::QueuedConnection);
    }

private:
    // Caption and borders as the window manager draws them. Until the window
    // is framed, those of the owner stand in, or the style's title bar.
    int decorationHeight() const
    {
        const auto framed = [](const QWidget *window) {
            return window && window->isVisible() ? window->frameGeometry().height() - window->geometry().height() : 0;
        };
        if (const int own = framed(&m_form); own > 0)
            return own;
        if (const int owner = framed(m_form.owner()); owner > 0)
            return owner;
        const QStyle *style = m_form.style();
        return style->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }

    TJpegForm &m_form;
};

TJpegForm::TJpegForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request)
    : TPlayerForm(owner, services, request)
    , Stream(std::move(request.stream))
    , m_window(std::make_unique<Window>(*this))
{
    setWindowTitle(QStringLiteral("Велорикс"));
    // Every button but the one the engine may take away.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(870, 640);
    m_canvas = new Canvas(*this);
    setCentralWidget(m_canvas);

    addFileMenu();
    mnuZoom = menuBar()->addMenu(QStringLiteral("Масштаб"));
    mnuZoom->setObjectName(QStringLiteral("mnuZoom"));
    mnuZoomIn = mnuZoom->addAction(QStringLiteral("Увеличить изображение"));
    mnuZoomIn->setObjectName(QStringLiteral("mnuZoomIn"));
    mnuZoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(mnuZoomIn, &QAction::triggered, this, &TJpegForm::mnuZoomInClick);
    mnuZoomOut = mnuZoom->addAction(QStringLiteral("Уменьшить изображение"));
    mnuZoomOut->setObjectName(QStringLiteral("mnuZoomOut"));
    mnuZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(mnuZoomOut, &QAction::triggered, this, &TJpegForm::mnuZoomOutClick);
    QAction *savePersonal = nullptr;
    QAction *saveOther = nullptr;
    mnuSave = addSaveMenu(&savePersonal, &saveOther);
    connect(savePersonal, &QAction::triggered, this, &TJpegForm::mnuSavePersonalClick);
    connect(saveOther, &QAction::triggered, this, &TJpegForm::mnuSaveOtherClick);
    mnuPrint = addPrintEntry();
    connect(mnuPrint, &QAction::triggered, this, &TJpegForm::mnuPrintClick);

    FormCreate();
}

TJpegForm::~TJpegForm()
{
    // The engine may still paint or report while it goes; the canvas must
    // not reach it then.
    Viewer.reset();
}

QWidget *TJpegForm::canvas() const
{
    return m_canvas;
}

void TJpegForm::show()
{
    // A picture that failed is never shown; it is on its way out.
    if (Viewer)
        TPlayerForm::show();
}

int TJpegForm::menuHeight(int width) const
{
    // A narrow window wraps its menu bar onto more rows.
    const int height = menuBar()->heightForWidth(width);
    return height > 0 ? height : menuBar()->sizeHint().height();
}

void TJpegForm::FormCreate()
{
    setWindowTitle(TypeTitle());
    try {
        if (!Stream)
            throw JpegLoadError("no stream");
        Stream->seek(0);
        TJpegViewer::Options options;
        options.memoryLimit = services().pictureMemoryLimit;
        Viewer = std::make_unique<TJpegViewer>(*Stream, *m_window, options);
        CentreOnWorkArea(*this);
        updateMenus();
    } catch (...) {
        failPicture();
    }
}

void TJpegForm::failPicture()
{
    Viewer.reset();
    messenger().warning(CannotLoad);
    // From the event loop: the constructor or a handler may still run.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TJpegForm::updateMenus()
{
    if (!Viewer)
        return;
    const int level = Viewer->Level();
    mnuZoomIn->setEnabled(level != Viewer->MaxLevel());
    mnuZoomOut->setEnabled(level != Viewer->FitLevel());
    m_canvas->setCursor(Viewer->CanDrag() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    mnuZoom->menuAction()->setVisible(!(level == Viewer->MaxLevel() && level == Viewer->FitLevel()));
}

void TJpegForm::FormResize()
{
    if (Closing || !Viewer)
        return;
    Viewer->Resized();
    // Also without a new level: a window made smaller than the picture at
    // the fit level can now be dragged, and the cursor says so.
    updateMenus();
}

void TJpegForm::changeEvent(QEvent *event)
{
    TPlayerForm::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A window manager may tell of the new state before or after the resize
    // that goes with it; the engine looks at both.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if (bool(change->oldState() & Qt::WindowMaximized) != isMaximized())
        FormResize();
}

void TJpegForm::mnuZoomInClick()
{
    if (Viewer && Viewer->ZoomIn())
        updateMenus();
}

void TJpegForm::mnuZoomOutClick()
{
    if (Viewer && Viewer->ZoomOut())
        updateMenus();
}

void TJpegForm::closeEvent(QCloseEvent *event)
{
    TPlayerForm::closeEvent(event);
    if (event->isAccepted())
        Closing = true;
}

void TJpegForm::mnuSavePersonalClick()
{
    Busy busy(*this);
    const MediaObject &object = media();
    saveToPersonalFolder(object.contentFolder, object.fileName,
                         object.typeTitle + QLatin1Char('_') + object.objectName, object.userFolder,
                         QStringLiteral("jpg"));
}

void TJpegForm::mnuSaveOtherClick()
{
    Busy busy(*this);
    saveElsewhere(Dir(), FileName(), QStringLiteral("jpg"),
                  pictureSaveDialog(media().objectName));
}

void TJpegForm::mnuPrintClick()
{
    Busy busy(*this);
    if (!Viewer || !checkPrinter() || !services().choosePrinter)
        return;
    // The printer chosen in the dialog is the one that prints.
    const std::unique_ptr<QPrinter> printer = services().choosePrinter(this);
    if (printer)
        print(*printer);
}

void TJpegForm::print(QPrinter &printer)
{
    // Failures print nothing and say nothing; the job is ended whatever
    // happened.
    try {
        printer.setDocName(windowTitle());
        QPainter painter;
        if (!painter.begin(&printer))
            return;
        struct EndJob
        {
            QPainter &painter;
            ~EndJob() { painter.end(); }
        } endJob{painter};
        // Full size where the memory limit allows it; the rectangle is the
        // full-size picture's either way. A large picture takes seconds to
        // decode: the windows go on painting meanwhile, input waits.
        const QImage picture = runAside(Viewer->printingDecoder(), QEventLoop::ExcludeUserInputEvents);
        // A failure shown meanwhile may have released the engine.
        if (picture.isNull() || !Viewer)
            return;
        const PrintPlacement placement =
            printPlacement(Viewer->header().fullSize, QSize(printer.width(), printer.height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(placement.rect(), picture);
        m_lastPrint = placement;
    } catch (...) {
    }
}

} // namespace velorix
