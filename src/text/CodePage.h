#pragma once

#include <QByteArray>
#include <QString>

namespace velorix {

/// Converts text to code page 1251 bytes. Every character without a code page
/// 1251 form becomes "?", as at the course shell's command boundary.
QByteArray toCp1251(const QString &text);

/// Converts code page 1251 bytes to text. Every byte has a form, so nothing is lost.
QString fromCp1251(const QByteArray &bytes);

/// The text as it comes back from code page 1251: fromCp1251(toCp1251(text)),
/// without the bytes in between.
QString squeezeToCp1251(const QString &text);

} // namespace velorix
