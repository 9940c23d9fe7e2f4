// The program's message boxes: modal, one OK button, plain text, the caption
// of their kind.
#include "MessageBoxMessenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using velorix::MessageBoxMessenger;
using velorix::Messenger;

namespace {

// What the box showed while it was modal; found stays false when no message box was active.
struct Seen
{
    bool found = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
    bool modal = false;
};

// Shows one message and reads the box while it waits for the user, then
// presses its button.
Seen showAndRead(Messenger::Kind kind, const QString &text)
{
    Seen seen;
    // show() blocks in the box's modal loop, so this zero-delay timer runs inside that loop, reads
    // the active box and then clicks its first button to end it.
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->buttons().size();
        // Guarded, since a box could have no buttons.
        seen.buttonText = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        seen.modal = box->isModal();
        box->buttons().value(0)->click();
    });
    // Returns only once the timer's click has closed the box.
    MessageBoxMessenger().show(kind, text);
    return seen;
}

} // namespace

TEST(MessageBoxMessengerTest, EachKindHasItsCaptionAndShowsPlainText)
{
    MessageBoxMessenger::setApplicationTitle(QStringLiteral("Велорикс"));
    // A movie's text that would turn into markup in a rich-text box.
    const QString text = QStringLiteral("<b>Иванов</b> & <a href=\"x\">ссылка</a>");
    // One case for each kind; Plain takes its caption from the title set above.
    const struct
    {
        Messenger::Kind kind;
        QString caption;
        QMessageBox::Icon icon;
    } cases[] = {
        {Messenger::Kind::Warning, QStringLiteral("Предупреждение"), QMessageBox::Warning},
        {Messenger::Kind::Error, QStringLiteral("Ошибка"), QMessageBox::Critical},
        {Messenger::Kind::Information, QStringLiteral("Информация"), QMessageBox::Information},
        {Messenger::Kind::Plain, QStringLiteral("Велорикс"), QMessageBox::NoIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const Seen seen = showAndRead(c.kind, text);
        ASSERT_TRUE(seen.found) << "no modal box was shown";
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.title, c.caption);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, 1);
        // The '&' is removed because a button's text may carry a mnemonic marker.
        EXPECT_EQ(QString(seen.buttonText).remove(QLatin1Char('&')), QStringLiteral("OK"));
    }
}

TEST(MessageBoxMessengerTest, PlainMessagesFollowTheApplicationTitle)
{
    // With no application title set, a Plain box falls back to the application name; once a title
    // is set, that title is used.
    MessageBoxMessenger::setApplicationTitle(QString());
    QCoreApplication::setApplicationName(QStringLiteral("velorix"));
    EXPECT_EQ(showAndRead(Messenger::Kind::Plain, QStringLiteral("debug")).title,
              QStringLiteral("velorix"));
    MessageBoxMessenger::setApplicationTitle(QStringLiteral("Велорикс"));
    EXPECT_EQ(showAndRead(Messenger::Kind::Plain, QStringLiteral("debug")).title,
              QStringLiteral("Велорикс"));
}
