/*
 * Checks the movies built by SwfMovies and wrapperMovie in two ways. Structurally, each movie is
 * read back with SwfReader at every compression, its header fields are compared, and every
 * DoAction block is decoded with Avm1Decoder. Behaviourally, frames run on Avm1TestMachine, and
 * the fscommands, loads, external calls and callbacks it records are inspected. One machine keeps
 * its variables and records across runFrame calls, so the echo test runs its steps on a single
 * instance and counts the accumulated fscommands.
 */
#include "Avm1Decoder.h"
#include "Avm1TestMachine.h"
#include "SwfMovie.h"
#include "SwfMovies.h"
#include "SwfReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velorix;

namespace {

using Value = Avm1TestMachine::Value;

// Uses a fresh reader each time, so no state carries over between reads.
SwfMovie readMovie(const QByteArray &bytes)
{
    return SwfReader().read(bytes);
}

// A movie builder under test, with its expected frame count; name becomes the test name suffix.
struct MovieCase
{
    const char *name;
    // Called once per compression, so it must build the same movie each time.
    std::function<QByteArray(SwfCompression)> make;
    int frames;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const MovieCase &c, std::ostream *os)
{
    *os << c.name;
}

// The frame counts here must match what each builder writes: the echo movie has two frames, the
// others one.
const MovieCase MovieCases[] = {
    {"FsCommand", [](SwfCompression c) { return SwfMovies::fsCommandMovie("go", "now", c); }, 1},
    {"Echo", [](SwfCompression c) { return SwfMovies::echoMovie("reply", "echo", c); }, 2},
    {"ExternalCall", [](SwfCompression c) { return SwfMovies::externalCallMovie("ask", "q", "callResult", c); }, 1},
    {"Wrapper", [](SwfCompression c) { return SwfMovies::wrapperMovie("movieUrl", c); }, 1},
};

class SwfMoviesStructure : public ::testing::TestWithParam<MovieCase>
{
};

TEST_P(SwfMoviesStructure, AreSoundAvm1MoviesWithWellFormedActions)
{
    for (SwfCompression compression : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        const SwfMovie movie = readMovie(GetParam().make(compression));
        ASSERT_TRUE(movie.info.isValid()) << movie.info.errorString().toStdString();
        // Reading back the compression shows the builder honoured its argument for CWS and ZWS as
        // well as FWS.
        EXPECT_EQ(movie.info.compression(), compression);
        EXPECT_EQ(movie.info.version(), 8);
        EXPECT_EQ(movie.info.frameCount(), GetParam().frames);
        EXPECT_EQ(movie.info.showFrameCount(), GetParam().frames);
        // Stage size in twips: 800 by 595 pixels times 20 gives 16000 by 11900.
        EXPECT_EQ(movie.info.frameRect(), QRect(0, 0, 800 * 20, 595 * 20));
        EXPECT_TRUE(movie.info.hasFileAttributes());
        // With FileAttributes present but no AS3 flag, the movie still runs AVM1 code.
        EXPECT_FALSE(movie.info.isActionScript3());
        // Loops over every frame the case declares; a frame may hold several DoAction blocks, and
        // each must decode as a whole program ending in End.
        for (int frame = 0; frame < GetParam().frames; ++frame) {
            for (const QByteArray &code : movie.frameActions(frame)) {
                const Avm1Program program = Avm1Decoder::decode(code);
                EXPECT_TRUE(program.isValid()) << program.errorString.toStdString();
            }
        }
    }
}

// The generator returns the case name, so each name must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Movies, SwfMoviesStructure, ::testing::ValuesIn(MovieCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SwfMovies, FsCommandMovieSendsItsCommandOnceAndStops)
{
    // Non-ASCII text, quotes and an ampersand must come through the GetURL target string
    // unchanged.
    const QString argument = QStringLiteral("Привет, \"мир\" & co");
    const SwfMovie movie = readMovie(SwfMovies::fsCommandMovie(QStringLiteral("validateUser"), argument));
    Avm1TestMachine machine;
    ASSERT_TRUE(machine.runFrame(movie, 0)) << machine.errorString().toStdString();
    ASSERT_EQ(machine.fsCommands.size(), 1);
    EXPECT_EQ(machine.fsCommands[0].command, QStringLiteral("validateUser"));
    EXPECT_EQ(machine.fsCommands[0].argument, argument);
    EXPECT_FALSE(machine.playing);
    // An address with the fscommand prefix must not count as a load.
    EXPECT_TRUE(machine.loads.isEmpty());
}

struct EchoStep
{
    // Set before running the frames.
    const char *set;       ///< value given to the variable before the frames run; null: leave as is
    // Null means no fscommand is expected for this step.
    const char *expected;  ///< echoed value; null: nothing sent
};

// One loop of the movie per step: frame 1 (the check), frame 2 (back to 1).
TEST(SwfMovies, EchoMovieSendsEachNewValueOnce)
{
    const SwfMovie movie = readMovie(SwfMovies::echoMovie());
    Avm1TestMachine machine;
    const EchoStep steps[] = {
        {nullptr, nullptr},  // nothing set yet: silence
        {"first", "first"},
        {nullptr, nullptr},  // unchanged: no repeat
        {"first", nullptr},  // same value again: still no repeat
        {"второе", "второе"},
        {"", ""},            // an empty reply is a value too
    };
    // Counts the fscommands expected so far; each step may add one at most.
    int sent = 0;
    // Worked through: undefined vs undefined sends nothing. "first" differs, so it is sent and
    // becomes the echoed value. The repeats match it and stay silent. "второе" is sent, and then
    // "" differs from "второе", so it is sent too.
    for (const EchoStep &step : steps) {
        SCOPED_TRACE(step.set ? step.set : "(unset)");
        if (step.set)
            machine.setVariable(QStringLiteral("reply"), Value::text(QString::fromUtf8(step.set)));
        ASSERT_TRUE(machine.runFrame(movie, 0)) << machine.errorString().toStdString();
        ASSERT_TRUE(machine.runFrame(movie, 1)) << machine.errorString().toStdString();
        // The second frame's gotoFrame(0) and Play must run on every pass, or the loop would stop.
        EXPECT_EQ(machine.lastGotoFrame, 0);
        EXPECT_TRUE(machine.playing);
        if (step.expected) {
            ASSERT_EQ(machine.fsCommands.size(), sent + 1);
            EXPECT_EQ(machine.fsCommands.last().command, QStringLiteral("echo"));
            EXPECT_EQ(machine.fsCommands.last().argument, QString::fromUtf8(step.expected));
            ++sent;
        } else {
            EXPECT_EQ(machine.fsCommands.size(), sent);
        }
    }
}

TEST(SwfMovies, EchoMovieUsesTheGivenVariableAndCommand)
{
    const SwfMovie movie = readMovie(SwfMovies::echoMovie(QStringLiteral("validated"), QStringLiteral("got")));
    Avm1TestMachine machine;
    // Setting the default variable as well proves the movie reads only the one it was built for.
    machine.setVariable(QStringLiteral("reply"), Value::text(QStringLiteral("ignored")));
    machine.setVariable(QStringLiteral("validated"), Value::text(QStringLiteral("7;Иванов")));
    ASSERT_TRUE(machine.runFrame(movie, 0)) << machine.errorString().toStdString();
    ASSERT_EQ(machine.fsCommands.size(), 1);
    EXPECT_EQ(machine.fsCommands[0].command, QStringLiteral("got"));
    EXPECT_EQ(machine.fsCommands[0].argument, QStringLiteral("7;Иванов"));
}

TEST(SwfMovies, ExternalCallMovieSendsBackWhatTheHostAnswered)
{
    const SwfMovie movie = readMovie(SwfMovies::externalCallMovie(QStringLiteral("hostName"), QStringLiteral("вопрос")));

    Avm1TestMachine answered;
    // Answers with text built from the name and the first argument; arguments.value(0) gives a
    // default Value if none came.
    answered.externalHandler = [](const QString &name, const QVector<Value> &arguments) {
        return Value::text(name + QLatin1Char('(') + arguments.value(0).toString() + QStringLiteral(") = 42"));
    };
    ASSERT_TRUE(answered.runFrame(movie, 0)) << answered.errorString().toStdString();
    ASSERT_EQ(answered.externalCalls.size(), 1);
    EXPECT_EQ(answered.externalCalls[0].name, QStringLiteral("hostName"));
    // Only the argument is counted; the function name arrives separately as name.
    ASSERT_EQ(answered.externalCalls[0].arguments.size(), 1);
    EXPECT_EQ(answered.externalCalls[0].arguments[0].toString(), QStringLiteral("вопрос"));
    ASSERT_EQ(answered.fsCommands.size(), 1);
    EXPECT_EQ(answered.fsCommands[0].command, QStringLiteral("callResult"));
    EXPECT_EQ(answered.fsCommands[0].argument, QStringLiteral("hostName(вопрос) = 42"));

    // Nobody answers: ExternalInterface.call gives null.
    Avm1TestMachine unanswered;
    ASSERT_TRUE(unanswered.runFrame(movie, 0)) << unanswered.errorString().toStdString();
    ASSERT_EQ(unanswered.fsCommands.size(), 1);
    EXPECT_EQ(unanswered.fsCommands[0].argument, QStringLiteral("null"));
}

TEST(SwfMovies, WrapperRegistersCallbacksThenLoadsTheMovieAtLevel0)
{
    const SwfMovie movie = readMovie(SwfMovies::wrapperMovie());
    Avm1TestMachine machine;
    // The expected load shows that the default wrapper takes its URL from this variable.
    machine.setVariable(QStringLiteral("movieUrl"), Value::text(QStringLiteral("velorix-content:/start.swf")));
    ASSERT_TRUE(machine.runFrame(movie, 0)) << machine.errorString().toStdString();

    EXPECT_TRUE(machine.hasCallback(QStringLiteral("SetVariable")));
    EXPECT_TRUE(machine.hasCallback(QStringLiteral("GetVariable")));
    ASSERT_EQ(machine.loads.size(), 1);
    EXPECT_EQ(machine.loads[0].url, QStringLiteral("velorix-content:/start.swf"));
    EXPECT_EQ(machine.loads[0].target, QStringLiteral("_level0"));
    EXPECT_TRUE(machine.fsCommands.isEmpty());
    EXPECT_FALSE(machine.playing);

    // The load replaces level 0; the callbacks must reach the new movie.
    machine.replaceLevel0();
    machine.callCallback(QStringLiteral("SetVariable"),
                         {Value::text(QStringLiteral("validated")), Value::text(QStringLiteral("1;Петров"))});
    ASSERT_TRUE(machine.errorString().isEmpty()) << machine.errorString().toStdString();
    EXPECT_EQ(machine.variable(QStringLiteral("validated")).toString(), QStringLiteral("1;Петров"));

    const Value read = machine.callCallback(QStringLiteral("GetVariable"), {Value::text(QStringLiteral("validated"))});
    ASSERT_TRUE(machine.errorString().isEmpty()) << machine.errorString().toStdString();
    EXPECT_EQ(read.toString(), QStringLiteral("1;Петров"));

    // A variable never set must come back undefined, not null or empty text.
    const Value missing = machine.callCallback(QStringLiteral("GetVariable"), {Value::text(QStringLiteral("nothing"))});
    EXPECT_EQ(missing.kind, Value::Kind::Undefined);

    // An empty reply ("UsersFiles=") arrives from the engine as null or not at
    // all; the movie must read the empty text, never null or "null".
    for (const Value &handed : {Value::nullValue(), Value(), Value::text(QString())}) {
        machine.callCallback(QStringLiteral("SetVariable"), {Value::text(QStringLiteral("UsersFiles")), handed});
        ASSERT_TRUE(machine.errorString().isEmpty()) << machine.errorString().toStdString();
        const Value set = machine.variable(QStringLiteral("UsersFiles"));
        EXPECT_EQ(set.kind, Value::Kind::String);
        EXPECT_EQ(set.toString(), QString());
    }
}

TEST(SwfMovies, WrapperWithoutMovieUrlLoadsNothing)
{
    // A null QString leaves the variable unset, while the empty literal sets it to empty text;
    // neither may load.
    for (const QString &url : {QString(), QStringLiteral("")}) {
        const SwfMovie movie = readMovie(SwfMovies::wrapperMovie(QStringLiteral("src")));
        Avm1TestMachine machine;
        if (!url.isNull())
            machine.setVariable(QStringLiteral("src"), Value::text(url));
        // A wrapper built for "src" must ignore movieUrl even when it holds a URL.
        machine.setVariable(QStringLiteral("movieUrl"), Value::text(QStringLiteral("not the parameter in use")));
        ASSERT_TRUE(machine.runFrame(movie, 0)) << machine.errorString().toStdString();
        EXPECT_TRUE(machine.loads.isEmpty());
        EXPECT_TRUE(machine.hasCallback(QStringLiteral("SetVariable")));
    }
}

} // namespace
