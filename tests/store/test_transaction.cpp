/*
 * Checks how the record parser counts fields and how a transaction uses its configuration. Opening
 * a transaction must throw db::EngineError when the database file is missing or the password is
 * wrong. Passwords are enciphered with the cipher key from the configuration, so a user added
 * under one key can log in only under that key.
 */
#include "StoreTestSupport.h"

#include <EngineError.h>
#include <uDBParser.h>
#include <TextFields.h>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

TEST(Parser, CountsFieldsAsTheShellMeansThem)
{
    const TDBParser parser(SplitString);
    // Only a trailing empty field is dropped: ";a" keeps its leading empty field and counts 2,
    // "a;b;" counts 2, and "" counts 0.
    const struct { const char *text; int count; } cases[] = {
        {"a;b;", 2}, {";a", 2}, {"a;;b", 3}, {"", 0}, {"x", 1},
    };
    for (const auto &c : cases) {
        QStringList list;
        EXPECT_EQ(parser.Parse(list, QString::fromUtf8(c.text)), c.count) << c.text;
    }
}

TEST(Transaction, OpeningFailsLoudlyWithoutADatabase)
{
    TestDatabase db;
    StoreConfig missing = db.config();
    missing.databasePath += QStringLiteral(".absent");
    EXPECT_THROW(TDBTransaction transaction(missing), db::EngineError);
    StoreConfig wrong = db.config();
    wrong.databasePassword = QStringLiteral("not the password");
    EXPECT_THROW(TDBTransaction transaction(wrong), db::EngineError);
}

TEST(Transaction, CipherKeyComesFromTheConfiguration)
{
    TestDatabase db;
    StoreConfig other = db.config();
    other.cipherKey = QStringLiteral("OTHER_KEY");
    ASSERT_EQ(run(other, [](TDBTransaction &t, QString &r) { t.AddUser(registration("a", "b", "c", "pw"), r); }), "1");
    // The same plain password enciphered with another key does not match.
    EXPECT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.ValidateUser("b;a;c;pw", r); }), "nil");
    // section(';', 0, 0) keeps only the first field of the record, the user id.
    EXPECT_EQ(run(other, [](TDBTransaction &t, QString &r) { t.ValidateUser("b;a;c;pw", r); })
                  .section(';', 0, 0), "1");
}
