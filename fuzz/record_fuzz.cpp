// libFuzzer target for the record strings the course shell sends, through the
// transaction layer into a real database. The input is taken as a command's
// argument text (code page 1251 bytes, double quotes removed) and handed to
// every operation, as one command each; besides "no crash, no sanitizer
// report" every reply must be one of the forms the commands can map.

#include <CodePage.h>
#include <Settings.h>
#include <StoreConfig.h>
#include <uDBTransaction.h>
#include <uTables.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velorix;

namespace {

// One database for the whole run, made before the first input.
const StoreConfig &database()
{
    static QTemporaryDir dir;
    static const StoreConfig config = [] {
        StoreConfig c = StoreConfig::forFile(dir.filePath(QStringLiteral("fuzz.adb")), MemorySettings());
        CreateUserDatabase(c);
        TDBTransaction t(c);
        QString reply;
        t.AddUser(QStringLiteral("Иван;Батькович;Петров;1.1.2001;Иван;секрет;а;true;true;8;0"), reply);
        t.AddTestResult(QStringLiteral("1;1;1;70;1;первая"), reply);
        return c;
    }();
    return config;
}

[[noreturn]] void reject(const char *operation, const QString &reply)
{
    std::fprintf(stderr, "%s replied an unexpected form: %s\n", operation, reply.toUtf8().constData());
    std::abort();
}

// Stored texts may hold line breaks (only the command layer refuses them in
// names), so "." must match them too.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

bool isFailure(const QString &reply)
{
    return reply == QLatin1String("false") || reply == QLatin1String("nil");
}

// 14 fields, the id first, the password enciphered (hexadecimal), the class
// number and privileges integers.
bool isUserRecord(const QString &reply)
{
    const QStringList f = reply.split(QLatin1Char(';'));
    return f.size() == 14 && matches(QStringLiteral("[0-9]+"), f.at(0))
           && matches(QStringLiteral("[0-9A-F]*"), f.at(7)) && matches(QStringLiteral("-?[0-9]+"), f.at(8))
           && matches(QStringLiteral("-?[0-9]+"), f.at(13));
}

// Rows of name,surname,letter,id: names may hold "," but the id ends each row.
bool isUserList(const QString &reply)
{
    for (const QString &row : reply.split(QLatin1Char(';'))) {
        if (!matches(QStringLiteral(".*,.*,.*,[0-9]+"), row))
            return false;
    }
    return true;
}

// Rows of seven integers and the extra information, joined by "/".
bool isResultList(const QString &reply)
{
    for (const QString &row : reply.split(QLatin1Char(';'))) {
        if (!matches(QStringLiteral("(-?[0-9]+/){7}.*"), row))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const StoreConfig &config = database();
    QString record = fromCp1251(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    record.remove(QLatin1Char('"'));

    QString reply;
    {
        TDBTransaction t(config);
        t.AddUser(record, reply);
        if (!(reply == QLatin1String("false") || reply == QLatin1String("isalready")
              || matches(QStringLiteral("[1-9][0-9]*"), reply)))
            reject("AddUser", reply);
    }
    {
        TDBTransaction t(config);
        t.ValidateUser(record, reply);
        if (!isFailure(reply) && !isUserRecord(reply))
            reject("ValidateUser", reply);
    }
    {
        TDBTransaction t(config);
        t.AddTestResult(record, reply);
        if (!(reply.isEmpty() || reply == QLatin1String("false")))
            reject("AddTestResult", reply);
    }
    {
        TDBTransaction t(config);
        t.GetUserResults(record, reply);
        if (!isFailure(reply) && !isResultList(reply))
            reject("GetUserResults", reply);
    }
    {
        TDBTransaction t(config);
        t.SetPassword(record, reply);
        if (!(reply.isEmpty() || reply == QLatin1String("false")))
            reject("SetPassword", reply);
    }
    {
        TDBTransaction t(config);
        t.GetUsersData(reply);
        if (!isFailure(reply) && !isUserList(reply))
            reject("GetUsersData", reply);
    }
    {
        TDBTransaction t(config);
        t.DeleteUser(record, reply);
        if (!(reply.isEmpty() || reply == QLatin1String("false")))
            reject("DeleteUser", reply);
    }
    return 0;
}
