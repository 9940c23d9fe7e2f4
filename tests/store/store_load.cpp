// A lab host for the concurrency tests: registers the same pupils and stores
// attempts of the same tests as the other hosts started alongside it.
//   store_load CONNINFO WORKER ROUNDS
// Round r registers pupil "Pupil<r>" of class 8а, finds his id and stores one
// attempt of test r % 5 with the score 12 * (WORKER + 1). Prints
// "registered N already N failed N stored N".

#include <StoreConfig.h>
#include <uDBTransaction.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace velorix;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    StoreConfig config = StoreConfig::forServer(args.at(1));
    config.serverTimeoutMs = 20000;
    const int worker = args.at(2).toInt();
    const int rounds = args.at(3).toInt();
    int registered = 0, already = 0, failed = 0, stored = 0;
    for (int round = 0; round < rounds; ++round) {
        TDBTransaction store(config);
        const QString name = QStringLiteral("Pupil%1").arg(round);
        QString reply;
        store.AddUser(QStringList{name, QString(), QStringLiteral("Lab"), QString(), QString(),
                                  QStringLiteral("pw"), QStringLiteral("а"), QString(), QString(),
                                  QStringLiteral("8"), QStringLiteral("0")}
                          .join(QLatin1Char(';')),
                      reply);
        if (reply == QLatin1String("isalready"))
            ++already;
        else if (reply.toInt() > 0)
            ++registered;
        else {
            ++failed;
            continue;
        }
        store.ValidateUser(QStringLiteral("Lab;%1;а;pw").arg(name), reply);
        const QString id = reply.section(QLatin1Char(';'), 0, 0);
        store.AddTestResult(QStringLiteral("1;1;%1;%2;%3;w%4").arg(round % 5).arg(12 * (worker + 1)).arg(id).arg(worker),
                            reply);
        if (reply.isEmpty())
            ++stored;
        else
            ++failed;
    }
    std::printf("registered %d already %d failed %d stored %d\n", registered, already, failed, stored);
    return 0;
}
