#pragma once

#include <TestDatabase.h>
#include <uDBTransaction.h>

#include <QStringList>

#include <functional>

namespace velorix::test {

/// Runs one store operation the way a shell command does: a transaction object
/// made for the command, used once and freed.
inline QString run(const StoreConfig &config,
                   const std::function<void(TDBTransaction &, QString &)> &operation)
{
    TDBTransaction transaction(config);
    QString reply = QStringLiteral("<unset>");
    operation(transaction, reply);
    return reply;
}

/// A registration record as the course shell sends it.
inline QString registration(const QString &name, const QString &surname, const QString &letter,
                            const QString &password, const QString &privileges = QStringLiteral("0"))
{
    return QStringList{name, QStringLiteral("Иванович"), surname, QStringLiteral("01.01.2012"),
                       QStringLiteral("login"), password, letter, QStringLiteral("м"),
                       QStringLiteral("x"), QStringLiteral("8"), privileges}
        .join(QLatin1Char(';'));
}

} // namespace velorix::test
