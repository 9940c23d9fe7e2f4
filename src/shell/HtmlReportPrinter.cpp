/*
 * Prints an HTML report file through QTextDocument. printLater() defers print() to the event loop
 * and emits finished() with its result. print() makes a fresh printer from the target on each
 * call, reads and lays out the file, then prints; each failure or exception becomes a logged
 * false.
 */
#include "HtmlReportPrinter.h"

#include "ReportEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPrinter>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcPrint, "velorix.print")
}

namespace velorix {

HtmlReportPrinter::HtmlReportPrinter(Target target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{
}

HtmlReportPrinter::~HtmlReportPrinter() = default;

void HtmlReportPrinter::printLater(const QString &htmlFile)
{
    // The timer's context is this object, so a printer deleted before the timer fires drops the
    // pending call; htmlFile is captured by value so it is still there when the call runs.
    QTimer::singleShot(0, this, [this, htmlFile] {
        const bool printed = print(htmlFile);
        emit finished(htmlFile, printed);
    });
}

bool HtmlReportPrinter::print(const QString &htmlFile)
{
    try {
        // An empty target and a target that returns null both count as having no printer.
        const std::unique_ptr<QPrinter> printer = m_target ? m_target() : nullptr;
        if (!printer) {
            qCInfo(lcPrint) << "no printer: report not printed";
            return false;
        }
        QFile file(htmlFile);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcPrint).noquote() << "report not read:" << file.errorString();
            return false;
        }
        QTextDocument document;
        // Pictures of the report are found beside it.
        document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(htmlFile).absolutePath() + QLatin1Char('/')));
        document.setHtml(reportText(file.readAll()));
        if (!printer->isValid()) {
            qCWarning(lcPrint) << "printer not usable: report not printed";
            return false;
        }
        const QString outputFile = printer->outputFileName();
        // An old file of the same name is removed first, so a file found after printing must come
        // from this job.
        if (!outputFile.isEmpty())
            QFile::remove(outputFile);
        document.print(printer.get());
        // A printer that cannot start its job leaves no state behind but its
        // missing output.
        if (printer->printerState() == QPrinter::Error
            || (!outputFile.isEmpty() && !QFileInfo::exists(outputFile))) {
            qCWarning(lcPrint) << "the printer failed";
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcPrint) << "report not printed:" << e.what();
        return false;
    }
}

} // namespace velorix
