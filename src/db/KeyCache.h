#pragma once

#include <QByteArray>
#include <QString>

namespace velorix::db {

/// Number of key derivation rounds of the cipher scheme the files use.
constexpr int kKdfIterations = 256000;

/// Returns the page key for `password` and the file's salt, derived on the
/// first request and remembered for the life of the process.
QByteArray derivedKey(const QString &password, const QByteArray &salt);

} // namespace velorix::db
