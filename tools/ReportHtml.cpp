/*
 * Renders a ClassReport as one HTML page in either of two flavours. Writer appends everything to
 * one string: the heading first, then for each class its totals, average chart, score tables,
 * distribution charts and missing tests. The Browser flavour relies on the embedded stylesheet and
 * on inline SVG. The RichText flavour uses table attributes instead and puts each chart in as an
 * img whose source is "chart:N", returning the drawings so that N indexes them.
 */
#include "ReportHtml.h"

#include <StoreReport.h>

#include <QLocale>

namespace velorix {

namespace {

// A table wider than this many tests would not fit a phone or an A4 page.
constexpr int kTestsPerTable = 10;
// Distribution charts per row in the rich text flavour, which has no flex layout.
constexpr int kDistributionsPerRow = 5;

// Used only by the Browser flavour. When printed, every class section except the first starts a
// new page and table headers repeat on each page. The sticky pupil column and the scroll box are
// switched off, and the band colours are forced to print.
const char kStyle[] =
    "body{font-family:\"DejaVu Sans\",Arial,sans-serif;margin:0 auto;padding:12px;max-width:1100px;"
    "color:#222;font-size:15px;line-height:1.35}"
    "h1{font-size:1.5em;margin:.2em 0}"
    "h2{font-size:1.3em;border-bottom:2px solid #1d4c9a;padding-bottom:4px;margin-top:1.6em}"
    "h3{font-size:1.05em;margin:1.1em 0 .4em}"
    ".meta,.totals,.legend{color:#444}"
    ".legend{font-size:.85em}"
    ".name{white-space:pre-wrap}"
    ".scroll{overflow-x:auto;margin-bottom:10px}"
    "table{border-collapse:collapse;font-size:13px}"
    "th,td{border:1px solid #999;padding:3px 5px;text-align:center;vertical-align:top}"
    "th.pupil,td.pupil{text-align:left;white-space:pre-wrap;min-width:9em;position:sticky;left:0;background:#fff}"
    "td small{display:block;color:#555;font-size:10px;white-space:nowrap}"
    "td.hi{background:#bfe3b4}td.mid{background:#fbe7a1}td.lo{background:#f4b6b0}td.none{color:#999}"
    ".chart svg{max-width:100%;height:auto}"
    ".dists{display:flex;flex-wrap:wrap;gap:10px}"
    ".dists figure{margin:0;text-align:center;font-size:11px}"
    ".empty{font-size:1.2em;padding:2em;background:#f4f4f4;text-align:center}"
    "@media print{@page{size:A4;margin:12mm}"
    "body{max-width:none;padding:0;font-size:11pt}"
    "section.class{break-before:page;page-break-before:always}"
    "section.class.first{break-before:auto;page-break-before:auto}"
    "tr,figure,.chart{break-inside:avoid;page-break-inside:avoid}"
    "thead{display:table-header-group}"
    ".scroll{overflow:visible}th.pupil,td.pupil{position:static}"
    "td.hi,td.mid,td.lo{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// Holds a reference to the report, so the report must outlive it, and collects the page in m_out.
// A second write() would append to the first page.
class Writer
{
public:
    Writer(const ClassReport &report, ReportFlavour flavour) : m_report(report), m_flavour(flavour) {}

