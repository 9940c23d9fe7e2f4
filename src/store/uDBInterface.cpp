#include "uDBInterface.h"

#include "IntegerText.h"

#include <EngineError.h>

#include <QDate>
#include <QLocale>

#include <functional>
#include <limits>

namespace velorix {

namespace {

const QString kNil = QStringLiteral("nil");
const QString kFalse = QStringLiteral("false");

const char *const kUserColumns[] = {
    "U_id", "U_name", "U_Father_Name", "U_SurName", "U_Birth_date", "U_sex", "U_login",
    "U_password", "U_class_numb", "U_class_literal", "U_last_enter_date",
    "U_is_passwd_remem", "U_last_test_id", "U_Privileges"};

QString userRecord(const db::TACRQuery &query)
{
    QStringList values;
    for (const char *column : kUserColumns)
        values << query.FieldAsString(QLatin1String(column));
    return values.join(QLatin1Char(';'));
}

// A privileged user belongs to no class, so any letter lets him in.
bool qualifies(const db::TACRQuery &query, const QString &classLetter)
{
    return query.FieldAsString(QStringLiteral("U_Privileges")) == QLatin1String("1")
           || query.FieldAsString(QStringLiteral("U_class_literal")) == classLetter;
}

qint32 requireId(const QString &id)
{
    const std::optional<qint32> value = toInt32(id);
    if (!value)
        throw db::EngineError(QStringLiteral("The user id is not a number."));
    return *value;
}

// Round half to even of numerator / denominator (denominator > 0).
qint32 roundedQuotient(qint64 numerator, qint64 denominator)
{
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    const qint64 twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1)))
        ++quotient;
    return qint32(quotient);
}

// The reading pattern: runs the query; no rows is "nil"; otherwise `visit` is
// called on each row and builds the reply; any error is "false".
void readRows(db::TACRQuery &query, QString &reply,
              const std::function<void(const db::TACRQuery &, QString &)> &visit)
{
    try {
        query.Open();
        if (query.RecordCount() == 0) {
            reply = kNil;
        } else {
            reply.clear();
            for (query.First(); !query.Eof(); query.Next())
                visit(query, reply);
        }
        query.Close();
    } catch (const std::exception &) {
        query.Close();
        reply = kFalse;
    }
}

// The changing pattern: `change` runs inside a transaction that is committed
// on success and rolled back on any error, which answers "false".
void changeRows(TDM &dm, QString &reply, const std::function<void()> &change,
                const QString &success = QString())
{
    try {
        dm.Database.StartTransaction();
        change();
        dm.Database.Commit(true);
        reply = success;
    } catch (const std::exception &) {
        if (dm.Database.InTransaction()) {
            try {
                dm.Database.Rollback();
            } catch (const std::exception &) {
                // Closing the connection rolls back what is left.
            }
        }
        reply = kFalse;
    }
    dm.Query.Close();
    dm.Table.Close();
}

void appendRow(QString &reply, const QString &row)
{
    if (!reply.isEmpty())
        reply += QLatin1Char(';');
    reply += row;
}

} // namespace

TDBInt::TDBInt(const StoreConfig &config)
    : m_dm(std::make_unique<TDM>(config))
{
}

TDBInt::~TDBInt() = default;

