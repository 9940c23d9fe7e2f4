/*
 * Checks that SplitString appends the pieces of a text, split at a separator, to a list, keeping
 * empty pieces inside the text but not one after a final separator, and returns the list's size
 * afterwards rather than the number of pieces added.
 */
#include <TextFields.h>

#include <gtest/gtest.h>

using velorix::SplitString;

struct SplitCase
{
    const char *text;
    QStringList expected;
};

TEST(SplitString, KeepsInnerEmptyPiecesAndDropsTrailingOne)
{
    const SplitCase cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;b;", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"", {}},
        {";", {""}},
        {";;", {"", ""}},
        {"abc", {"abc"}},
        {"Петров;Пётр;б;пароль", {"Петров", "Пётр", "б", "пароль"}},
    };
    for (const SplitCase &c : cases) {
        QStringList list;
        const int count = SplitString(list, QString::fromUtf8(c.text), QLatin1Char(';'));
        EXPECT_EQ(list, c.expected) << c.text;
        EXPECT_EQ(count, c.expected.size()) << c.text;
    }
}

TEST(SplitString, AppendsToAListThatIsNotEmpty)
{
    QStringList list{"x", "y"};
    // Two existing entries plus three new pieces give 5.
    EXPECT_EQ(SplitString(list, QStringLiteral("a;;b;"), QLatin1Char(';')), 5);
    EXPECT_EQ(list, (QStringList{"x", "y", "a", "", "b"}));
}