    ReportHtml write(const ReportFilter &filter, const QDateTime &madeAt)
    {
        // Reserves 4096 characters plus about 130 per result, to cut down reallocation on large
        // reports.
        m_out.reserve(4096 + m_report.results * 130);
        m_out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                "<title>Результаты тестов по классам</title>");
        if (m_flavour == ReportFlavour::Browser)
            m_out += QStringLiteral("<style>") + QLatin1String(kStyle) + QStringLiteral("</style>");
        m_out += QStringLiteral("</head><body>\n<h1>Результаты тестов по классам</h1>\n");
        writeHeading(filter, madeAt);
        // With no results, the message depends on the filter. With neither classes nor chapters
        // chosen it says results will appear later; otherwise it says nothing matches the
        // selection.
        if (m_report.empty()) {
            m_out += QStringLiteral("<p class=\"empty\"><b>Результатов пока нет.</b><br>");
            m_out += filter.classes.isEmpty() && filter.chapters.isEmpty()
                         ? QStringLiteral("Когда ученики пройдут тесты курса, здесь появятся их результаты.")
                         : QStringLiteral("Ни один ученик выбранных классов ещё не прошёл тест выбранных глав.");
            m_out += QStringLiteral("</p>\n");
        } else {
            bool first = true;
            for (const ReportClass &entry : m_report.classes) {
                writeClass(entry, first);
                first = false;
            }
        }
        m_out += QStringLiteral("</body></html>\n");
        return {m_out, m_charts};
    }

private:
    // Writes the date line, with totals only when there are results. Then it writes a line naming
    // the selection if any filter is set, and then the requested class names the database does not
    // have. Class names are escaped and wrapped in span.name so their spacing survives.
    void writeHeading(const ReportFilter &filter, const QDateTime &madeAt)
    {
        m_out += QStringLiteral("<p class=\"meta\">Составлен ")
                 + madeAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        if (!m_report.empty())
            m_out += QStringLiteral(" · классов: %1 · учеников: %2 · попыток: %3 · средний лучший балл: %4")
                         .arg(m_report.classes.size())
                         .arg(m_report.pupils)
                         .arg(m_report.attempts)
                         .arg(formatScore(m_report.averageBest));
        m_out += QStringLiteral("</p>\n");
        QStringList selection;
        if (!filter.classes.isEmpty()) {
            QStringList names;
            for (const QString &name : filter.classes)
                names << QStringLiteral("<span class=\"name\">") + escapeHtml(name) + QStringLiteral("</span>");
            selection << QStringLiteral("классы ") + names.join(QStringLiteral(", "));
        }
        if (!filter.chapters.isEmpty()) {
            QStringList numbers;
            for (qint32 chapter : filter.chapters)
                numbers << QString::number(chapter);
            selection << QStringLiteral("главы ") + numbers.join(QStringLiteral(", "));
        }
        if (filter.allUsers)
            selection << QStringLiteral("вместе с пользователями без класса");
        if (!selection.isEmpty())
            m_out += QStringLiteral("<p class=\"meta\">Отбор: ") + selection.join(QStringLiteral("; "))
                     + QStringLiteral("</p>\n");
        if (!m_report.unknownClasses.isEmpty()) {
            QStringList names;
            for (const QString &name : m_report.unknownClasses)
                names << QStringLiteral("<span class=\"name\">") + escapeHtml(name) + QStringLiteral("</span>");
            m_out += QStringLiteral("<p class=\"meta\">В базе нет классов: ") + names.join(QStringLiteral(", "))
                     + QStringLiteral("</p>\n");
        }
    }

    // Browser wraps each class in a section whose print rules break the page before it, with the
    // first one marked so it does not. RichText has no such CSS, so every heading except the first
    // carries page-break-before inline. An empty class name stands for pupils without a class.
    void writeClass(const ReportClass &entry, bool first)
    {
        if (m_flavour == ReportFlavour::Browser)
            m_out += first ? QStringLiteral("<section class=\"class first\">") : QStringLiteral("<section class=\"class\">");
        m_out += first || m_flavour == ReportFlavour::Browser ? QStringLiteral("<h2>")
                                                             : QStringLiteral("<h2 style=\"page-break-before:always\">");
        m_out += entry.name.isEmpty() ? QStringLiteral("Без класса")
                                      : QStringLiteral("Класс <span class=\"name\">") + escapeHtml(entry.name)
                                            + QStringLiteral("</span>");
        m_out += QStringLiteral("</h2>\n<p class=\"totals\">Учеников: %1 · тестов выполнено: %2 · попыток: %3")
                     .arg(entry.pupils.size())
                     .arg(entry.results)
                     .arg(entry.attempts);
        // A class with no results gets no average.
        if (entry.results > 0)
            m_out += QStringLiteral(" · средний лучший балл: ") + formatScore(entry.averageBest);
        m_out += QStringLiteral("</p>\n");

        // With no tests there is no average chart, and writeDistributions() draws nothing either.
        if (!m_report.tests.isEmpty()) {
            m_out += QStringLiteral("<h3>Средний лучший балл по тестам</h3>\n<div class=\"chart\">");
            chart(averageChart(m_report.tests, entry));
            m_out += QStringLiteral("</div>\n");
        }
        writeTables(entry);
        writeDistributions(entry);
        writeMissing(entry);
        if (m_flavour == ReportFlavour::Browser)
            m_out += QStringLiteral("</section>\n");
    }

