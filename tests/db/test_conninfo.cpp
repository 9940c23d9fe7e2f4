// What a lab server's connection string shows in messages and logs: never a
// password, by libpq's own reading of the string.

#include <ServerConnection.h>

#include <gtest/gtest.h>

using namespace velorix::db;

namespace {

const char kUnreadable[] = "(a connection string libpq cannot read)";

struct ConninfoCase
{
    const char *conninfo;
    const char *shown;  // maskedConninfo()
    bool holdsPassword; // conninfoHoldsPassword()
    bool readable;      // conninfoReadable()
    const char *secret; // must never be shown
};

class Conninfo : public ::testing::TestWithParam<ConninfoCase>
{
};

TEST_P(Conninfo, ShowsNoPasswordAndTellsWhetherItHoldsOne)
{
    const ConninfoCase &c = GetParam();
    const QString conninfo = QString::fromUtf8(c.conninfo);
    const QString shown = maskedConninfo(conninfo);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_EQ(conninfoHoldsPassword(conninfo), c.holdsPassword);
    EXPECT_EQ(conninfoReadable(conninfo), c.readable);
    if (*c.secret) {
        EXPECT_FALSE(shown.contains(QString::fromUtf8(c.secret))) << shown.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Conninfo,
    ::testing::Values(
        // A "%" that starts no %XX escape: libpq cannot read the URI, but the
        // password's place is plain from its grammar.
        ConninfoCase{"postgresql://user:lab%secret@school/lab", "postgresql://user:***@school/lab", true, false,
                     "secret"},
        // "?" and ":" belong to the password up to the "@".
        ConninfoCase{"postgresql://u:p?ss@school/lab", "postgresql://u:***@school/lab", true, true, "p?ss"},
        ConninfoCase{"postgresql://u:a:b@school/lab", "postgresql://u:***@school/lab", true, true, "a:b"},
        ConninfoCase{"postgres://u:p%40ss@school", "postgres://u:***@school", true, true, "p%40ss"},
        // In the query, a parameter ends at "&"; its name may be %XX-encoded.
        ConninfoCase{"postgresql://u@school/lab?password=x1y&sslmode=require",
                     "postgresql://u@school/lab?password=***&sslmode=require", true, true, "x1y"},
        ConninfoCase{"postgresql://u@school/lab?pass%77ord=x1y", "postgresql://u@school/lab?pass%77ord=***", true,
                     true, "x1y"},
        ConninfoCase{"postgresql://u:one1@school/lab?password=two2", "postgresql://u:***@school/lab?password=***",
                     true, true, "two2"},
        // In the keyword form a value ends at a blank only: "&" is part of it.
        ConninfoCase{"host=school password=ab&cd user=u", "host=school password=*** user=u", true, true, "&cd"},
        ConninfoCase{"host=school password='ab cd' user=u", "host=school password=*** user=u", true, true, "cd"},
        ConninfoCase{"host=school password=ab\\ cd", "host=school password=***", true, true, "cd"},
        ConninfoCase{"host=school password = spaced", "host=school password = ***", true, true, "spaced"},
        // The client key's password is a secret too.
        ConninfoCase{"host=school sslpassword=keypw", "host=school sslpassword=***", true, true, "keypw"},
        // Where libpq would read another keyword out of the intended password,
        // nothing of the string can be shown.
        ConninfoCase{"host=school password=ab cd", kUnreadable, true, false, "cd"},
        ConninfoCase{"host=school password='ab cd", kUnreadable, true, false, "cd"},
        // No password: shown as written.
        ConninfoCase{"postgresql://velorix@school/velorix?sslmode=verify-full",
                     "postgresql://velorix@school/velorix?sslmode=verify-full", false, true, ""},
        ConninfoCase{"postgresql://u:@school/lab", "postgresql://u:@school/lab", false, true, ""},
        ConninfoCase{"host=/run/pg port=5432 dbname=lab user=u", "host=/run/pg port=5432 dbname=lab user=u", false,
                     true, ""},
        // A bare name is a database name to libpq.
        ConninfoCase{"velorix", "velorix", false, true, ""},
        // Not an option libpq knows (names are case-sensitive).
        ConninfoCase{"host=school PASSWORD=x1y", kUnreadable, false, false, "x1y"}));

TEST(ServerConnectionConninfo, AnUnreadableStringFailsWithoutQuotingIt)
{
    for (const char *conninfo : {"postgresql://user:lab%secret@127.0.0.1:1/lab", "host=127.0.0.1 password=ab secret"}) {
        try {
            ServerConnection connection(QString::fromUtf8(conninfo), 1000);
            ADD_FAILURE() << conninfo << " connected";
        } catch (const ServerError &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains("cannot be read")) << message.toStdString();
            EXPECT_FALSE(message.contains("secret")) << message.toStdString();
        }
    }
}

} // namespace
