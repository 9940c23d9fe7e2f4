#pragma once

#include "ReportPrinter.h"

#include <ViewerServices.h>

#include <QObject>
#include <QPrinter>
#include <functional>
#include <memory>

namespace velorix {

/// Prints HTML test reports through Qt's rich text engine, by default on the
/// system's default printer. The print runs from the event loop after
/// printLater() has returned, so the command that asked never waits for it.
class HtmlReportPrinter : public QObject, public ReportPrinter
{
    Q_OBJECT

public:
    /// Makes the printer for one report; null when there is none to print on.
    using Target = std::function<std::unique_ptr<QPrinter>()>;

    explicit HtmlReportPrinter(Target target = &ViewerServices::defaultPrinter, QObject *parent = nullptr);
    ~HtmlReportPrinter() override;

    /// Prints `htmlFile` on the next pass of the event loop; finished() tells
    /// how it went. Nothing is printed when this object is gone by then.
    void printLater(const QString &htmlFile) override;

    /// Prints `htmlFile` now. Returns false, having printed nothing, when
    /// there is no printer, the file cannot be read or the printer fails.
    bool print(const QString &htmlFile);

signals:
    /// After each print that printLater() arranged.
    void finished(const QString &htmlFile, bool printed);

private:
    Target m_target;
};

} // namespace velorix