    // Splits the tests into tables of kTestsPerTable columns, each repeating the pupil column: 23
    // tests give tables for tests 0–9, 10–19 and 20–22. With no tests, max(tests, 1) still makes
    // one pass over an empty range, so the pupils are listed alone. Cells are read by test index,
    // so each pupil needs one cell per test.
    void writeTables(const ReportClass &entry)
    {
        m_out += QStringLiteral("<h3>Ученики и тесты</h3>\n<p class=\"legend\">В клетке лучший балл; ниже мелко:"
                                " последний балл · число попыток.</p>\n");
        const int tests = int(m_report.tests.size());
        for (int from = 0; from < std::max(tests, 1); from += kTestsPerTable) {
            const int to = std::min(tests, from + kTestsPerTable);
            // Only the browser table sits in a scroll box; rich text gets its borders through
            // attributes.
            m_out += m_flavour == ReportFlavour::Browser
                         ? QStringLiteral("<div class=\"scroll\"><table>")
                         : QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
            m_out += QStringLiteral("<thead><tr><th class=\"pupil\">Ученик</th>");
            for (int t = from; t < to; ++t)
                m_out += QStringLiteral("<th>") + m_report.tests.at(t).label() + QStringLiteral("</th>");
            m_out += QStringLiteral("</tr></thead><tbody>\n");
            for (const ReportPupil &pupil : entry.pupils) {
                m_out += QStringLiteral("<tr><td class=\"pupil\">");
                m_out += escapeHtml(pupil.surname);
                m_out += QLatin1Char(' ');
                m_out += escapeHtml(pupil.name);
                m_out += QStringLiteral("</td>");
                for (int t = from; t < to; ++t)
                    writeCell(pupil.cells.at(t));
                m_out += QStringLiteral("</tr>\n");
            }
            m_out += QStringLiteral("</tbody></table>");
            if (m_flavour == ReportFlavour::Browser)
                m_out += QStringLiteral("</div>");
            m_out += QLatin1Char('\n');
        }
    }

    // An absent cell means a test never taken and shows a dash. Otherwise the best score picks the
    // band class, and for RichText also a bgcolor, since that flavour has no stylesheet. The
    // tooltip adds the average, which the cell itself does not show.
    void writeCell(const std::optional<ReportCell> &cell)
    {
        if (!cell) {
            m_out += QStringLiteral("<td class=\"none\">—</td>");
            return;
        }
        const char *band = scoreBand(cell->best);
        m_out += QStringLiteral("<td class=\"");
        m_out += QLatin1String(band);
        m_out += QLatin1Char('"');
        if (m_flavour == ReportFlavour::RichText) {
            m_out += QStringLiteral(" bgcolor=\"");
            m_out += QLatin1String(bandColor(band));
            m_out += QLatin1Char('"');
        }
        const QString best = QString::number(cell->best);
        const QString last = QString::number(cell->last);
        const QString attempts = QString::number(cell->attempts);
        m_out += QStringLiteral(" title=\"лучший ");
        m_out += best;
        m_out += QStringLiteral(", последний ");
        m_out += last;
        m_out += QStringLiteral(", средний ");
        m_out += QString::number(cell->average);
        m_out += QStringLiteral(", попыток ");
        m_out += attempts;
        m_out += QStringLiteral("\">");
        m_out += best;
        // In the browser, the stylesheet makes small a block, which puts it on its own line; rich
        // text needs an explicit break.
        m_out += m_flavour == ReportFlavour::Browser ? QStringLiteral("<small>") : QStringLiteral("<br><small>");
        m_out += last;
        m_out += QStringLiteral(" · ");
        m_out += attempts;
        m_out += QStringLiteral("</small></td>");
    }

