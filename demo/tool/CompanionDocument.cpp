/*
 * Converts a line-based text into an RTF document held as ASCII bytes. companionRtf walks the
 * lines, gathering plain lines into a pending paragraph and '|' lines into a pending table, and
 * flushes a block when a line of another kind ends it; tables go through tableRtf and all text
 * through rtfText.
 */
#include "CompanionDocument.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace velorix::demo {

namespace {

constexpr int kPageWidthTwips = 9360; // 16.5 cm of text on A4

// Leading and trailing bars are dropped once each, so "| a | b |" gives the two cells "a" and "b".
QStringList tableCells(const QString &line)
{
    QString inner = line.trimmed();
    if (inner.startsWith(QLatin1Char('|')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('|')))
        inner.chop(1);
    QStringList cells = inner.split(QLatin1Char('|'));
    for (QString &cell : cells)
        cell = cell.trimmed();
    return cells;
}

QByteArray tableRtf(const QStringList &rows)
{
    // The column count is that of the widest row, so shorter rows are padded with empty cells
    // below.
    int columns = 0;
    for (const QString &row : rows)
        columns = std::max(columns, int(tableCells(row).size()));
    QByteArray out;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = tableCells(rows.at(r));
        out += "\\trowd\\trgaph108\\trleft0";
        for (int c = 1; c <= columns; ++c) {
            out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                   "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            // Header cells are shaded with colour-table entry 2.
            if (r == 0)
                out += "\\clcbpat2";
            // Right cell edges divide the text width evenly: with 3 columns they fall at 3120,
            // 6240 and 9360 twips.
            out += "\\cellx" + QByteArray::number(kPageWidthTwips * c / columns);
        }
        out += "\n";
        for (int c = 0; c < columns; ++c) {
            out += "\\pard\\intbl\\sa60 ";
            const QString cell = c < cells.size() ? cells.at(c) : QString();
            out += r == 0 ? "{\\b " + rtfText(cell) + "}" : rtfText(cell);
            out += "\\cell\n";
        }
        out += "\\row\n";
    }
    out += "\\pard\\sa200\\par\n";
    return out;
}

} // namespace

QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

QByteArray companionRtf(const QString &source)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\\uc1\n"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red217\\green227\\blue238;}\n"
                     "\\paperw11906\\paperh16838\\margl1417\\margr1129\\margt1134\\margb1134\n"
                     "\\f0\\fs24\n";

    QStringList paragraph;
    QStringList tableRows;
    const auto flushParagraph = [&] {
        if (!paragraph.isEmpty())
            out += "\\pard\\sa200\\qj " + rtfText(paragraph.join(QLatin1Char(' '))) + "\\par\n";
        paragraph.clear();
    };
    const auto flushTable = [&] {
        if (!tableRows.isEmpty())
            out += tableRtf(tableRows);
        tableRows.clear();
    };

    const QStringList lines = source.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Trimming also drops the '\r' of CRLF line ends.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('|'))) {
            flushParagraph();
            tableRows.append(line);
            continue;
        }
        // Any non-table line ends a table, so no blank line is needed between a table and the text
        // after it.
        flushTable();
        if (line.isEmpty()) {
            flushParagraph();
        } else if (line.startsWith(QLatin1String("# "))) {
            flushParagraph();
            out += "\\pard\\sa240\\qc{\\b\\fs32 " + rtfText(line.mid(2).trimmed()) + "}\\par\n";
        } else {
            paragraph.append(line);
        }
    }
    flushParagraph();
    flushTable();
    out += "}\n";
    return out;
}

} // namespace velorix::demo
