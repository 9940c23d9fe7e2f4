// The load task the engine page gets for a movie: which address it loads,
// which parameters reach the movie and how, and which movies travel with it.

#include "engine/LoadTask.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using velorix::HandedMovieLimit;
using velorix::LoadRequest;
using velorix::loadTask;

namespace {

using Pairs = QList<QPair<QString, QString>>;

// A name with a space, so that the task's addresses show their encoding.
const char MovieUrl[] = "velorix-flash://engine/movie/7/a%20b.swf";
// The wrapper's address has no characters that need encoding, so the request and the expected task
// can use the same text.
const char WrapperUrl[] = "velorix-flash://engine/movie/1/wrapper.swf";

// QJsonDocument::fromJson yields a null document on malformed text, so a bad expectation string
// turns into an empty object here.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Every request has serial 7 and the same config, so only the kind of movie, its bytes and its
// parameters vary between cases.
LoadRequest request(bool avm1, const QByteArray &movie, const Pairs &parameters)
{
    LoadRequest r;
    r.serial = 7;
    r.config = object(R"({"quality": "low", "menu": false})");
    // The space is raw here, while the expectations use MovieUrl with %20, so the checks show that
    // the task writes the fully encoded address.
    r.movie = {QUrl(QStringLiteral("velorix-flash://engine/movie/7/a b.swf")), movie};
    r.avm1 = avm1;
    r.wrapper = {QUrl(QString::fromLatin1(WrapperUrl)), QByteArray("wrapper")};
    r.parameters = parameters;
    return r;
}

TEST(FlashLoadTask, AddressParametersAndHandedMovies)
{
    const QByteArray small("movie");  // base64 "bW92aWU=", the wrapper "d3JhcHBlcg=="
    // One byte on each side of HandedMovieLimit pins the boundary: the movie at the limit is
    // expected in "files", and the one above it is not.
    const QByteArray atLimit(HandedMovieLimit, 'x');
    const QByteArray aboveLimit(HandedMovieLimit + 1, 'x');
    const struct
    {
        const char *name;
        LoadRequest request;
        const char *url;
        const char *parameters;
        QStringList handed;  // addresses of the movies in "files"
    } cases[] = {
        {"AVM2 gets its parameters as they are, a repeated name its last value",
         request(false, small, {{"a", "1"}, {"b", "x&y=z"}, {"a", "2"}}), MovieUrl,
         R"({"a": "2", "b": "x&y=z"})", {MovieUrl}},
        {"AVM2 without parameters", request(false, small, {}), MovieUrl, "{}", {MovieUrl}},
        {"AVM1 loads the wrapper, the parameters in the real movie's query",
         request(true, small, {{"name", "Иван Петров"}, {"q", "a&b=c?d#e"}, {"empty", ""}}), WrapperUrl,
         R"({"velorixHostMovieUrl": "velorix-flash://engine/movie/7/a%20b.swf?)"
         R"(name=%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2&q=a%26b%3Dc%3Fd%23e&empty="})",
         {MovieUrl, WrapperUrl}},
        {"AVM1 without parameters: an address without query", request(true, small, {}), WrapperUrl,
         R"({"velorixHostMovieUrl": "velorix-flash://engine/movie/7/a%20b.swf"})", {MovieUrl, WrapperUrl}},
        {"a movie at the limit travels with the task", request(false, atLimit, {}), MovieUrl, "{}", {MovieUrl}},
        {"a larger movie is left for the page to fetch", request(false, aboveLimit, {}), MovieUrl, "{}", {}},
        {"a larger AVM1 movie: only the wrapper travels", request(true, aboveLimit, {}), WrapperUrl,
         R"({"velorixHostMovieUrl": "velorix-flash://engine/movie/7/a%20b.swf"})", {WrapperUrl}},
    };
    for (const auto &c : cases) {
        // Each failure is tagged with the case name, because one loop runs all seven cases.
        SCOPED_TRACE(c.name);
        const QJsonObject task = loadTask(c.request);
        EXPECT_EQ(task.value(QStringLiteral("serial")).toInt(), 7);
        EXPECT_EQ(task.value(QStringLiteral("config")).toObject(), c.request.config);
        EXPECT_EQ(task.value(QStringLiteral("url")).toString(), QString::fromLatin1(c.url));
        EXPECT_EQ(task.value(QStringLiteral("parameters")).toObject(), object(c.parameters));
        // The page learns which parameter names the real movie only for AVM1.
        EXPECT_EQ(task.value(QStringLiteral("urlParameter")).toString(),
                  c.request.avm1 ? QStringLiteral("velorixHostMovieUrl") : QString());
        // QJsonObject::keys returns its keys sorted, so the expected addresses are sorted too. For
        // AVM1, the wrapper's ".../movie/1/..." comes before the movie's ".../movie/7/...".
        const QJsonObject files = task.value(QStringLiteral("files")).toObject();
        QStringList handed = c.handed;
        handed.sort();
        EXPECT_EQ(files.keys(), handed);
        // Only the small movie's contents are compared; the limit-sized movies are just repeated
        // 'x' bytes.
        if (files.contains(QString::fromLatin1(MovieUrl)) && c.request.movie.data == small) {
            EXPECT_EQ(files.value(QString::fromLatin1(MovieUrl)).toString(), QStringLiteral("bW92aWU="));
        }
        // The wrapper travels with every AVM1 task, even when the movie is too large to travel.
        if (c.request.avm1) {
            EXPECT_EQ(files.value(QString::fromLatin1(WrapperUrl)).toString(), QStringLiteral("d3JhcHBlcg=="));
        }
        // This list is in sorted order to match keys(); "urlParameter" sorts after "url", so
        // appending it keeps the order.
        QStringList keys = {"config", "files", "parameters", "serial", "url"};
        if (c.request.avm1)
            keys << "urlParameter";
        EXPECT_EQ(task.keys(), keys);
    }
}

// What the wrapper hands on must decode back to the text the host was given,
// whatever characters a parameter holds.
TEST(FlashLoadTask, AvmOneQueryDecodesToTheGivenParameters)
{
    // The pairs hold Cyrillic text, a space in a name, a percent sign, reserved characters, and a
    // repeated name whose second value is empty. The query keeps both occurrences of that name in
    // order, unlike the AVM2 parameters.
    const Pairs pairs = {{"reply", "validated=1;Иванов;Иван;8а"}, {"a b", "50% + 1"}, {"x", "&=?#/"}, {"x", ""}};
    const QJsonObject task = loadTask(request(true, QByteArray("movie"), pairs));
    // StrictMode makes isValid fail if the address holds any character that was left unencoded.
    const QUrl real(task.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("velorixHostMovieUrl")).toString(),
                    QUrl::StrictMode);
    ASSERT_TRUE(real.isValid()) << real.errorString().toStdString();
    EXPECT_EQ(real.toString(QUrl::RemoveQuery | QUrl::FullyEncoded), QString::fromLatin1(MovieUrl));
    // Decoding the query must give back every pair exactly: same order, the duplicate kept, and
    // the empty value kept.
    EXPECT_EQ(QUrlQuery(real).queryItems(QUrl::FullyDecoded), pairs);
}

} // namespace
