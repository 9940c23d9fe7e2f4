#pragma once

#include "ViewerServices.h"

#include <Messenger.h>
#include <PlayerViewer.h>

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QImage;
class QMenu;

namespace velorix {

/// A viewer window: one media object on top of the shell window, found again
/// by its MediaKey. It frees itself when closed, and goes when its owner goes. A close asked for while one
/// of its handlers runs (a movie command waiting on a message box, say) is
/// carried out once the handler has returned, so no handler ever runs on a
/// freed window.
class TPlayerForm : public QMainWindow, public PlayerViewer
{
    Q_OBJECT

public:
    /// Keeps `object` for the window's life; its title is the window's.
    TPlayerForm(QWidget *owner, const ViewerServices &services, const MediaObject &object);
    ~TPlayerForm() override;

    /// The viewers `owner` has, shown or not.
    static QList<TPlayerForm *> viewersOf(const QWidget *owner);
    /// The window that owns this one (the shell window); it goes with it.
    QWidget *owner() const { return m_owner; }

    /// Object name followed by the type title, no separator.
    QString MediaKey() const override { return m_mediaKey; }
    /// The object name: base of saved copies' names and of save dialogs'.
    QString MediaName() const { return m_media.objectName; }

    void bringToFront() override;
    void show() override { QMainWindow::show(); }
    bool isHidden() const override { return QMainWindow::isHidden(); }
    QRect frameGeometry() const override { return QMainWindow::frameGeometry(); }
    void move(const QPoint &topLeft) override { QMainWindow::move(topLeft); }
    void setOwnTaskbarEntryOnTop() override;

    /// The outer size as the window will have it once framed; before the
    /// window manager has framed it, the client size.
    QSize outerSize() const { return QMainWindow::frameGeometry().size(); }

protected:
    /// "Файл" with "Выход" (Ctrl+X), which closes the window.
    QMenu *addFileMenu();
    /// "Сохранение" with "Сохранить в личную папку" (Ctrl+S) and
    /// "Сохранить в ..." (Ctrl+Alt+S); the actions are returned.
    QMenu *addSaveMenu(QAction **savePersonal, QAction **saveOther);
    /// "Печать" as an entry of the menu bar itself.
    QAction *addPrintEntry();

    /// Writes the companion into the personal folder, then tells how it went.
    void saveToPersonalFolder(const QString &dir, const QString &fileName, const QString &targetName,
                              const QString &personalFolder, const QString &ext);
    /// Asks for a target with the save dialog, writes the companion there and
    /// tells how it went; a cancelled dialog does nothing.
    void saveElsewhere(const QString &dir, const QString &fileName, const QString &ext,
                       const SaveDialogSpec &dialog);
    /// True when a printer is installed; otherwise shows the no-printer
    /// warning and returns false.
    bool checkPrinter();
    /// The no-printer message as `kind`.
    void reportNoPrinter(Messenger::Kind kind);
    /// Prints `picture` scaled to fit the page, centred, on the default
    /// printer, or where there is none on the printer the print dialog gives;
    /// with no printer to print on it shows the no-printer warning. Returns
    /// false when nothing was printed.
    bool printPicture(const QImage &picture);
    /// The object this window shows.
    const MediaObject &media() const { return m_media; }
    /// The request's parts under the names the course's documentation gives them.
    const QString &FileName() const { return m_media.fileName; }
    const QString &Dir() const { return m_media.contentFolder; }
    const QString &TypeTitle() const { return m_media.typeTitle; }
    const QString &PersonalFolder() const { return m_media.userFolder; }
    const QString &SaveExt() const { return m_media.companionExtension; }
    bool Printable() const { return m_media.printable; }
    bool Savable() const { return m_media.savable; }
    bool FixedSize() const { return m_media.fixedSize; }
    const ViewerServices &services() const { return m_services; }
    Messenger &messenger() const { return *m_services.messenger; }

    /// Marks a handler as running while it lives.
    class Busy
    {
    public:
        explicit Busy(TPlayerForm &form);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        TPlayerForm &m_form;
    };

    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    ViewerServices m_services;
    MediaObject m_media;
    QString m_mediaKey;
    int m_busy = 0;
    bool m_closePending = false;
};

/// Places `window` in the middle of its screen's work area (see
/// CentredOnWorkArea()).
void CentreOnWorkArea(QWidget &window);

} // namespace velorix
