/*
 * Shows a Flash movie in a menu-bar window and answers its commands. The constructor configures
 * the player, routes movie-requested prints through serveMovie and builds the menus; FormCreate
 * then loads the stream and sizes the window. The menus and the movie's commands share the same
 * save and print helpers, each under a Busy guard for its whole run.
 */
#include "SwfFrm.h"

#include "MovieService.h"

#include <CodePage.h>
#include <FlashPlayerControl.h>
#include <IntegerText.h>
#include <MediaCopies.h>
#include <Messenger.h>
#include <PlayerSet.h>
#include <TextFields.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace velorix {

// File filter and default extension for saving a companion document; initialName pre-fills the
// file name.
SaveDialogSpec companionSaveDialog(const QString &initialName)
{
    return {QStringLiteral("Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*"),
            QStringLiteral("doc"), initialName};
}

TSwfForm::TSwfForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request)
    : TPlayerForm(owner, services, request)
    , Stream(std::move(request.stream))
{
    resize(870, 640);
    ShPlayer = new TFlashPlayerControl(this);
    ShPlayer->SetFrameNum(-1);
    ShPlayer->SetPlaying(false);
    ShPlayer->SetQuality(1);
    ShPlayer->SetScaleMode(0);
    ShPlayer->SetAlignMode(0);
    ShPlayer->SetBackgroundColor(-1);
    ShPlayer->SetLoop(true);
    ShPlayer->SetWMode(QStringLiteral("Window"));
    ShPlayer->SetScale(QStringLiteral("ShowAll"));
    ShPlayer->SetDeviceFont(false);
    ShPlayer->SetEmbedMovie(false);
    ShPlayer->SetQuality2(QStringLiteral("High"));
    setCentralWidget(ShPlayer);
    setFocusProxy(ShPlayer);
    connect(ShPlayer, &TFlashPlayerControl::OnFSCommand, this, &TSwfForm::ShPlayerFSCommand);
    // A print the movie itself requests arrives here with the player's current picture.
    serveMovie(*ShPlayer, [this](const QImage &picture) {
        Busy busy(*this);
        printPicture(picture);
    });

    addFileMenu();
    QAction *savePersonal = nullptr;
    QAction *saveOther = nullptr;
    // addSaveMenu hands back its two entries through the pointers, so they can be connected only
    // after this call.
    mnuSave = addSaveMenu(&savePersonal, &saveOther);
    connect(savePersonal, &QAction::triggered, this, &TSwfForm::mnuSavePersonalClick);
    connect(saveOther, &QAction::triggered, this, &TSwfForm::mnuSaveOtherClick);
    mnuPrint = addPrintEntry();
    connect(mnuPrint, &QAction::triggered, this, &TSwfForm::mnuPrintClick);

    mnuPrint->setVisible(Printable());
    if (Savable())
        m_initialSaveName = media().objectName;
    FormCreate();
}

TSwfForm::~TSwfForm() = default;

void TSwfForm::FormCreate()
{
    const MediaObject &object = media();
    setWindowTitle(object.typeTitle);
    const QString companion = CompanionFile(object.contentFolder, object.fileName, object.companionExtension);
    // The save menu shows only when the object is savable and its companion exists as a regular
    // file.
    mnuSave->menuAction()->setVisible(object.savable && !companion.isEmpty() && QFileInfo(companion).isFile());
    mnuPrint->setVisible(object.printable);

    // The control takes its menu setting at load time.
    ShPlayer->SetMenu(false);
    if (Stream)
        ShPlayer->LoadStreamIntoLayer(0, *Stream);

    // object.size is the fallback, replaced by the stage size unless the size is fixed. Example:
    // Stage_width 800 and Stage_height 600 give an 800×600 client; a width of 0 or 20000 keeps
    // object.size.
    QSize client = object.size;
    if (!object.fixedSize) {
        bool ok = false;
        const std::optional<qint32> width = toInt32(ShPlayer->GetVariable(QStringLiteral("Stage_width"), &ok));
        std::optional<qint32> height;
        if (ok && width)
            height = toInt32(ShPlayer->GetVariable(QStringLiteral("Stage_height"), &ok));
        // A movie's odd value must not make a window of no or absurd size.
        if (ok && width && height && *width > 0 && *height > 0 && *width <= 16384 && *height <= 16384)
            client = QSize(*width, *height);
    }
    // The menu bar's height is added so the client area keeps the computed size: 600 plus a
    // 22-pixel bar resizes to 622.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(client.width(), client.height() + menuHeight);
}

SaveDialogSpec TSwfForm::saveDialog() const
{
    return companionSaveDialog(m_initialSaveName);
}

// The flash variable is set only when checkPrinter succeeds; any picture the movie then asks to
// print comes back through the serveMovie callback.
void TSwfForm::mnuPrintClick()
{
    Busy busy(*this);
    if (checkPrinter())
        ShPlayer->SetFlashVars(QStringLiteral("print_mode=true"));
}

void TSwfForm::mnuSavePersonalClick()
{
    Busy busy(*this);
    const MediaObject &object = media();
    saveToPersonalFolder(object.contentFolder, object.fileName,
                         object.typeTitle + QLatin1Char('_') + object.objectName, object.userFolder,
                         object.companionExtension);
}

void TSwfForm::mnuSaveOtherClick()
{
    Busy busy(*this);
    // Unlike the movie's save_other, the menu takes folder, name and extension from Dir(),
    // FileName() and SaveExt().
    saveElsewhere(Dir(), FileName(), SaveExt(), saveDialog());
}

void TSwfForm::ShPlayerFSCommand(const QString &command, const QString &args)
{
    Busy busy(*this);
    const MediaObject &object = media();
    // Unknown commands are ignored; print_false reports the missing printer as an error.
    if (command == QLatin1String("print_false")) {
        reportNoPrinter(Messenger::Kind::Error);
    } else if (command == QLatin1String("save_personal")) {
        saveToPersonalFolder(object.contentFolder, object.fileName, object.objectName, object.userFolder,
                             object.companionExtension);
    } else if (command == QLatin1String("save_other")) {
        saveElsewhere(object.contentFolder, object.fileName, object.companionExtension, saveDialog());
    } else if (command == QLatin1String("open_file")) {
        openFromMovie(args);
    }
}

void TSwfForm::openFromMovie(const QString &args)
{
    // The pupil's folder is this window's own, passed whole: its name holds
    // a blank ("8а\Иванов Иван"), so it cannot travel among the words.
    QStringList p;
    // Converted to CP1251 and split on blanks: words one and two go to open, and word three if
    // present, else an empty string.
    SplitString(p, squeezeToCp1251(args) + QLatin1Char(' '), QLatin1Char(' '));
    int result = PlayerSet::NoViewer;
    // One word names no media type.
    if (media().open && p.size() >= 2) {
        // An exception from open becomes ViewerFailed instead of leaving the handler; the result,
        // NoViewer when nothing was tried, is reported in every case.
        try {
            result = media().open(p.at(0), p.at(1), p.value(2), PersonalFolder());
        } catch (...) {
            result = PlayerSet::ViewerFailed;
        }
    }
    reportOpenResult(messenger(), result);
}

} // namespace velorix
