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
};

} // namespace velorix
