/*
 * Turns the shell's ";"-joined record strings into calls on the TDBInt store. Each typed method
 * splits the record with the TDBParser, rejects it unless the field count matches and the number
 * fields parse, enciphers any password with the configured key, and then forwards to the store.
 * The reply methods wrap the typed ones and pass the outcome to outcomeText, together with the
 * data text built from what the typed call filled in. This object owns the store and the parser,
 * and the destructor releases them.
 */
#include "uDBTransaction.h"

#include "uCrypto.h"

#include <IntegerText.h>
#include <TextFields.h>

namespace velorix {

namespace {

// Reads the integer fields at `positions`; false when one is not a number.
template <std::size_t N>
bool integers(const QStringList &fields, const int (&positions)[N], qint32 (&out)[N])
{
    // Positions are read in order, and the loop stops at the first field that is not a number, so
    // `out` can be partly written when the result is false. For example, fields "3" and "x" set
    // out[0] to 3 and then return false. Callers check the field count first, so every position is
    // in range.
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<qint32> value = toInt32(fields.at(positions[i]));
        if (!value)
            return false;
        out[i] = *value;
    }
    return true;
}

} // namespace

// Members are initialised in declaration order. If TDBInt's constructor raises, no parser is built
// and the exception leaves this constructor.
TDBTransaction::TDBTransaction(const StoreConfig &config)
    : m_cipherKey(config.cipherKey),
      m_store(std::make_unique<TDBInt>(config)),
      m_parser(std::make_unique<TDBParser>(SplitString))
{
}

// The parser is released first, then the store. Releasing the store closes the database.
TDBTransaction::~TDBTransaction()
{
    m_parser.reset();
    m_store.reset();
}

QString TDBTransaction::encipher(const QString &password) const
{
    return EncryptString(password, m_cipherKey);
}

StoreOutcome TDBTransaction::addUser(const QString &record, qint32 &newId)
{
    QStringList f;
    qint32 numbers[2];
    // Because of short-circuit evaluation, the count test runs before fields 6, 9 and 10 are read,
    // so those reads stay in range. An empty class letter fails. Field 8 is never read.
    if (m_parser->Parse(f, record) != 11 || f.at(6).isEmpty() || !integers(f, {9, 10}, numbers))
        return StoreOutcome::Failure;
    // Only the first character of the class letter is passed on, so "Bx" becomes "B". Field 5 is
    // enciphered before the store sees it.
    return m_store->addUser(f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), encipher(f.at(5)),
                            f.at(6).left(1), f.at(7), numbers[0], numbers[1], newId);
}

StoreOutcome TDBTransaction::validateUser(const QString &record, UserRecord &user)
{
    QStringList f;
    // The field count picks the lookup. Four fields look up by identity and enciphered password,
    // one field looks up by id, and any other count, such as 2, fails without touching the
    // database.
    switch (m_parser->Parse(f, record)) {
    case 4:
        return m_store->findUser(f.at(0), f.at(1), f.at(2), encipher(f.at(3)), user);
    case 1:
        return m_store->userById(f.at(0), user);
    default:
        return StoreOutcome::Failure;
    }
}

StoreOutcome TDBTransaction::users(QList<UserSummary> &users)
{
    return m_store->users(users);
}

StoreOutcome TDBTransaction::userResults(const QString &record, QList<TestResult> &results)
{
    QStringList f;
    if (m_parser->Parse(f, record) != 1)
        return StoreOutcome::Failure;
    return m_store->userResults(f.at(0), results);
}

StoreOutcome TDBTransaction::addTestResult(const QString &record)
{
    QStringList f;
    qint32 n[4];
    if (m_parser->Parse(f, record) != 6 || !integers(f, {0, 1, 2, 3}, n))
        return StoreOutcome::Failure;
    return m_store->addTestResult(n[0], n[1], n[2], n[3], f.at(4), f.at(5));
}

StoreOutcome TDBTransaction::deleteUser(const QString &record)
{
    QStringList f;
    qint32 id[1];
    if (m_parser->Parse(f, record) != 1 || !integers(f, {0}, id))
        return StoreOutcome::Failure;
    return m_store->deleteUser(id[0]);
}

StoreOutcome TDBTransaction::setPassword(const QString &record)
{
    QStringList f;
    qint32 id[1];
    if (m_parser->Parse(f, record) != 2 || !integers(f, {0}, id))
        return StoreOutcome::Failure;
    return m_store->setPassword(id[0], encipher(f.at(1)));
}

StoreOutcome TDBTransaction::folderOwners(const QString &folder, QList<qint32> &ids)
{
    return m_store->folderOwners(folder, ids);
}

void TDBTransaction::AddUser(const QString &record, QString &reply)
{
    // The id starts at 0, so the number handed to outcomeText is defined even when addUser fails
    // before setting it.
    qint32 id = 0;
    const StoreOutcome outcome = addUser(record, id);
    reply = outcomeText(outcome, QString::number(id));
}

void TDBTransaction::ValidateUser(const QString &record, QString &reply)
{
    UserRecord user;
    const StoreOutcome outcome = validateUser(record, user);
    // The record text is formed on every path, from a default-constructed record when the lookup
    // fails.
    reply = outcomeText(outcome, userRecordText(user));
}

void TDBTransaction::GetUsersData(QString &reply)
{
    // There is no record to parse here, so the store's own reply form is used directly.
    m_store->GetUsersData(reply);
}

void TDBTransaction::GetUserResults(const QString &record, QString &reply)
{
    QList<TestResult> list;
    const StoreOutcome outcome = userResults(record, list);
    reply = outcomeText(outcome, resultListText(list));
}

void TDBTransaction::AddTestResult(const QString &record, QString &reply)
{
    reply = outcomeText(addTestResult(record));
}

void TDBTransaction::DeleteUser(const QString &record, QString &reply)
{
    reply = outcomeText(deleteUser(record));
}

void TDBTransaction::SetPassword(const QString &record, QString &reply)
{
    reply = outcomeText(setPassword(record));
}

} // namespace velorix