void TDBInt::AddUser(const QString &name, const QString &patronymic, const QString &surname,
                     const QString &birthDate, const QString &login, const QString &password,
                     const QString &classLetter, const QString &sex, qint32 classNumber,
                     qint32 privileges, QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    try {
        query.ClearStatement();
        query.SQL << QStringLiteral("SELECT * FROM `users` WHERE U_name = :name AND U_SurName = :surname"
                                    " AND U_class_literal = :letter");
        query.SetParam(QStringLiteral("name"), name);
        query.SetParam(QStringLiteral("surname"), surname);
        query.SetParam(QStringLiteral("letter"), classLetter);
        query.Open();
        bool already = false;
        for (query.First(); !query.Eof(); query.Next())
            already = already || qualifies(query, classLetter);
        query.Close();
        if (already) {
            reply = QStringLiteral("isalready");
            return;
        }
    } catch (const std::exception &) {
        query.Close();
        reply = kFalse;
        return;
    }

    qint32 newId = 0;
    db::TACRTable &table = m_dm->Table;
    changeRows(*m_dm, reply, [&] {
        table.SetTableName(QStringLiteral("users"));
        table.Open();
        table.Last();
        const qint32 last = table.FieldAsInteger(QStringLiteral("U_id"));
        if (last == std::numeric_limits<qint32>::max())
            throw db::EngineError(QStringLiteral("No user id is left."));
        newId = last + 1;
        table.Insert();
        table.SetFieldInteger(QStringLiteral("U_id"), newId);
        table.SetFieldString(QStringLiteral("U_name"), name);
        table.SetFieldString(QStringLiteral("U_Father_Name"), patronymic);
        table.SetFieldString(QStringLiteral("U_SurName"), surname);
        table.SetFieldString(QStringLiteral("U_Birth_date"), birthDate);
        table.SetFieldString(QStringLiteral("U_sex"), sex);
        table.SetFieldString(QStringLiteral("U_login"), login);
        table.SetFieldString(QStringLiteral("U_password"), password);
        table.SetFieldInteger(QStringLiteral("U_class_numb"), classNumber);
        table.SetFieldString(QStringLiteral("U_class_literal"), classLetter);
        table.SetFieldString(QStringLiteral("U_last_enter_date"),
                             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        table.SetFieldBoolean(QStringLiteral("U_is_passwd_remem"), false);
        table.SetFieldInteger(QStringLiteral("U_last_test_id"), 0);
        table.SetFieldInteger(QStringLiteral("U_Privileges"), privileges);
        table.Post();
        table.Close();
    });
    if (reply != kFalse)
        reply = QString::number(newId);
}

void TDBInt::ValidateUser(const QString &surname, const QString &name, const QString &classLetter,
                          const QString &password, QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `users` WHERE U_SurName = :surname AND U_name = :name"
                                " AND U_password = :password");
    query.SetParam(QStringLiteral("surname"), surname);
    query.SetParam(QStringLiteral("name"), name);
    query.SetParam(QStringLiteral("password"), password);
    QString found;
    readRows(query, reply, [&](const db::TACRQuery &row, QString &) {
        if (qualifies(row, classLetter))
            found = userRecord(row);
    });
    if (reply != kFalse && reply != kNil)
        reply = found.isEmpty() ? kNil : found;
}

void TDBInt::GetUserById(const QString &id, QString &reply)
{
    const std::optional<qint32> value = toInt32(id);
    if (!value) {
        reply = kFalse;
        return;
    }
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `users` WHERE U_id = :id");
    query.SetParam(QStringLiteral("id"), *value);
    readRows(query, reply, [](const db::TACRQuery &row, QString &out) { out = userRecord(row); });
}

void TDBInt::GetUsersData(QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT U_name, U_SurName, U_class_literal, U_id FROM `users`");
    readRows(query, reply, [](const db::TACRQuery &row, QString &out) {
        appendRow(out, QStringList{row.FieldAsString(0), row.FieldAsString(1), row.FieldAsString(2),
                                   row.FieldAsString(3)}
                           .join(QLatin1Char(',')));
    });
}

void TDBInt::DeleteUser(qint32 id, QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    changeRows(*m_dm, reply, [&] {
        query.ClearStatement();
        query.SQL << QStringLiteral("DELETE FROM `results` WHERE U_id = :id");
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
        query.ClearStatement();
        query.SQL << QStringLiteral("DELETE FROM `users` WHERE U_id = :id");
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
    });
}

void TDBInt::SetPassword(qint32 id, const QString &password, QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    changeRows(*m_dm, reply, [&] {
        query.ClearStatement();
        query.SQL << QStringLiteral("UPDATE `users` SET U_password=:password WHERE U_id = :id;");
        query.SetParam(QStringLiteral("password"), password);
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
    });
}

