// velorix-demo-pupils: fills a new demo user database with two classes of
// pupils and their attempts at the demo course's tests, through the store's
// own operations as the course shell's commands reach them. The scores are
// fixed, so the pictures made from them are the same each time.

#include <StoreConfig.h>
#include <uDBTransaction.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace velorix;

namespace {

struct Pupil
{
    const char *name;
    const char *surname;
    const char *letter;
    // Scores of each attempt at tests 1.1.1, 1.1.2, 1.2.1, 2.1.1 and 2.1.2,
    // attempts apart by "/", a test not yet done empty.
    const char *attempts[5];
};

const char *const kTests[] = {"1;1;1", "1;1;2", "1;2;1", "2;1;1", "2;1;2"};

const Pupil kPupils[] = {
    {"Анна", "Белова", "а", {"67/100", "85", "72/90", "100", "88"}},
    {"Иван", "Васильев", "а", {"33/67", "60/75", "45", "70", ""}},
    {"Мария", "Гончарова", "а", {"100", "95", "90", "82/96", "91"}},
    {"Пётр", "Ёлкин", "а", {"67", "40/55", "", "", ""}},
    {"Ольга", "Зайцева", "а", {"100", "70/80", "85", "64", "58/77"}},
    {"Дмитрий", "Кузнецов", "а", {"33/33/67", "50", "38/62", "55", ""}},
    {"Светлана", "Орлова", "а", {"100", "90", "94", "98", "100"}},
    {"Алексей", "Андреев", "б", {"67", "55/65", "50", "", ""}},
    {"Екатерина", "Морозова", "б", {"100", "80", "76/88", "90", "85"}},
    {"Никита", "Павлов", "б", {"33", "", "", "", ""}},
    {"Юлия", "Соколова", "б", {"67/100", "75", "70", "66/81", "72"}},
    {"Артём", "Фёдоров", "б", {"0/33/67", "45/58", "52", "48", "61"}},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "Usage: velorix-demo-pupils DATABASE-FILE (made by velorix-db init)\n");
        return 2;
    }
    const StoreConfig config = StoreConfig::forTool(args.first());
    for (const Pupil &pupil : kPupils) {
        QString id;
        {
            TDBTransaction transaction(config);
            // name; patronymic; surname; birth date; login; password; class letter;
            // sex; (unused); class number; privileges
            transaction.AddUser(QStringList{QString::fromUtf8(pupil.name), QString(), QString::fromUtf8(pupil.surname),
                                            QString(), QString::fromUtf8(pupil.surname), QStringLiteral("демо"),
                                            QString::fromUtf8(pupil.letter), QString(), QStringLiteral("0"),
                                            QStringLiteral("8"), QStringLiteral("0")}
                                    .join(QLatin1Char(';')),
                                id);
        }
        bool ok = false;
        id.toInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "velorix-demo-pupils: %s %s not registered (%s)\n", pupil.surname, pupil.name,
                         qPrintable(id));
            return 1;
        }
        for (int t = 0; t < 5; ++t) {
            const QString scores = QString::fromUtf8(pupil.attempts[t]);
            for (const QString &score : scores.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                TDBTransaction transaction(config);
                QString reply;
                transaction.AddTestResult(QStringLiteral("%1;%2;%3;Демо").arg(QLatin1String(kTests[t]), score, id), reply);
                if (!reply.isEmpty()) {
                    std::fprintf(stderr, "velorix-demo-pupils: an attempt of %s not stored\n", pupil.surname);
                    return 1;
                }
            }
        }
    }
    std::printf("Registered %d demo pupils with their attempts in %s\n", int(std::size(kPupils)),
                qPrintable(config.databasePath));
    return 0;
}