    // Draws one small chart per test, captioned with the number of pupils. Browser lets a flex box
    // wrap the charts; RichText places them in a table with kDistributionsPerRow cells per row.
    void writeDistributions(const ReportClass &entry)
    {
        if (m_report.tests.isEmpty())
            return;
        m_out += QStringLiteral("<h3>Распределение лучших баллов</h3>\n<p class=\"legend\">Сколько учеников"
                                " получили лучший балл в каждом интервале: 0–9, 10–19, …, 90–100.</p>\n");
        const int tests = int(m_report.tests.size());
        if (m_flavour == ReportFlavour::Browser) {
            m_out += QStringLiteral("<div class=\"dists\">");
            for (int t = 0; t < tests; ++t) {
                m_out += QStringLiteral("<figure>");
                chart(distributionChart(entry.tests.at(t)));
                m_out += QStringLiteral("<figcaption>Тест ") + m_report.tests.at(t).label()
                         + QStringLiteral(" (%1 уч.)</figcaption></figure>").arg(entry.tests.at(t).pupils);
            }
            m_out += QStringLiteral("</div>\n");
            return;
        }
        m_out += QStringLiteral("<table cellspacing=\"6\">");
        for (int t = 0; t < tests; ++t) {
            // A row opens on every fifth test and closes after its fifth cell or after the last
            // test. With 7 tests, rows open at 0 and 5 and close after 4 and 6.
            if (t % kDistributionsPerRow == 0)
                m_out += QStringLiteral("<tr>");
            m_out += QStringLiteral("<td align=\"center\">");
            chart(distributionChart(entry.tests.at(t)));
            m_out += QStringLiteral("<br><small>Тест ") + m_report.tests.at(t).label()
                     + QStringLiteral(" (%1 уч.)</small></td>").arg(entry.tests.at(t).pupils);
            if (t % kDistributionsPerRow == kDistributionsPerRow - 1 || t == tests - 1)
                m_out += QStringLiteral("</tr>");
        }
        m_out += QStringLiteral("</table>\n");
    }

    // Grouped by chapter. Each entry pairs an index into entry.pupils with indices into
    // m_report.tests, and the names and labels are looked up through those indices.
    void writeMissing(const ReportClass &entry)
    {
        m_out += QStringLiteral("<h3>Ещё не выполнили</h3>\n");
        if (entry.missing.isEmpty()) {
            m_out += QStringLiteral("<p>Все ученики класса выполнили все тесты.</p>\n");
            return;
        }
        for (const ReportMissing &missing : entry.missing) {
            m_out += QStringLiteral("<p><b>Глава %1</b></p>\n<ul>").arg(missing.chapter);
            for (const auto &[pupilIndex, tests] : missing.pupils) {
                const ReportPupil &pupil = entry.pupils.at(pupilIndex);
                QStringList labels;
                for (int t : tests)
                    labels << m_report.tests.at(t).label();
                m_out += QStringLiteral("<li><span class=\"name\">") + escapeHtml(pupil.surname) + QLatin1Char(' ')
                         + escapeHtml(pupil.name) + QStringLiteral("</span>: ") + labels.join(QStringLiteral(", "))
                         + QStringLiteral("</li>");
            }
            m_out += QStringLiteral("</ul>\n");
        }
    }

