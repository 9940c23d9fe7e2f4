/*
 * Fills ViewerServices with the real system: a Qt save dialog, a Qt print dialog, printer queries
 * and the default printer. The save dialog's filter comes from dialogFilter, which turns the
 * pipe-separated pair list into Qt's filter syntax. SystemScreen looks up the window's screen on
 * each call and falls back to the primary screen.
 */
#include "ViewerServices.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>

namespace velorix {

namespace {

// "description|pattern|description|pattern" → "description;;description":
// each description names its own patterns, which is what Qt reads.
QString dialogFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList descriptions;
    // Steps by two, so only the descriptions at even indexes are kept. For example, "Pictures
    // (*.jpg)|*.jpg|All (*.*)|*.*" becomes "Pictures (*.jpg);;All (*.*)".
    for (int i = 0; i < parts.size(); i += 2)
        descriptions << parts.at(i);
    return descriptions.join(QLatin1String(";;"));
}

QString runSaveDialog(QWidget *parent, const SaveDialogSpec &spec)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(dialogFilter(spec.filter));
    // A name typed without an extension gets defaultExtension appended by the dialog.
    dialog.setDefaultSuffix(spec.defaultExtension);
    // A file chosen by name is written over without asking, as the course's
    // users know it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setSizeGripEnabled(true);
    if (!spec.initialName.isEmpty())
        dialog.selectFile(spec.initialName);
    // A cancel and an empty selection both give an empty string, which callers read as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<QPrinter> runPrintDialog(QWidget *parent)
{
    // Without a default the dialog would start on no printer at all, and a
    // job confirmed there would go to a file or nowhere.
    QPrinterInfo start = QPrinterInfo::defaultPrinter();
    if (start.isNull()) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (printers.isEmpty())
            return nullptr;
        start = printers.constFirst();
    }
    // The returned pointer owns the printer. The dialog only edits its settings, so after an
    // accept the same object carries what the user chose.
    auto printer = std::make_unique<QPrinter>(start, QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace

ViewerServices ViewerServices::system(const QString &appDir, Messenger &messenger)
{
    ViewerServices services;
    services.appDir = appDir;
    services.messenger = &messenger;
    // Asked anew on every call, so a printer installed while the program runs counts.
    services.hasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    services.printTarget = &ViewerServices::defaultPrinter;
    services.chooseSaveTarget = &runSaveDialog;
    services.choosePrinter = &runPrintDialog;
    return services;
}

std::unique_ptr<QPrinter> ViewerServices::defaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QRect SystemScreen::geometry() const
{
    const QScreen *own = screen();
    return own ? own->geometry() : QRect();
}

QRect SystemScreen::workArea() const
{
    const QScreen *own = screen();
    return own ? own->availableGeometry() : QRect();
}

const QScreen *SystemScreen::screen() const
{
    // With no window, or one not yet on a screen, the primary screen is used. That can itself be
    // null when there is no screen, hence the checks in geometry() and workArea().
    const QScreen *own = m_window ? m_window->screen() : nullptr;
    return own ? own : QGuiApplication::primaryScreen();
}

} // namespace velorix
