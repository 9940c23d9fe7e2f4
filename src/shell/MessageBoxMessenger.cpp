/*
 * Shows each message as a modal box with one OK button and an icon chosen by its kind. A
 * process-wide application title is kept in a function-local static and used as the caption of
 * plain boxes.
 */
#include "MessageBoxMessenger.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>

namespace {
Q_LOGGING_CATEGORY(lcMessage, "velorix.message", QtInfoMsg)
}

namespace velorix {

namespace {
QString &storedTitle()
{
    static QString title;
    return title;
}
} // namespace

QString MessageBoxMessenger::applicationTitle()
{
    // An empty stored title falls back to the application's name, including a title explicitly set
    // to empty.
    return storedTitle().isEmpty() ? QCoreApplication::applicationName() : storedTitle();
}

void MessageBoxMessenger::setApplicationTitle(const QString &title)
{
    storedTitle() = title;
}

void MessageBoxMessenger::show(Kind kind, const QString &text)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Kind::Plain:
        break;
    }
    // This is logged at debug level, which the category's info threshold hides unless logging
    // rules enable it.
    qCDebug(lcMessage).noquote() << "message" << int(kind) << text;

    QMessageBox box(icon, caption(kind, applicationTitle()), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // Movies send these texts; they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velorix
