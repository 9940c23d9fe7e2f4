#include "uDBTransaction.h"

#include "IntegerText.h"
#include "uCrypto.h"

#include <TextFields.h>

namespace velorix {

namespace {

const QString kFalse = QStringLiteral("false");

// Reads the integer fields at `positions`; false when one is not a number.
template <std::size_t N>
bool integers(const QStringList &fields, const int (&positions)[N], qint32 (&out)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<qint32> value = toInt32(fields.at(positions[i]));
        if (!value)
            return false;
        out[i] = *value;
    }
    return true;
}

} // namespace

TDBTransaction::TDBTransaction(const StoreConfig &config)
    : m_cipherKey(config.cipherKey),
      m_store(std::make_unique<TDBInt>(config)),
      m_parser(std::make_unique<TDBParser>(SplitString))
{
}

TDBTransaction::~TDBTransaction()
{
    m_parser.reset();
    m_store.reset();
}

QString TDBTransaction::encipher(const QString &password) const
{
    return EncryptString(password, m_cipherKey);
}

void TDBTransaction::AddUser(const QString &record, QString &reply)
{
    QStringList f;
    qint32 numbers[2];
    if (m_parser->Parse(f, record) != 11 || f.at(6).isEmpty() || !integers(f, {9, 10}, numbers)) {
        reply = kFalse;
        return;
    }
    m_store->AddUser(f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), encipher(f.at(5)),
                     f.at(6).left(1), f.at(7), numbers[0], numbers[1], reply);
}

void TDBTransaction::ValidateUser(const QString &record, QString &reply)
{
    QStringList f;
    switch (m_parser->Parse(f, record)) {
    case 4:
        m_store->ValidateUser(f.at(0), f.at(1), f.at(2), encipher(f.at(3)), reply);
        break;
    case 1:
        m_store->GetUserById(f.at(0), reply);
        break;
    default:
        reply = kFalse;
    }
}

void TDBTransaction::GetUsersData(QString &reply)
{
    m_store->GetUsersData(reply);
}

void TDBTransaction::GetUserResults(const QString &record, QString &reply)
{
    QStringList f;
    if (m_parser->Parse(f, record) != 1) {
        reply = kFalse;
        return;
    }
    m_store->GetUserResults(f.at(0), reply);
}

void TDBTransaction::AddTestResult(const QString &record, QString &reply)
{
    QStringList f;
    qint32 n[4];
    if (m_parser->Parse(f, record) != 6 || !integers(f, {0, 1, 2, 3}, n)) {
        reply = kFalse;
        return;
    }
    m_store->AddTestResult(n[0], n[1], n[2], n[3], f.at(4), f.at(5), reply);
}

void TDBTransaction::DeleteUser(const QString &record, QString &reply)
{
    QStringList f;
    qint32 id[1];
    if (m_parser->Parse(f, record) != 1 || !integers(f, {0}, id)) {
        reply = kFalse;
        return;
    }
    m_store->DeleteUser(id[0], reply);
}

void TDBTransaction::SetPassword(const QString &record, QString &reply)
{
    QStringList f;
    qint32 id[1];
    if (m_parser->Parse(f, record) != 2 || !integers(f, {0}, id)) {
        reply = kFalse;
        return;
    }
    m_store->SetPassword(id[0], encipher(f.at(1)), reply);
}

} // namespace velorix
