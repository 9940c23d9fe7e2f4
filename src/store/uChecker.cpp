#include "uChecker.h"

#include "uDBInterface.h"

#include <Acs2File.h>

#include <QFile>

namespace velorix {

bool TChecker::CheckDatabase(const StoreConfig &config, const QStringList &tables,
                             QString *reason) const
{
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    QFile file(config.databasePath);
    if (!file.exists())
        return fail(QStringLiteral("The database file %1 does not exist.").arg(config.databasePath));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The database file %1 cannot be read.").arg(config.databasePath));
    const QByteArray signature = file.read(4);
    file.close();
    if (!db::hasAcs2Signature(signature))
        return fail(QStringLiteral("The file %1 is not a user database (no signature).").arg(config.databasePath));

    try {
        TDBInt store(config);
        db::TACRTable &table = store.dataModule().Table;
        for (const QString &name : tables) {
            table.SetTableName(name);
            table.Open();
            table.Close();
        }
    } catch (const std::exception &error) {
        return fail(QString::fromStdString(error.what()));
    }
    if (reason)
        reason->clear();
    return true;
}

} // namespace velorix
