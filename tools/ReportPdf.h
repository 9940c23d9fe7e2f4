#pragma once

#include <QDateTime>
#include <QString>

namespace velorix {

struct ClassReport;
struct ReportFilter;

/// Writes the class report as an A4 PDF at `path` through Qt's own PDF
/// writer: the same content as the HTML, the charts drawn as vectors, a page
/// break before each class, no table row cut across pages. The file is
/// written whole or not at all. Needs a QGuiApplication. Returns false and
/// sets `error` when the file cannot be written.
bool writeReportPdf(const ClassReport &report, const ReportFilter &filter, const QDateTime &madeAt,
                    const QString &path, QString *error);

} // namespace velorix
