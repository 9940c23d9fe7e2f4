#pragma once

#include "Messenger.h"

namespace velorix {

/// The program's messenger: a modal QMessageBox per message with one OK
/// button, plain text only, the caption of its kind (the application title
/// for plain messages), over the active window when there is one.
class MessageBoxMessenger : public Messenger
{
public:
    void show(Kind kind, const QString &text) override;

    /// The application title, the caption of plain boxes; the application's
    /// name until set. Kept here rather than as Qt's application display
    /// name, which Qt on X11 appends to every other window's caption.
    static QString applicationTitle();
    static void setApplicationTitle(const QString &title);
};

} // namespace velorix
