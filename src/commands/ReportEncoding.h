#pragma once

#include <QByteArray>
#include <QString>

namespace velorix {

/// The bytes in which a test report from the course shell is stored in a
/// personal folder: code page 1251 when the page itself declares that charset
/// (so a browser reads it as the page says), UTF-8 otherwise. The text has
/// already passed the command boundary, so code page 1251 holds all of it.
QByteArray reportBytes(const QString &report);

/// The text of report bytes as reportBytes() stores them.
QString reportText(const QByteArray &bytes);

} // namespace velorix
