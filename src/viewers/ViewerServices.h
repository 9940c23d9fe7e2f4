#pragma once

#include <PlayerViewer.h>

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QPrinter;
class QScreen;
class QWidget;

namespace velorix {

class Messenger;

/// How a save-elsewhere dialog is set up. The filter is written as pairs
/// "description|pattern|description|pattern".
struct SaveDialogSpec
{
    QString filter;
    QString defaultExtension;
    QString initialName;
};

/// What the viewers reach outside their window: messages, the printers, the
/// save dialog and where the personal folders lie. Each piece is a seam so
/// that tests can answer for the system.
struct ViewerServices
{
    /// The installation folder; personal folders lie in its "folders".
    QString appDir;
    /// Must outlive every viewer.
    Messenger *messenger = nullptr;
    /// True when the system has a printer installed.
    std::function<bool()> hasPrinter;
    /// The system's default printer, where a movie's print request goes
    /// without asking; null when no printer is the default.
    std::function<std::unique_ptr<QPrinter>()> printTarget;
    /// Runs the print dialog over `parent`, starting on the default printer
    /// (or the first listed when none is the default). The printer as the
    /// user set it up there, or null when the dialog was cancelled.
    std::function<std::unique_ptr<QPrinter>(QWidget *parent)> choosePrinter;
    /// What one decoded picture may take in memory; larger zoom levels are
    /// not offered.
    qint64 pictureMemoryLimit = qint64(512) * 1024 * 1024;
    /// What a 3D model may take, as a file and in memory; a larger one does
    /// not load.
    qint64 modelByteLimit = qint64(64) * 1024 * 1024;
    /// Runs the save dialog; the chosen file, or empty when cancelled.
    std::function<QString(QWidget *parent, const SaveDialogSpec &spec)> chooseSaveTarget;

    /// The system's own: printers as QPrinterInfo lists them, the default
    /// printer, a QFileDialog.
    static ViewerServices system(const QString &appDir, Messenger &messenger);
    /// A printer on the system's default print queue; null when the system
    /// has no default printer.
    static std::unique_ptr<QPrinter> defaultPrinter();
};

/// The real screen: the one `window` is on, else the primary screen. Asked
/// each time, so a window moved to another screen places its viewers there.
class SystemScreen : public ViewerScreen
{
public:
    /// `window`, when given, must outlive this.
    explicit SystemScreen(const QWidget *window = nullptr) : m_window(window) {}
    /// Empty rectangles when there is no screen at all.
    QRect geometry() const override;
    QRect workArea() const override;

private:
    const QScreen *screen() const;
    const QWidget *m_window;
};

} // namespace velorix
