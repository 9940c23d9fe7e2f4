#pragma once

#include "ReportCharts.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velorix {

struct ClassReport;
struct ReportFilter;

/// Who reads the HTML.
enum class ReportFlavour {
    /// A web browser: one self-contained page, charts as inline SVG, no
    /// scripts, no outside resources; print styles for A4.
    Browser,
    /// Qt's rich text engine, for the PDF: each chart is an <img> whose
    /// source is "chart:N", N indexing ReportHtml::charts.
    RichText,
};

struct ReportHtml
{
    QString html;
    /// RichText only: the charts the page names.
    QList<ChartDrawing> charts;
};

/// Writes the class report as HTML. `filter` is named in the heading;
/// `madeAt` is the time the report says it was made. Every stored text is
/// escaped. A report without results is a page that says so.
ReportHtml writeReportHtml(const ClassReport &report, const ReportFilter &filter, const QDateTime &madeAt,
                           ReportFlavour flavour);

/// `chart` as an inline <svg> element that scales to its container's width.
/// Texts are escaped.
QString svgOf(const ChartDrawing &chart);

/// `text` with &, <, >, " and ' as character references.
QString escapeHtml(const QString &text);

/// How the table colours a best score: "hi" from 80, "mid" from 50, else "lo".
const char *scoreBand(qint32 best);
/// The band's cell colour ("#rrggbb").
const char *bandColor(const char *band);

} // namespace velorix
