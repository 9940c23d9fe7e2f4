// A reply is one variable of the movie: its value reaches the sink whole,
// whatever "&" and "=" a stored name or a file's name puts into it.

#include "CommandSupport.h"
#include "CommandsFixture.h"

using namespace velorix;
using namespace velorix::test;

namespace {

using Pair = QPair<QString, QString>;

// sendReply splits one reply at its first = only, so everything after it, including &, further =
// signs, newlines, quotes and backslashes, stays one value; a reply with no = gives an empty
// value.
TEST(ReplyText, SplitsAtTheFirstEqualsSignOnly)
{
    const struct
    {
        const char *reply;
        const char *name;
        const char *value;
    } cases[] = {
        {"registred=1", "registred", "1"},
        {"UsersFiles=x&validated=1;y", "UsersFiles", "x&validated=1;y"},
        {"name=Иван&exit=true", "name", "Иван&exit=true"},
        {"result=a=b==c", "result", "a=b==c"},
        {"text=строка\nвторая \"в кавычках\" \\", "text", "строка\nвторая \"в кавычках\" \\"},
        {"empty=", "empty", ""},
        {"noValue", "noValue", ""},
    };
    for (const auto &c : cases) {
        // A fresh recorder per case, so each reply must yield exactly one pair.
        RecordingReplies replies;
        commands::sendReply(replies, QString::fromUtf8(c.reply));
        EXPECT_EQ(replies.pairs, QList<Pair>({{QString::fromUtf8(c.name), QString::fromUtf8(c.value)}}))
            << c.reply;
    }
}

TEST_F(CommandsTest, AFileNameWithAmpersandsComesBackAsOneVariable)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), QStringList{"registred=1"});
    const QString folder = folders() + "8а/Петров Иван/";
    // The file name carries & and = so that a reply joined by & could be misread as extra
    // variables.
    ASSERT_TRUE(writeBytes(folder + "Видео_x&validated=1&UserDeleted=true.avi", "x"));

    send("getUsersFiles");
    // The expected value is the file's name as the command reports it, with its first part given
    // as video and the rest kept whole in one UsersFiles value.
    EXPECT_EQ(replies.pairs, QList<Pair>({{"UsersFiles", "video_x&validated=1&UserDeleted=true.avi"}}));
}

} // namespace
