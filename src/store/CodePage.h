#pragma once

#include <QByteArray>
#include <QString>

namespace velorix {

/// Converts text to code page 1251 bytes. Every character without a code page
/// 1251 form becomes "?", as at the course shell's command boundary.
QByteArray toCp1251(const QString &text);

/// Converts code page 1251 bytes to text. Every byte has a form, so nothing is lost.
QString fromCp1251(const QByteArray &bytes);

} // namespace velorix
