// Cost of the native SWF validity test against a bare zlib inflate of the
// same CWS body. Goal: inspect() costs at most 1.3 times the bare inflate.

#include "RatioReporter.h"
#include "SwfMovie.h"
#include "SwfReader.h"
#include "SwfWriter.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>

using namespace velorix;

namespace {

/// A CWS movie of `frames` frames, each with a picture-like tag of
/// `tagBytes` bytes (smooth ramps with noise, so it compresses about as
/// bitmaps do), a few small tags and a DoAction.
QByteArray makeMovie(int frames, int tagBytes)
{
    SwfWriter writer(10);
    writer.setFrameSize(800, 595);
    quint32 seed = 12345;
    for (int f = 0; f < frames; ++f) {
        QByteArray picture(tagBytes, Qt::Uninitialized);
        for (int i = 0; i < tagBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            picture[i] = char((i / 7 + f * 3) + ((seed >> 16) & 0x0f));
        }
        writer.addTag(36, picture); // DefineBitsLossless2-sized payload
        for (int k = 0; k < 8; ++k)
            writer.addTag(26, QByteArray(12 + k, char(k))); // PlaceObject2-like
        writer.addDoAction(QByteArray("\x07\x00", 2));
        writer.showFrame();
    }
    return writer.toByteArray(SwfCompression::Zlib);
}

struct Sample
{
    const char *name;
    QByteArray movie;
};

Sample &small()
{
    static Sample s{"small", makeMovie(20, 2500)}; // ~50 KB body, a course shell's size
    return s;
}

Sample &large()
{
    static Sample s{"large", makeMovie(400, 10000)}; // ~4 MB body, a large animation
    return s;
}

/// What any reader has to do at the least: inflate the body in one pass.
void bareInflate(const QByteArray &movie)
{
    const uchar *data = reinterpret_cast<const uchar *>(movie.constData());
    const quint32 length = quint32(data[4]) | (quint32(data[5]) << 8) | (quint32(data[6]) << 16) | (quint32(data[7]) << 24);
    QByteArray body(qsizetype(length) - 8, Qt::Uninitialized);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef *>(data + 8);
    zs.avail_in = uInt(movie.size() - 8);
    zs.next_out = reinterpret_cast<Bytef *>(body.data());
    zs.avail_out = uInt(body.size());
    const int ret = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(ret);
    benchmark::DoNotOptimize(body.data());
}

void BM_BareInflate(benchmark::State &state, Sample &(*sample)())
{
    const QByteArray &movie = sample().movie;
    for (auto _ : state)
        bareInflate(movie);
    state.SetBytesProcessed(state.iterations() * SwfReader().inspect(movie).fileLength());
}

void BM_SwfInspect(benchmark::State &state, Sample &(*sample)())
{
    const QByteArray &movie = sample().movie;
    SwfReader reader;
    if (!reader.inspect(movie).isValid()) {
        state.SkipWithError("fixture movie is not valid");
        return;
    }
    for (auto _ : state) {
        const SwfInfo info = reader.inspect(movie);
        benchmark::DoNotOptimize(info.frameCount());
    }
    state.SetBytesProcessed(state.iterations() * reader.inspect(movie).fileLength());
}

QString movieFile(const Sample &sample)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(sample.name) + QStringLiteral(".swf"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(sample.movie);
    }
    return path;
}

void BM_BareReadAndInflateFile(benchmark::State &state, Sample &(*sample)())
{
    const QString path = movieFile(sample());
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the fixture file");
            return;
        }
        bareInflate(file.readAll());
    }
}

void BM_SwfInspectFile(benchmark::State &state, Sample &(*sample)())
{
    const QString path = movieFile(sample());
    SwfReader reader;
    for (auto _ : state) {
        const SwfInfo info = reader.inspectFile(path);
        benchmark::DoNotOptimize(info.frameCount());
    }
}

BENCHMARK_CAPTURE(BM_BareInflate, small, small);
BENCHMARK_CAPTURE(BM_SwfInspect, small, small);
BENCHMARK_CAPTURE(BM_BareInflate, large, large);
BENCHMARK_CAPTURE(BM_SwfInspect, large, large);
BENCHMARK_CAPTURE(BM_BareReadAndInflateFile, small, small);
BENCHMARK_CAPTURE(BM_SwfInspectFile, small, small);
BENCHMARK_CAPTURE(BM_BareReadAndInflateFile, large, large);
BENCHMARK_CAPTURE(BM_SwfInspectFile, large, large);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("fixture bodies: small %d bytes, large %d bytes (CWS)\n",
                int(SwfReader().inspect(small().movie).fileLength()), int(SwfReader().inspect(large().movie).fileLength()));
    // Times come per iteration in each benchmark's own unit (all nanoseconds here).
    velorix::bench::RatioReporter reporter({
        {"BM_SwfInspect/small", "BM_BareInflate/small", 1.3, true},
        {"BM_SwfInspect/large", "BM_BareInflate/large", 1.3, true},
        {"BM_SwfInspectFile/small", "BM_BareReadAndInflateFile/small", 1.3, true},
        {"BM_SwfInspectFile/large", "BM_BareReadAndInflateFile/large", 1.3, true},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
