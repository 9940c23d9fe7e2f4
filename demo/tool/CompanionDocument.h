#pragma once

#include <QByteArray>
#include <QString>

namespace velorix::demo {

/// Turns the plain source text of a demo media object's companion document
/// into RTF, which Word and LibreOffice open under the name ".doc".
///
/// The source is UTF-8 text, one block per run of non-blank lines:
/// - a line "# Title" is the document's title (bold, larger);
/// - lines starting with "|" are the rows of a table, cells between the bars;
///   the first row of a table is its header (bold);
/// - other lines are joined with a blank into one paragraph.
///
/// The RTF is plain ASCII: every character outside printable ASCII is written
/// as a Unicode escape with "?" as the fallback for old readers, and the
/// characters "\", "{" and "}" are escaped.
QByteArray companionRtf(const QString &source);

/// The RTF escape of one text: ASCII as it is (with "\", "{", "}"
/// escaped), every other UTF-16 unit as "\uN?" with N a signed 16-bit number.
QByteArray rtfText(const QString &text);

} // namespace velorix::demo
