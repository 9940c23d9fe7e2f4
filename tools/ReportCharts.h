#pragma once

#include <QLineF>
#include <QRectF>
#include <QString>

#include <vector>

namespace velorix {

struct ReportClass;
struct ReportTest;
struct ReportTestSummary;

/// One mark of a chart, in the chart's own units (CSS pixels).
struct ChartShape
{
    enum class Kind { Bar, Line, Label };
    enum class Anchor { Start, Middle, End };

    Kind kind = Kind::Bar;
    QRectF rect;       // Bar
    QLineF line;       // Line
    QPointF at;        // Label: the baseline point the anchor names
    QString color;     // "#rrggbb"
    QString text;      // Label's text; a Bar's tooltip
    Anchor anchor = Anchor::Start;
    double fontSize = 10;
    /// Degrees, clockwise, about `at` (labels only).
    double rotation = 0;
};

/// A chart as marks, drawn alike as SVG for a browser and by a painter for PDF.
struct ChartDrawing
{
    double width = 0;
    double height = 0;
    /// Says what the chart shows, for readers that do not see it.
    QString description;
    std::vector<ChartShape> shapes;
};

/// A score or average with one decimal, as a Russian reader writes it ("76,5").
QString formatScore(double value);

/// The colour of the class's average bars.
inline constexpr const char *kAverageBarColor = "#2f6bd0";
/// The colour of the distribution charts' bars.
inline constexpr const char *kDistributionBarColor = "#e0892c";

/// Bars of the class's average best score per test, on a scale of 0 to 100.
/// A test nobody in the class attempted has no bar.
ChartDrawing averageChart(const QList<ReportTest> &tests, const ReportClass &entry);

/// Ten bars: how many best scores fell into each bin of 10.
ChartDrawing distributionChart(const ReportTestSummary &summary);

} // namespace velorix