    // Browser inlines the SVG. RichText writes a placeholder image instead. N is m_charts.size()
    // before the drawing is appended, so chart:N names the Nth drawing that write() returns. Width
    // and height are rounded to whole pixels, and the description becomes the alt text.
    void chart(const ChartDrawing &drawing)
    {
        if (m_flavour == ReportFlavour::Browser) {
            m_out += svgOf(drawing);
            return;
        }
        m_out += QStringLiteral("<img src=\"chart:%1\" width=\"%2\" height=\"%3\" alt=\"%4\">")
                     .arg(m_charts.size())
                     .arg(qRound(drawing.width))
                     .arg(qRound(drawing.height))
                     .arg(escapeHtml(drawing.description));
        m_charts << drawing;
    }

    const ClassReport &m_report;
    ReportFlavour m_flavour;
    QString m_out;
    QList<ChartDrawing> m_charts;
};

// One decimal: the charts' coordinates need no more, and a fixed form keeps
// the page the same from run to run.
QString number(double value)
{
    // For example, 12.345 becomes "12.3" and 164 becomes "164.0".
    return QString::number(value, 'f', 1);
}

} // namespace

// Each call uses a fresh Writer, so nothing carries over from one report to the next.
ReportHtml writeReportHtml(const ClassReport &report, const ReportFilter &filter, const QDateTime &madeAt,
                           ReportFlavour flavour)
{
    return Writer(report, flavour).write(filter, madeAt);
}

// Replaces the five characters that have meaning in HTML text and in quoted attribute values, so
// the result can go in either place; every other character is copied as it is.
QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Scores of 80 and up are "hi", 50 to 79 are "mid", and anything lower is "lo"; for example, 79
// gives "mid". These names match the stylesheet's td.hi, td.mid and td.lo.
const char *scoreBand(qint32 best)
{
    return best >= 80 ? "hi" : best >= 50 ? "mid" : "lo";
}

// Returns the same colours the stylesheet gives each band, for the RichText bgcolor. Any name
// other than hi or mid gets the lo colour.
const char *bandColor(const char *band)
{
    const QLatin1String name(band);
    return name == QLatin1String("hi") ? "#bfe3b4" : name == QLatin1String("mid") ? "#fbe7a1" : "#f4b6b0";
}

// viewBox and width/height carry the same numbers, so one chart unit is one CSS pixel until the
// stylesheet scales the svg down to fit. Each bar's title becomes its tooltip. anchors is indexed
// by the Anchor enum and must keep its order: Start, Middle, End.
QString svgOf(const ChartDrawing &chart)
{
    static const char *const anchors[] = {"start", "middle", "end"};
    QString svg;
    svg.reserve(int(chart.shapes.size()) * 110 + 200);
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" height=\"%2\""
                          " role=\"img\" aria-label=\"%3\">")
               .arg(number(chart.width), number(chart.height), escapeHtml(chart.description));
    for (const ChartShape &shape : chart.shapes) {
        switch (shape.kind) {
        case ChartShape::Kind::Bar:
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6</title></rect>")
                       .arg(number(shape.rect.x()), number(shape.rect.y()), number(shape.rect.width()),
                            number(shape.rect.height()), shape.color, escapeHtml(shape.text));
            break;
        case ChartShape::Kind::Line:
            svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\"/>")
                       .arg(number(shape.line.x1()), number(shape.line.y1()), number(shape.line.x2()),
                            number(shape.line.y2()), shape.color);
            break;
        case ChartShape::Kind::Label:
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"%4\" fill=\"%5\"")
                       .arg(number(shape.at.x()), number(shape.at.y()), number(shape.fontSize),
                            QLatin1String(anchors[int(shape.anchor)]), shape.color);
            // Level labels get no transform attribute at all.
            if (shape.rotation != 0)
                svg += QStringLiteral(" transform=\"rotate(%1 %2 %3)\"")
                           .arg(number(shape.rotation), number(shape.at.x()), number(shape.at.y()));
            svg += QLatin1Char('>') + escapeHtml(shape.text) + QStringLiteral("</text>");
            break;
        }
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

} // namespace velorix
