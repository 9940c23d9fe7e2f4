#include "SwfFrm.h"

#include <CodePage.h>
#include <FlashPlayerControl.h>
#include <IntegerText.h>
#include <MediaCopies.h>
#include <Messenger.h>
#include <TextFields.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace velorix {

SaveDialogSpec companionSaveDialog(const QString &initialName)
{
    return {QStringLiteral("Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*"),
            QStringLiteral("doc"), initialName};
}

TSwfForm::TSwfForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request)
    : TPlayerForm(owner, services, request.objectName, request.typeTitle)
    , FileName(request.fileName)
    , Dir(request.contentFolder)
    , ObjectName(request.objectName)
    , TypeTitle(request.typeTitle)
    , PersonalFolder(request.userFolder)
    , SaveExt(request.companionExtension)
    , Stream(std::move(request.stream))
    , Printable(request.printable)
    , Savable(request.savable)
    , FixedSize(request.fixedSize)
    , DefaultWidth(request.size.width())
    , DefaultHeight(request.size.height())
    , OpenCallback(request.open)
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
    serveMovie(ShPlayer);

    addFileMenu();
    QAction *savePersonal = nullptr;
    QAction *saveOther = nullptr;
    mnuSave = addSaveMenu(&savePersonal, &saveOther);
    connect(savePersonal, &QAction::triggered, this, &TSwfForm::mnuSavePersonalClick);
    connect(saveOther, &QAction::triggered, this, &TSwfForm::mnuSaveOtherClick);
    mnuPrint = addPrintEntry();
    connect(mnuPrint, &QAction::triggered, this, &TSwfForm::mnuPrintClick);

    mnuPrint->setVisible(Printable);
    if (Savable)
        m_initialSaveName = ObjectName;
    FormCreate();
}

TSwfForm::~TSwfForm() = default;

void TSwfForm::FormCreate()
{
    setWindowTitle(TypeTitle);
    const QString companion = CompanionFile(Dir, FileName, SaveExt);
    mnuSave->menuAction()->setVisible(Savable && !companion.isEmpty() && QFileInfo(companion).isFile());
    mnuPrint->setVisible(Printable);

    // The control takes its menu setting at load time.
    ShPlayer->SetMenu(false);
    if (Stream)
        ShPlayer->LoadStreamIntoLayer(0, *Stream);

    QSize client(DefaultWidth, DefaultHeight);
    if (!FixedSize) {
        bool ok = false;
        const std::optional<qint32> width = toInt32(ShPlayer->GetVariable(QStringLiteral("Stage_width"), &ok));
        std::optional<qint32> height;
        if (ok && width)
            height = toInt32(ShPlayer->GetVariable(QStringLiteral("Stage_height"), &ok));
        // A movie's odd value must not make a window of no or absurd size.
        if (ok && width && height && *width > 0 && *height > 0 && *width <= 16384 && *height <= 16384)
            client = QSize(*width, *height);
    }
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(client.width(), client.height() + menuHeight);
}

SaveDialogSpec TSwfForm::saveDialog() const
{
    return companionSaveDialog(m_initialSaveName);
}

void TSwfForm::mnuPrintClick()
{
    Busy busy(*this);
    if (checkPrinter())
        ShPlayer->SetFlashVars(QStringLiteral("print_mode=true"));
}

void TSwfForm::mnuSavePersonalClick()
{
    Busy busy(*this);
    saveToPersonalFolder(Dir, FileName, TypeTitle + QLatin1Char('_') + ObjectName, PersonalFolder, SaveExt);
}

void TSwfForm::mnuSaveOtherClick()
{
    Busy busy(*this);
    saveElsewhere(Dir, FileName, SaveExt, saveDialog());
}

void TSwfForm::ShPlayerFSCommand(const QString &command, const QString &args)
{
    Busy busy(*this);
    if (command == QLatin1String("print_false")) {
        reportNoPrinter(Messenger::Kind::Error);
    } else if (command == QLatin1String("save_personal")) {
        saveToPersonalFolder(Dir, FileName, ObjectName, PersonalFolder, SaveExt);
    } else if (command == QLatin1String("save_other")) {
        saveElsewhere(Dir, FileName, SaveExt, saveDialog());
    } else if (command == QLatin1String("open_file")) {
        openFromMovie(args);
    }
}

void TSwfForm::openFromMovie(const QString &args)
{
    // The pupil's folder is this window's own, passed whole: its name holds
    // a blank ("8а\Иванов Иван"), so it cannot travel among the words.
    QStringList p;
    SplitString(p, squeezeToCp1251(args) + QLatin1Char(' '), QLatin1Char(' '));
    int result = PlayerSet::NoViewer;
    // One word names no media type.
    if (OpenCallback && p.size() >= 2) {
        try {
            result = OpenCallback(p.at(0), p.at(1), p.value(2), PersonalFolder);
        } catch (...) {
            result = PlayerSet::ViewerFailed;
        }
    }
    reportOpenResult(messenger(), result);
}

} // namespace velorix
