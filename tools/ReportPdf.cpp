/*
 * Renders the class report to an A4 PDF. It builds the RichText flavour of the report HTML, lays
 * it out in a QTextDocument sized to the page body minus a footer strip, and paints it page by
 * page through a QPdfWriter that writes into a QSaveFile. ChartObjects is registered as the
 * handler for the "chart:N" images: it fits each chart to the page width and replays the chart's
 * shapes as vector painter calls. Each page gets "page / total" in its footer strip, and the file
 * is committed only after painting has ended.
 */
#include "ReportPdf.h"

#include "ReportHtml.h"

#include <StoreReport.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace velorix {

namespace {

// Layout units are CSS pixels, as the HTML's chart sizes are.
constexpr int kResolution = 96;

// Set as the document's default stylesheet, so the headings and the meta, totals, legend and empty
// classes in the HTML get these sizes and colours without inline styles.
const char kRichTextStyle[] =
    "h1{font-size:15pt;} h2{font-size:13pt;color:#1d4c9a;} h3{font-size:10pt;}"
    "th{background-color:#eeeeee;} small{font-size:6.5pt;color:#555555;}"
    ".meta,.totals,.legend{color:#444444;} .legend{font-size:7.5pt;} .empty{font-size:13pt;}";

// Draws the shapes in the chart's own coordinates; the caller sets the translation and scale, so
// the 1-unit line pens and the font sizes scale with the chart.
void paintChart(QPainter &painter, const ChartDrawing &chart)
{
    for (const ChartShape &shape : chart.shapes) {
        const QColor color(shape.color);
        switch (shape.kind) {
        case ChartShape::Kind::Bar:
            painter.fillRect(shape.rect, color);
            break;
        case ChartShape::Kind::Line:
            painter.setPen(QPen(color, 1));
            painter.drawLine(shape.line);
            break;
        case ChartShape::Kind::Label: {
            QFont font(QStringLiteral("DejaVu Sans"));
            // The font size is in CSS pixels at 96 per inch and points are 1/72 inch, so a 12 px
            // label becomes 12 × 72 / 96 = 9 pt.
            font.setPointSizeF(shape.fontSize * 72.0 / kResolution);
            painter.setFont(font);
            painter.setPen(color);
            const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(shape.text);
            // Anchoring works like SVG text-anchor: Start keeps x, Middle centres the text, End
            // makes it finish at the anchor, e.g. a label 40 wide shifts by -40.
            const double shift = shape.anchor == ChartShape::Anchor::Start    ? 0
                                 : shape.anchor == ChartShape::Anchor::Middle ? -width / 2
                                                                              : -width;
            // The shift is applied after rotating, so a rotated label stays anchored along its own
            // baseline; save and restore keep the transform from reaching the next shape.
            painter.save();
            painter.translate(shape.at);
            painter.rotate(shape.rotation);
            painter.drawText(QPointF(shift, 0), shape.text);
            painter.restore();
            break;
        }
        }
    }
}

// Draws the page's "chart:N" images from their marks, so they stay vectors.
class ChartObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ChartObjects(const QList<ChartDrawing> &charts) : m_charts(charts) {}

    // An image that is not a known chart gets an empty size.
    QSizeF intrinsicSize(QTextDocument *document, int, const QTextFormat &format) override
    {
        const ChartDrawing *chart = chartOf(format);
        if (!chart)
            return {};
        // A chart wider than the page is drawn smaller, never cut.
        const double room = document->pageSize().width() - 2 * document->documentMargin() - 4;
        // Example: 700 units of room and an 800-wide chart give scale 0.875, so an 800 × 400 chart
        // takes 700 × 350; room of zero or less leaves the chart at its own size.
        const double scale = chart->width > room && room > 0 ? room / chart->width : 1.0;
        return {chart->width * scale, chart->height * scale};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const ChartDrawing *chart = chartOf(format);
        if (!chart || chart->width <= 0 || chart->height <= 0)
            return;
        painter->save();
        painter->translate(rect.topLeft());
        // Maps the chart's width and height onto the rectangle layout gave, so the size chosen by
        // intrinsicSize shrinks every shape alike.
        painter->scale(rect.width() / chart->width, rect.height() / chart->height);
        painter->setRenderHint(QPainter::Antialiasing);
        paintChart(*painter, *chart);
        painter->restore();
    }

private:
    const ChartDrawing *chartOf(const QTextFormat &format) const
    {
        const QString name = format.toImageFormat().name();
        if (!name.startsWith(QLatin1String("chart:")))
            return nullptr;
        bool ok = false;
        // "chart:3" gives mid(6) = "3" and index 3; text that is not a number, or an index outside
        // m_charts, yields nullptr, and such an image gets no size and is not drawn.
        const int index = name.mid(6).toInt(&ok);
        return ok && index >= 0 && index < m_charts.size() ? &m_charts.at(index) : nullptr;
    }

    QList<ChartDrawing> m_charts;
};

} // namespace

bool writeReportPdf(const ClassReport &report, const ReportFilter &filter, const QDateTime &madeAt,
                    const QString &path, QString *error)
{
    // The RichText flavour names charts "chart:N" in the same order as page.charts, which
    // ChartObjects indexes.
    const ReportHtml page = writeReportHtml(report, filter, madeAt, ReportFlavour::RichText);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("Результаты тестов по классам"));
        writer.setCreator(QStringLiteral("velorix-db"));

        QTextDocument document;
        // Lays text out with the writer's metrics, so line breaks match the widths text takes in
        // the PDF.
        document.documentLayout()->setPaintDevice(&writer);
        document.setUseDesignMetrics(true);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8.5);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(QLatin1String(kRichTextStyle));
        // The printable body inside the 12 mm margins, in 96-per-inch layout units.
        const QRectF body = writer.pageLayout().paintRectPixels(kResolution);
        // Room at the foot of each page for its number.
        const double footer = 18;
        // The footer height is taken out of the document's page size, so each document page fills
        // the body above the strip where its number goes.
        document.setPageSize(QSizeF(body.width(), body.height() - footer));
        ChartObjects charts(page.charts);
        // The handler must be in place before setHtml lays out the page, so chart images get their
        // size from intrinsicSize.
        document.documentLayout()->registerHandler(QTextFormat::ImageObject, &charts);
        document.setHtml(page.html);

        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("the PDF writer cannot start");
            // Discards the temporary file, so nothing appears at path.
            file.cancelWriting();
            return false;
        }
        const double height = document.pageSize().height();
        const int pages = document.pageCount();
        QFont footFont(font);
        footFont.setPointSizeF(7.5);
        for (int p = 0; p < pages; ++p) {
            if (p > 0)
                writer.newPage();
            painter.save();
            // Moves document page p to the top of PDF page p: with a height of 1000, p = 1 draws
            // document y 1000–2000 at y 0–1000.
            painter.translate(0, -p * height);
            document.drawContents(&painter, QRectF(0, p * height, body.width(), height));
            painter.restore();
            painter.setFont(footFont);
            painter.setPen(QColor(0x60, 0x60, 0x60));
            // The footer rectangle starts at the document page's height, inside the strip kept
            // free of content.
            painter.drawText(QRectF(0, height, body.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
        }
        // The painter ends here and the writer goes out of scope with this block, so all PDF
        // output is in the file before it is committed.
        painter.end();
    }
    // Commit replaces the file at path with the written one; on failure errorString gives the
    // reason.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace velorix

#include "ReportPdf.moc"