void TDBInt::AddTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                           const QString &userId, const QString &extra, QString &reply)
{
    db::TACRQuery &query = m_dm->Query;
    const auto bindTest = [&](qint32 id) {
        query.SetParam(QStringLiteral("id"), id);
        query.SetParam(QStringLiteral("chapter"), chapter);
        query.SetParam(QStringLiteral("section"), section);
        query.SetParam(QStringLiteral("test"), test);
    };
    const QString where = QStringLiteral(" WHERE U_id =:id AND R_Glava = :chapter AND R_Razv = :section"
                                         " AND R_Test_Num = :test");
    qint32 id = 0;
    bool firstAttempt = false;
    try {
        id = requireId(userId);
        query.ClearStatement();
        query.SQL << QStringLiteral("SELECT * FROM `results`") + where;
        bindTest(id);
        query.Open();
        firstAttempt = query.RecordCount() == 0;
    } catch (const std::exception &) {
        query.Close();
        reply = kFalse;
        return;
    }

    if (firstAttempt) {
        db::TACRTable &table = m_dm->Table;
        changeRows(*m_dm, reply, [&] {
            table.SetTableName(QStringLiteral("results"));
            table.Open();
            table.Insert();
            table.SetFieldInteger(QStringLiteral("U_id"), id);
            table.SetFieldInteger(QStringLiteral("R_Glava"), chapter);
            table.SetFieldInteger(QStringLiteral("R_Razv"), section);
            table.SetFieldInteger(QStringLiteral("R_Test_Num"), test);
            table.SetFieldInteger(QStringLiteral("R_Last_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Best_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Avg_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Num_Pop"), 1);
            table.SetFieldString(QStringLiteral("R_Dop_Inf"), extra);
            table.Post();
            table.Close();
        });
        return;
    }

    changeRows(*m_dm, reply, [&] {
        query.First();
        qint32 best = query.FieldAsInteger(QStringLiteral("R_Best_Res"));
        const qint32 attempts = query.FieldAsInteger(QStringLiteral("R_Num_Pop"));
        const qint32 average = query.FieldAsInteger(QStringLiteral("R_Avg_Res"));
        qint32 product = 0;
        qint32 sum = 0;
        qint32 newAttempts = 0;
        // The running sum is 32-bit, as the stored statistics are.
        if (__builtin_mul_overflow(average, attempts, &product)
            || __builtin_add_overflow(product, score, &sum)
            || __builtin_add_overflow(attempts, 1, &newAttempts) || newAttempts <= 0)
            throw db::EngineError(QStringLiteral("The average overflows."));
        const qint32 newAverage = roundedQuotient(sum, newAttempts);
        if (best < score)
            best = score;
        query.ClearStatement();
        query.SQL << QStringLiteral("UPDATE `results` SET R_Num_Pop = :attempts, R_Best_Res = :best,"
                                    " R_Last_Res = :score, R_Dop_Inf = :extra, R_Avg_Res = :average")
                         + where;
        query.SetParam(QStringLiteral("attempts"), newAttempts);
        query.SetParam(QStringLiteral("best"), best);
        query.SetParam(QStringLiteral("score"), score);
        query.SetParam(QStringLiteral("extra"), extra);
        query.SetParam(QStringLiteral("average"), newAverage);
        bindTest(id);
        query.ExecSQL();
    });
}

void TDBInt::GetUserResults(const QString &userId, QString &reply)
{
    const std::optional<qint32> id = toInt32(userId);
    if (!id) {
        reply = kFalse;
        return;
    }
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `results` WHERE U_id = :id");
    query.SetParam(QStringLiteral("id"), *id);
    readRows(query, reply, [](const db::TACRQuery &row, QString &out) {
        QStringList values;
        for (const char *column : {"R_Glava", "R_Razv", "R_Test_Num", "R_Last_Res", "R_Best_Res",
                                   "R_Avg_Res", "R_Num_Pop", "R_Dop_Inf"})
            values << row.FieldAsString(QLatin1String(column));
        appendRow(out, values.join(QLatin1Char('/')));
    });
}

} // namespace velorix
