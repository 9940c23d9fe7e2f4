/*
 * Base window for media viewers: a top-level main window tied to a shell owner. It offers menu
 * builders, save and print helpers that report through the Messenger, and deferred closing.
 * Subclasses build their menus with the add* methods and call the helpers from handlers that are
 * wrapped in Busy. closeEvent and Busy share m_busy and m_closePending. A close asked for during a
 * handler is ignored and remembered, then sent again from the event loop once the last Busy ends.
 * viewersOf finds forms by scanning the top-level widgets.
 */
#include "uPlayerForm.h"

#include <MediaCopies.h>
#include <Messenger.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPrinter>

namespace velorix {

namespace {

const QString NoPrinter =
    QStringLiteral("Принтеров не обнаружено. Перед началом печати требуется установить принтер!");
const QString NotCopied = QStringLiteral("Не удалось скопировать файл.");

} // namespace

TPlayerForm::TPlayerForm(QWidget *owner, const ViewerServices &services, const MediaObject &object)
    : QMainWindow(nullptr, Qt::Window)
    , m_owner(owner)
    , m_services(services)
    , m_media(object)
    , m_mediaKey(object.objectName + object.typeTitle)
{
    // The form is deleted once a close is accepted, so pointers kept elsewhere must not be used
    // after that; viewersOf only returns live forms.
    setAttribute(Qt::WA_DeleteOnClose);
    // The shell's closing alone ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(object.typeTitle);
    // A window of its own, not a child window of the shell: a web view in a
    // child window of a window that already shows one is never composed
    // onto the screen. It still goes when its owner goes.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

QList<TPlayerForm *> TPlayerForm::viewersOf(const QWidget *owner)
{
    QList<TPlayerForm *> viewers;
    // Forms have no parent, so the top-level list holds all of them, hidden ones included.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *viewer = qobject_cast<TPlayerForm *>(window);
        // m_owner is a QPointer and reads null once its owner is gone. So viewersOf(nullptr) finds
        // forms made without an owner or left behind by one.
        if (viewer && viewer->m_owner == owner)
            viewers << viewer;
    }
    return viewers;
}

TPlayerForm::~TPlayerForm()
{
    released();
}

void TPlayerForm::bringToFront()
{
    // raise() alone does not bring back a minimised window; showNormal restores it and also ends
    // maximised state.
    if (isMinimized() || isMaximized())
        showNormal();
    raise();
    activateWindow();
}

void TPlayerForm::setOwnTaskbarEntryOnTop()
{
    // A window of its own (not a tool window of the shell), so the taskbar
    // lists it, and above the full-screen shell.
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);
}

QMenu *TPlayerForm::addFileMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction *exit = file->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    // close() goes through closeEvent, so Exit chosen during a handler is deferred like any other
    // close.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    return file;
}

QMenu *TPlayerForm::addSaveMenu(QAction **savePersonal, QAction **saveOther)
{
    QMenu *save = menuBar()->addMenu(QStringLiteral("Сохранение"));
    save->setObjectName(QStringLiteral("mnuSave"));
    *savePersonal = save->addAction(QStringLiteral("Сохранить в личную папку"));
    (*savePersonal)->setObjectName(QStringLiteral("mnuSavePersonal"));
    (*savePersonal)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    *saveOther = save->addAction(QStringLiteral("Сохранить в ..."));
    (*saveOther)->setObjectName(QStringLiteral("mnuSaveOther"));
    (*saveOther)->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    return save;
}

QAction *TPlayerForm::addPrintEntry()
{
    QAction *print = menuBar()->addAction(QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("mnuPrint"));
    return print;
}

void TPlayerForm::saveToPersonalFolder(const QString &dir, const QString &fileName,
                                       const QString &targetName, const QString &personalFolder,
                                       const QString &ext)
{
    if (SaveMediaToPersonalFolder(m_services.appDir, dir, fileName, targetName, personalFolder, ext))
        messenger().information(QStringLiteral("Файл успешно скопирован в Вашу личную директорию."));
    else
        messenger().warning(NotCopied);
}

void TPlayerForm::saveElsewhere(const QString &dir, const QString &fileName, const QString &ext,
                                const SaveDialogSpec &dialog)
{
    // With no save-dialog seam, the call does nothing and reports nothing.
    if (!m_services.chooseSaveTarget)
        return;
    const QString target = m_services.chooseSaveTarget(this, dialog);
    if (target.isEmpty())
        return;
    if (SaveMediaAs(dir, fileName, target, ext))
        messenger().information(QStringLiteral("Файл успешно скопирован"));
    else
        messenger().warning(NotCopied);
}

bool TPlayerForm::checkPrinter()
{
    // A missing hasPrinter seam counts as no printer.
    if (m_services.hasPrinter && m_services.hasPrinter())
        return true;
    reportNoPrinter(Messenger::Kind::Warning);
    return false;
}

void TPlayerForm::reportNoPrinter(Messenger::Kind kind)
{
    messenger().show(kind, NoPrinter);
}

bool TPlayerForm::printPicture(const QImage &picture)
{
    if (picture.isNull())
        return false;
    // The default printer is used first; the dialog is offered only when printers exist but none
    // is the default.
    std::unique_ptr<QPrinter> printer = m_services.printTarget ? m_services.printTarget() : nullptr;
    if (!printer) {
        // Printers but none the default: the person chooses one, as a movie's
        // print does where no default is set. None at all: said so.
        if (!m_services.hasPrinter || !m_services.hasPrinter() || !m_services.choosePrinter) {
            reportNoPrinter(Messenger::Kind::Warning);
            return false;
        }
        printer = m_services.choosePrinter(this);
        if (!printer)
            return false;
    }
    printer->setDocName(windowTitle());
    QPainter painter;
    // A printer that cannot start the job gets the same no-printer warning.
    if (!painter.begin(printer.get())) {
        reportNoPrinter(Messenger::Kind::Warning);
        return false;
    }
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // Fits the picture inside the page and keeps its aspect. For example, 800×600 on a 4800×6400
    // viewport becomes 4800×3600, centred with 1400 above and below.
    size.scale(page.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(page.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    // end() is false when the job could not be finished, so the caller learns nothing was printed.
    return painter.end();
}

TPlayerForm::Busy::Busy(TPlayerForm &form)
    : m_form(form)
{
    // Nested handlers each add one, so only the outermost Busy brings the count back to zero.
    ++m_form.m_busy;
}

TPlayerForm::Busy::~Busy()
{
    // The flag is cleared before the queued close, so the resent closeEvent, arriving with the
    // count at zero, goes ahead.
    if (--m_form.m_busy == 0 && m_form.m_closePending) {
        m_form.m_closePending = false;
        // From the event loop: the handler's callers are still on the stack.
        QMetaObject::invokeMethod(&m_form, &QWidget::close, Qt::QueuedConnection);
    }
}

void TPlayerForm::closeEvent(QCloseEvent *event)
{
    // An ignored event leaves the window open, and WA_DeleteOnClose deletes only on an accepted
    // close.
    if (m_busy > 0) {
        m_closePending = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CentreOnWorkArea(QWidget &window)
{
    const QRect workArea = SystemScreen(&window).workArea();
    // No screen at all: nowhere to go.
    if (workArea.isNull())
        return;
    // Uses the frame size, which includes the window decorations once the window manager has
    // framed it.
    window.move(CentredOnWorkArea(workArea, window.frameGeometry().size()));
}

} // namespace velorix
