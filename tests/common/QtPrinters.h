#pragma once

// Readable Qt values in test failure messages. The one place these printers
// are defined, so any test headers can be included together.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    // Long texts (pages, reports) would bury the difference.
    constexpr int shown = 2000;
    *os << '"' << text.left(shown).toStdString() << (text.size() > shown ? "...\"" : "\"");
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    constexpr int shown = 2000;
    *os << '"' << bytes.left(shown).toStdString() << (bytes.size() > shown ? "...\"" : "\"");
}

inline void PrintTo(const QUrl &url, std::ostream *os)
{
    *os << url.toString().toStdString();
}
