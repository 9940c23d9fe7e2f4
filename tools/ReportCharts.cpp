/*
 * Lays out the report's two bar charts as lists of ChartShape marks in chart units and leaves the
 * drawing to whatever renders a ChartDrawing. Small local builders each fill in one bar, line or
 * label. averageChart() draws a 0–100 scale with one bar per test. distributionChart() draws ten
 * bins scaled to the fullest one.
 */
#include "ReportCharts.h"

#include <StoreReport.h>

#include <QLocale>

#include <algorithm>

namespace velorix {

namespace {

// Colours for the grid, the axis and the labels; the bar colours come from the header.
constexpr const char *kGridColor = "#d0d0d0";
constexpr const char *kAxisColor = "#606060";
constexpr const char *kTextColor = "#303030";

ChartShape bar(const QRectF &rect, const char *color, const QString &tip)
{
    ChartShape shape;
    shape.kind = ChartShape::Kind::Bar;
    shape.rect = rect;
    shape.color = QLatin1String(color);
    shape.text = tip;
    return shape;
}

ChartShape line(const QLineF &at, const char *color)
{
    ChartShape shape;
    shape.kind = ChartShape::Kind::Line;
    shape.line = at;
    shape.color = QLatin1String(color);
    return shape;
}

// Labels always take the text colour; a rotation of 0 leaves the text level.
ChartShape label(const QPointF &at, const QString &text, ChartShape::Anchor anchor, double size,
                 double rotation = 0)
{
    ChartShape shape;
    shape.kind = ChartShape::Kind::Label;
    shape.at = at;
    shape.text = text;
    shape.anchor = anchor;
    shape.fontSize = size;
    shape.rotation = rotation;
    shape.color = QLatin1String(kTextColor);
    return shape;
}

} // namespace

// Reads entry.tests by the same index as tests, so entry needs a summary for each test. With 15
// tests the slot is 34 and the labels are turned, so the chart is 30 + 15·34 + 8 = 548 wide and 14
// + 150 + 46 = 210 high. With no tests, max(1, count) still leaves room for one slot.
ChartDrawing averageChart(const QList<ReportTest> &tests, const ReportClass &entry)
{
    const int count = int(tests.size());
    // Many tests: narrower bars, labels turned so they do not overlap.
    const double slot = count <= 20 ? 34 : 18;
    const bool turned = count > 12;
    const double left = 30, top = 14, plot = 150;
    const double bottom = turned ? 46 : 22;
    ChartDrawing chart;
    chart.width = left + std::max(1, count) * slot + 8;
    chart.height = top + plot + bottom;
    chart.description = QStringLiteral("Средний лучший балл класса по тестам");
    // Grid lines sit at 0, 25, 50, 75 and 100, at y = 164 − 1.5·mark. The 0 line is drawn as the
    // axis, and only 0, 50 and 100 get a number.
    for (int mark = 0; mark <= 100; mark += 25) {
        const double y = top + plot - plot * mark / 100.0;
        chart.shapes.push_back(line(QLineF(left, y, chart.width - 4, y), mark == 0 ? kAxisColor : kGridColor));
        if (mark % 50 == 0)
            chart.shapes.push_back(label(QPointF(left - 4, y + 3.5), QString::number(mark),
                                         ChartShape::Anchor::End, 10));
    }
    for (int t = 0; t < count; ++t) {
        const double x = left + t * slot;
        const ReportTestSummary &summary = entry.tests.at(t);
        if (summary.pupils > 0) {
            // Clamping keeps the bar inside the plot, while the tooltip and the label still show
            // the unclamped average. An average of 76.5 gives a height of 114.75, so the bar spans
            // y 49.25 to 164.
            const double value = std::clamp(summary.averageBest, 0.0, 100.0);
            const double height = plot * value / 100.0;
            chart.shapes.push_back(bar(QRectF(x + slot * 0.15, top + plot - height, slot * 0.7, height),
                                       kAverageBarColor,
                                       QStringLiteral("%1: %2").arg(tests.at(t).label(), formatScore(summary.averageBest))));
            if (!turned)
                chart.shapes.push_back(label(QPointF(x + slot / 2, top + plot - height - 3),
                                             formatScore(summary.averageBest), ChartShape::Anchor::Middle, 9));
        }
        // A turned label is rotated 60° anticlockwise and end-anchored just under the axis. It
        // runs from the lower left up to its end beneath the bar, inside the taller bottom margin.
        if (turned)
            chart.shapes.push_back(label(QPointF(x + slot / 2 + 3, top + plot + 6), tests.at(t).label(),
                                         ChartShape::Anchor::End, 9, -60));
        else
            chart.shapes.push_back(label(QPointF(x + slot / 2, top + plot + 14), tests.at(t).label(),
                                         ChartShape::Anchor::Middle, 9));
    }
    return chart;
}

// Ten 11-unit bins make the chart 114 × 56 overall. highest is at least 1, so bins that are all
// empty never divide by zero. A bin of 3, when the fullest bin holds 6, stands 40·3/6 = 20 high.
// An empty bin draws no bar.
ChartDrawing distributionChart(const ReportTestSummary &summary)
{
    const double left = 2, top = 4, plot = 40, slot = 11;
    ChartDrawing chart;
    chart.width = left * 2 + 10 * slot;
    chart.height = top + plot + 12;
    chart.description = QStringLiteral("Распределение лучших баллов по интервалам в 10 баллов");
    const int highest = std::max(1, *std::max_element(summary.bins.begin(), summary.bins.end()));
    for (int b = 0; b < 10; ++b) {
        const int count = summary.bins.at(size_t(b));
        if (count == 0)
            continue;
        const double height = plot * count / highest;
        // Each bar leaves one unit free on both sides of its slot. The last bin's tooltip reads
        // 90–100, because that bin also holds a score of 100.
        chart.shapes.push_back(bar(QRectF(left + b * slot + 1, top + plot - height, slot - 2, height),
                                   kDistributionBarColor,
                                   QStringLiteral("%1–%2: %3").arg(b * 10).arg(b == 9 ? 100 : b * 10 + 9).arg(count)));
    }
    chart.shapes.push_back(line(QLineF(left, top + plot + 0.5, left + 10 * slot, top + plot + 0.5), kAxisColor));
    chart.shapes.push_back(label(QPointF(left, top + plot + 11), QStringLiteral("0"), ChartShape::Anchor::Start, 8));
    chart.shapes.push_back(label(QPointF(left + 10 * slot, top + plot + 11), QStringLiteral("100"),
                                 ChartShape::Anchor::End, 8));
    return chart;
}

QString formatScore(double value)
{
    // The locale is built on the first call and shared by every later one.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(value, 'f', 1);
}

} // namespace velorix
