/*
 * Derives the 32-byte page key from a password and salt with the cipher library's key derivation,
 * and keeps every result in a process-wide table, so each password and salt pair is derived once.
 */
#include "KeyCache.h"

#include <velorix_sqlcipher.h>

#include <QCryptographicHash>
#include <QHash>

#include <mutex>

namespace velorix::db {

QByteArray derivedKey(const QString &password, const QByteArray &salt)
{
    static std::mutex mutex;
    // Keyed by a digest so the cache never holds the password itself.
    static QHash<QByteArray, QByteArray> cache;

    const QByteArray secret = password.toUtf8();
    // The zero byte marks where the password ends and the salt begins in the digest input.
    const QByteArray slot =
        QCryptographicHash::hash(secret + '\0' + salt, QCryptographicHash::Sha256);
    // The lock also covers the derivation, so two threads asking for the same pair derive it only
    // once.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.constFind(slot);
    if (it != cache.constEnd())
        return *it;

    QByteArray key(32, '\0');
    velorix_sqlcipher_derive_key(reinterpret_cast<const unsigned char *>(secret.constData()),
                                 int(secret.size()),
                                 reinterpret_cast<const unsigned char *>(salt.constData()),
                                 int(salt.size()), kKdfIterations,
                                 reinterpret_cast<unsigned char *>(key.data()), int(key.size()));
    cache.insert(slot, key);
    return key;
}

} // namespace velorix::db
