#pragma once

#include "uPlayerForm.h"

#include <QBuffer>

#include <memory>

class QAction;
class QMenu;

namespace velorix {

class TFlashPlayerControl;

/// A Flash media object in a window with a menu bar: saving its companion
/// document, printing, and further objects opened from its movie.
class TSwfForm : public TPlayerForm
{
    Q_OBJECT

public:
    /// Takes the decoded movie from `request`, loads it and sizes the window;
    /// not shown yet.
    TSwfForm(QWidget *owner, const ViewerServices &services, ViewerRequest &request);
    ~TSwfForm() override;

    TFlashPlayerControl *ShPlayer = nullptr;

    /// The menu's print: the movie is asked to print itself.
    void mnuPrintClick();
    void mnuSavePersonalClick();
    void mnuSaveOtherClick();
    void ShPlayerFSCommand(const QString &command, const QString &args);

    QMenu *mnuSave = nullptr;
    QAction *mnuPrint = nullptr;

private:
    void FormCreate();
    void openFromMovie(const QString &args);
    SaveDialogSpec saveDialog() const;

    std::unique_ptr<QBuffer> Stream;
    QString m_initialSaveName;
};

/// The save dialog of the Flash viewers' companion documents.
SaveDialogSpec companionSaveDialog(const QString &initialName);

} // namespace velorix
