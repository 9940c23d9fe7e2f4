#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velorix::fuzz {

/// The whole file, or nothing when it cannot be read: the targets compare
/// what a writer left on disk with what it was given.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace velorix::fuzz
