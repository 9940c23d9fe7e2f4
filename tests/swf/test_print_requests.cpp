// Print requests in a movie's code: which GetURL actions are redirected
// away from a level, and that the movie stays a valid movie of the same
// frames when they are.

#include "Avm1Builder.h"
#include "Avm1Op.h"
#include "HostMovies.h"
#include "PrintRequests.h"
#include "SwfMovies.h"
#include "SwfReader.h"

#include <gtest/gtest.h>

using namespace velorix;

namespace {

// One frame holding getURL(url, target) behind a jump over it, so that a
// rewrite that moved any byte would break the branch.
QByteArray getUrlMovie(const QString &url, const QString &target,
                       SwfCompression compression = SwfCompression::None)
{
    // The control path is: jump to the end, jump back, GetURL, Stop. Both branches cross the
    // GetURL record, so any change in its length shifts their targets.
    Avm1Builder a;
    const Avm1Builder::Label over = a.newLabel();
    const Avm1Builder::Label back = a.newLabel();
    a.jump(over);
    a.bind(back);
    a.getUrl(url, target);
    a.op(Avm1Op::Stop);
    a.bind(over);
    a.jump(back);
    SwfWriter writer = HostMovies::movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

TEST(PrintRequests, AddressesAreRecognisedWhateverTheirCase)
{
    const struct
    {
        const char *url;
        bool print;
        bool asBitmap;
    } cases[] = {
        {"print:#bframe", true, false},
        {"PRINT:", true, false},
        {"printasbitmap:#bmax", true, true},
        {"PrintAsBitmap:#bframe", true, true},
        {"printer:#bframe", false, false},
        {"http://print:80/", false, false},
        {"FSCommand:print", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        // Starts at the opposite of the expected value, so a match proves isPrintAddress wrote it;
        // it is checked only for print addresses.
        bool asBitmap = !c.asBitmap;
        EXPECT_EQ(PrintRequests::isPrintAddress(c.url, &asBitmap), c.print) << c.url;
        if (c.print)
            EXPECT_EQ(asBitmap, c.asBitmap) << c.url;
    }
}

TEST(PrintRequests, LevelTargetsOfConstantRequestsAreRedirected)
{
    const struct
    {
        const char *name;
        QString url;
        QString target;
        SwfCompression compression;
        bool redirected;
    } cases[] = {
        {"print to _level0", "print:#bframe", "_level0", SwfCompression::None, true},
        {"printAsBitmap to _level12", "printasbitmap:#bmax", "_level12", SwfCompression::None, true},
        {"upper case address, zlib", "PRINT:#bframe", "_level0", SwfCompression::Zlib, true},
        {"LZMA", "print:#bframe", "_level0", SwfCompression::Lzma, true},
        {"print to _root navigates anyway", "print:#bframe", "_root", SwfCompression::None, false},
        {"loadMovieNum stays a load", "movie.swf", "_level0", SwfCompression::None, false},
        {"fscommand", "FSCommand:print", "_level0", SwfCompression::None, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray movie = getUrlMovie(c.url, c.target, c.compression);
        // Starts at -1 so a reported 0 shows that the call set it.
        int count = -1;
        const QByteArray out = PrintRequests::redirectLevelTargets(movie, &count);
        EXPECT_EQ(count, c.redirected ? 1 : 0);
        if (!c.redirected) {
            // Left alone means byte for byte the same input, compression included.
            EXPECT_EQ(out, movie);
            continue;
        }
        // What the rewrite should give: the same movie with the new target.
        QString expectedTarget = c.target;
        // Swaps the leading "_level" for "_print", e.g. "_level12" becomes "_print12", keeping the
        // level number.
        expectedTarget.replace(0, 6, QStringLiteral("_print"));
        // The expected movie is built uncompressed; together with the FWS check, this requires a
        // rewritten CWS or ZWS movie to come back uncompressed.
        const SwfMovie expected = SwfReader().read(getUrlMovie(c.url, expectedTarget));
        const SwfMovie read = SwfReader().read(out);
        ASSERT_TRUE(read.info.isValid()) << read.info.errorString().toStdString();
        EXPECT_TRUE(out.startsWith("FWS"));
        EXPECT_EQ(read.info.frameCount(), 1);
        // Comparing whole bodies checks that the jumps around the record still land where they
        // did.
        EXPECT_EQ(read.body, expected.body);
    }
}

TEST(PrintRequests, MoviesWithoutRequestsOrNotAvm1AreLeftAlone)
{
    // Here the address and target come from the stack (GetURL2), so there is no constant request
    // to redirect.
    const QByteArray computed = SwfMovies::requestMovie(QStringLiteral("print:#bframe"), QStringLiteral("_level0"),
                                                        SwfMovies::RequestAction::GetUrl2);
    // FileAttributes with the ActionScript 3 flag: the engine runs no AVM1 code.
    SwfWriter writer = HostMovies::movieWriter();
    writer.setFileAttributes(SwfFileAttribute::ActionScript3);
    Avm1Builder a;
    a.getUrl(QStringLiteral("print:#bframe"), QStringLiteral("_level0"));
    writer.addDoAction(a.code());
    writer.showFrame();
    const QByteArray avm2 = writer.toByteArray();
    // Only the first 30 bytes are kept, so the movie is cut short and cannot be read.
    const QByteArray damaged = getUrlMovie(QStringLiteral("print:#bframe"), QStringLiteral("_level0")).left(30);

    // An empty byte array is covered too, and must come back empty with count 0.
    for (const QByteArray &movie : {computed, avm2, damaged, QByteArray()}) {
        int count = -1;
        EXPECT_EQ(PrintRequests::redirectLevelTargets(movie, &count), movie);
        EXPECT_EQ(count, 0);
    }
}

} // namespace
