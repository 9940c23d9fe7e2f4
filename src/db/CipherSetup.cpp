#include "CipherSetup.h"

#include "EngineError.h"
#include "KeyCache.h"

#include <sqlite3.h>

#include <QString>

namespace velorix::db {

QList<CipherParameter> fileCipherParameters()
{
    return {{"legacy", 4}, {"kdf_iter", kKdfIterations}};
}

void configureCipher(sqlite3 *db, int cipher, const QList<CipherParameter> &parameters)
{
    // The library answers the value in force afterwards; a refused change
    // leaves the old one and says nothing else.
    if (sqlite3mc_config(db, "cipher", cipher) != cipher)
        throw EngineError(QStringLiteral("The database cipher cannot be configured: selecting cipher %1 failed.")
                              .arg(cipher));
    for (const CipherParameter &parameter : parameters) {
        if (sqlite3mc_config_cipher(db, "sqlcipher", parameter.name, parameter.value) != parameter.value)
            throw EngineError(QStringLiteral("The database cipher cannot be configured: setting %1 to %2 failed.")
                                  .arg(QString::fromLatin1(parameter.name))
                                  .arg(parameter.value));
    }
}

} // namespace velorix::db
