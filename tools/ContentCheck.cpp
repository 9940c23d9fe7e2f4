#include "ContentCheck.h"

#include <CanRenderVideo.h>
#include <JpegDecoder.h>
#include <MediaCopies.h>
#include <StoreConfig.h>
#include <SwfReader.h>
#include <uChecker.h>
#include <uCrypto.h>
#include <uDecryptor.h>
#include <uJpegViewer.h>
#include <uMediaTypes.h>
#include <uMesh.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velorix {

namespace {

const QString kShell = QStringLiteral("start.swf");
const QString kDatabase = QStringLiteral("database/velorix_db.adb");

QString kindOf(const QString &realExtension)
{
    static const struct { const char *extension; const char *kind; } kinds[] = {
        {"swf", "flash"}, {"jpg", "picture"}, {"avi", "video"}, {"gms", "model"}, {"doc", "document"},
    };
    for (const auto &entry : kinds)
        if (realExtension == QLatin1String(entry.extension))
            return QString::fromLatin1(entry.kind);
    return QStringLiteral("unknown");
}

// The extension as the host reads it to decide how to open a file: all
// after the first dot, case kept.
QString storedExtensionOf(const QString &fileName)
{
    return fileName.contains(QLatin1Char('.')) ? ExtractCodeExtension(fileName) : QString();
}

bool readWhole(const QString &path, QByteArray *content, QString *error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        *error = QFileInfo::exists(path) ? QStringLiteral("not a regular file") : QStringLiteral("missing");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > TDecryptor::DefaultStreamLimit) {
        *error = QStringLiteral("larger than the host reads (%1 bytes)").arg(TDecryptor::DefaultStreamLimit);
        return false;
    }
    *content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Decides as the content decoder does whether the file is stored plain or
// scrambled, and leaves the usable content in `content`.
bool unscramble(FileReport &report, QByteArray &content)
{
    if (TDecryptor::IsValid(content, report.realExtension)) {
        report.storage = QStringLiteral("plain");
        return true;
    }
    QByteArray deciphered = content;
    TDecryptor::Decipher(deciphered, QByteArray());
    if (TDecryptor::IsValid(deciphered, report.realExtension)) {
        report.storage = QStringLiteral("scrambled");
        content = std::move(deciphered);
        return true;
    }
    return false;
}

void fail(FileReport &report, const QString &reason)
{
    report.ok = false;
    report.reason = reason;
}

const TMediaObjects &catalogue()
{
    static const TMediaObjects objects;
    return objects;
}

bool hasSwfSignature(const QByteArray &content)
{
    return content.startsWith("FWS") || content.startsWith("CWS") || content.startsWith("ZWS");
}

void checkFlash(FileReport &report, QByteArray content, bool plainOnly)
{
    // The content decoder's test (a sound movie with frames), inspected once
    // for the plain form and once more only when that fails.
    const SwfReader reader;
    SwfInfo info = reader.inspect(content);
    const auto playable = [](const SwfInfo &movie) { return movie.playableFrames() > 0; };
    if (!playable(info) && !plainOnly) {
        QByteArray deciphered = content;
        TDecryptor::Decipher(deciphered, QByteArray());
        const SwfInfo decipheredInfo = reader.inspect(deciphered);
        if (playable(decipheredInfo)) {
            report.storage = QStringLiteral("scrambled");
            info = decipheredInfo;
        } else {
            // The reason of whichever form carries a movie's signature tells
            // the author what is wrong with it.
            const bool looksScrambled = !hasSwfSignature(content) && hasSwfSignature(deciphered);
            const SwfInfo &found = looksScrambled ? decipheredInfo : info;
            fail(report, (looksScrambled ? QStringLiteral("damaged scrambled Flash movie: ")
                                         : QStringLiteral("no Flash movie, plain or scrambled: "))
                             + (found.isValid() ? QStringLiteral("no frames") : found.errorString()));
            return;
        }
    } else if (!playable(info)) {
        fail(report, QStringLiteral("no Flash movie: ")
                         + (info.isValid() ? QStringLiteral("no frames") : info.errorString()));
        return;
    } else {
        report.storage = QStringLiteral("plain");
    }
    const QSize stage(info.frameRect().width() / 20, info.frameRect().height() / 20);
    const QString machine = info.isActionScript3() ? QStringLiteral("AVM2") : QStringLiteral("AVM1");
    report.facts.insert(QStringLiteral("version"), info.version());
    report.facts.insert(QStringLiteral("frames"), info.frameCount());
    report.facts.insert(QStringLiteral("avm"), machine);
    report.facts.insert(QStringLiteral("width"), stage.width());
    report.facts.insert(QStringLiteral("height"), stage.height());
    report.details = QStringLiteral("Flash %1, %2 frames, %3, %4x%5")
                         .arg(info.version())
                         .arg(info.frameCount())
                         .arg(machine)
                         .arg(stage.width())
                         .arg(stage.height());
    report.ok = true;
}

void checkPicture(FileReport &report, QByteArray content)
{
    if (!unscramble(report, content) || content.isEmpty()) {
        QString why;
        JpegDecoder::readHeader(content, &why);
        fail(report, QStringLiteral("no JPEG picture, plain or scrambled: ")
                         + (content.isEmpty() ? QStringLiteral("empty file") : why));
        return;
    }
    QString why;
    const std::optional<JpegHeader> header = JpegDecoder::readHeader(content, &why);
    if (!header) {
        fail(report, QStringLiteral("no JPEG picture: ") + why);
        return;
    }
    // The viewer offers a zoom level only when its picture fits the memory
    // limit; the largest such level is decoded, which proves the smaller ones.
    const qint64 limit = TJpegViewer::DefaultMemoryLimit;
    const int denominators[] = {8, 4, 2, 1};
    int largest = -1;
    for (int i = 0; i < 4; ++i) {
        const QSize size = header->scaled[i];
        if (qint64(size.width()) * size.height() * 4 <= limit)
            largest = i;
    }
    report.facts.insert(QStringLiteral("width"), header->fullSize.width());
    report.facts.insert(QStringLiteral("height"), header->fullSize.height());
    report.facts.insert(QStringLiteral("colourSpace"), header->colourSpace);
    report.facts.insert(QStringLiteral("progressive"), header->progressive);
    report.details = QStringLiteral("%1x%2, %3%4")
                         .arg(header->fullSize.width())
                         .arg(header->fullSize.height())
                         .arg(header->colourSpace,
                              header->progressive ? QStringLiteral(", progressive") : QString());
    if (largest < 0) {
        fail(report, QStringLiteral("even 1/8 of the picture exceeds the memory limit"));
        return;
    }
    report.facts.insert(QStringLiteral("largestScale"), QStringLiteral("1/%1").arg(denominators[largest]));
    const JpegDecoder::Result decoded =
        JpegDecoder::decode(content, denominators[largest], JpegDecoder::Quality::Fast, limit);
    if (decoded.image.isNull() || decoded.damaged) {
        fail(report, QStringLiteral("picture data damaged at 1/%1: %2").arg(denominators[largest]).arg(decoded.error));
        return;
    }
    report.details += QStringLiteral(", decodes up to 1/%1").arg(denominators[largest]);
    report.ok = true;
}

void checkModel(FileReport &report, const QString &path)
{
    TGLMultyMesh model;
    if (!model.LoadFromFile(path)) {
        fail(report, QStringLiteral("no 3D model: ") + model.errorString());
        return;
    }
    qint64 vertices = 0;
    qint64 triangles = 0;
    for (const auto &mesh : model.Meshes) {
        vertices += mesh->VertexCount;
        triangles += mesh->FaceCount;
    }
    report.storage = QStringLiteral("plain");
    report.facts.insert(QStringLiteral("objects"), int(model.Meshes.size()));
    report.facts.insert(QStringLiteral("vertices"), vertices);
    report.facts.insert(QStringLiteral("triangles"), triangles);
    report.details = QStringLiteral("%1 objects, %2 vertices, %3 triangles")
                         .arg(model.Meshes.size())
                         .arg(vertices)
                         .arg(triangles);
    report.ok = true;
}

void checkVideo(FileReport &report, const QString &path, int timeoutMs)
{
    const VideoProbe probe = ProbeVideo(path, timeoutMs);
    if (!probe.playable) {
        fail(report, QStringLiteral("does not play: ") + probe.error);
        return;
    }
    report.storage = QStringLiteral("plain");
    report.facts.insert(QStringLiteral("videoStreams"), probe.videoStreams);
    report.facts.insert(QStringLiteral("audioStreams"), probe.audioStreams);
    report.facts.insert(QStringLiteral("width"), probe.pictureSize.width());
    report.facts.insert(QStringLiteral("height"), probe.pictureSize.height());
    report.facts.insert(QStringLiteral("durationMs"), probe.durationMs);
    report.details = QStringLiteral("%1 video and %2 sound streams, %3x%4, %5 s")
                         .arg(probe.videoStreams)
                         .arg(probe.audioStreams)
                         .arg(probe.pictureSize.width())
                         .arg(probe.pictureSize.height())
                         .arg(double(probe.durationMs) / 1000.0, 0, 'f', 1);
    report.ok = true;
}

void checkDatabase(FileReport &report, const QString &path)
{
    QString reason;
    try {
        if (!TChecker().CheckDatabase(StoreConfig::forTool(path),
                                      {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
            fail(report, reason);
            return;
        }
    } catch (const std::exception &error) {
        fail(report, QString::fromLocal8Bit(error.what()));
        return;
    }
    report.details = QStringLiteral("user database");
    report.ok = true;
}

// The viewers of savable types save a companion beside the file: a movie's
// document, a picture's plain copy.
void checkCompanion(FileReport &report, const QString &appDir)
{
    if (!report.ok || report.mediaType.isEmpty() || !catalogue().IsSavable(report.mediaType))
        return;
    QString companionExtension;
    if (report.kind == QLatin1String("flash"))
        companionExtension = QStringLiteral("doc");
    else if (report.kind == QLatin1String("picture"))
        companionExtension = QStringLiteral("jpg");
    else
        return;
    const QFileInfo file(QDir(appDir).filePath(report.path));
    const QString companion = CompanionFile(file.absolutePath(), file.fileName(), companionExtension);
    const bool present = !companion.isEmpty() && QFileInfo(companion).isFile();
    report.facts.insert(QStringLiteral("companion"), QFileInfo(companion).fileName());
    report.facts.insert(QStringLiteral("companionPresent"), present);
    if (!present)
        fail(report, QStringLiteral("companion %1 missing").arg(QFileInfo(companion).fileName()));
}

} // namespace

QString FileReport::line() const
{
    QString text = path + QStringLiteral(": ");
    text += ok ? QStringLiteral("ok") : QStringLiteral("FAILED");
    if (!mediaType.isEmpty())
        text += QStringLiteral(" [") + mediaType + QLatin1Char(']');
    text += QLatin1Char(' ') + kind;
    if (!storedExtension.isEmpty()) {
        text += QStringLiteral(" .") + storedExtension;
        if (realExtension != storedExtension)
            text += QStringLiteral(" (.") + realExtension + QLatin1Char(')');
    }
    if (!storage.isEmpty())
        text += QLatin1Char(' ') + storage;
    if (!details.isEmpty())
        text += QStringLiteral(", ") + details;
    if (!ok)
        text += QStringLiteral(": ") + reason;
    return text;
}

QJsonObject FileReport::toJson() const
{
    QJsonObject object = facts;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("mediaType"), mediaType);
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("storedExtension"), storedExtension);
    object.insert(QStringLiteral("realExtension"), realExtension);
    object.insert(QStringLiteral("storage"), storage);
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("reason"), reason);
    return object;
}

QStringList installationFiles(const QString &appDir)
{
    QStringList files{kShell, kDatabase};
    const QDir root(appDir);
    for (const QString &type : TMediaObjects::Types()) {
        const QString folder = QStringLiteral("data/") + type;
        const QDir dir(root.filePath(folder));
        const QStringList names =
            dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            files << folder + QLatin1Char('/') + name;
    }
    return files;
}

FileReport checkFile(const QString &appDir, const QString &relativePath, int videoTimeoutMs)
{
    FileReport report;
    report.path = relativePath;
    const QString path = QDir(appDir).filePath(relativePath);
    if (relativePath == kDatabase) {
        report.kind = QStringLiteral("database");
        checkDatabase(report, path);
        return report;
    }
    if (relativePath.startsWith(QLatin1String("data/")))
        report.mediaType = relativePath.section(QLatin1Char('/'), 1, 1);
    report.storedExtension = storedExtensionOf(relativePath.section(QLatin1Char('/'), -1));
    report.realExtension = DecodeExtension(report.storedExtension);
    report.kind = kindOf(report.realExtension);
    try {
        if (report.kind == QLatin1String("unknown")) {
            fail(report, QStringLiteral("no course file: the host opens no file with this extension"));
            return report;
        }
        if (report.kind == QLatin1String("video")) {
            checkVideo(report, path, videoTimeoutMs);
        } else if (report.kind == QLatin1String("model")) {
            checkModel(report, path);
        } else {
            QByteArray content;
            QString error;
            if (!readWhole(path, &content, &error)) {
                fail(report, error);
                return report;
            }
            if (report.kind == QLatin1String("flash"))
                checkFlash(report, std::move(content), relativePath == kShell);
            else if (report.kind == QLatin1String("picture"))
                checkPicture(report, std::move(content));
            else {
                // Documents are copied out as they are stored; readable is enough.
                report.storage = QStringLiteral("plain");
                report.facts.insert(QStringLiteral("bytes"), qint64(content.size()));
                report.details = QStringLiteral("%1 bytes").arg(content.size());
                report.ok = true;
            }
        }
        checkCompanion(report, appDir);
    } catch (const std::exception &error) {
        fail(report, QStringLiteral("reader failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        fail(report, QStringLiteral("reader failed"));
    }
    return report;
}

std::vector<FileReport> checkInstallation(const QString &appDir, const ContentCheckOptions &options)
{
    const QStringList files = installationFiles(appDir);
    const int total = int(files.size());
    std::vector<FileReport> reports(files.size());
    std::vector<int> parallel;
    std::vector<int> onThisThread;
    for (int i = 0; i < total; ++i) {
        const QString real = DecodeExtension(storedExtensionOf(files.at(i).section(QLatin1Char('/'), -1)));
        (kindOf(real) == QLatin1String("video") ? onThisThread : parallel).push_back(i);
    }

    std::atomic<int> next{0};
    int done = 0;
    std::mutex mutex;
    std::condition_variable advanced;
    int threads = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, std::max(1, int(parallel.size())));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int n = next++; n < int(parallel.size()); n = next++) {
                reports[parallel[n]] = checkFile(appDir, files.at(parallel[n]), options.videoTimeoutMs);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++done;
                }
                advanced.notify_one();
            }
        });
    }
    if (options.progress) {
        // Redrawn at most every 50 ms: a terminal is slower than the readers.
        std::unique_lock<std::mutex> lock(mutex);
        int shown = -1;
        while (done < int(parallel.size())) {
            if (done != shown) {
                shown = done;
                lock.unlock();
                options.progress(shown, total);
                lock.lock();
            }
            advanced.wait_for(lock, std::chrono::milliseconds(50),
                              [&] { return done == int(parallel.size()); });
        }
    }
    for (std::thread &worker : workers)
        worker.join();
    int finished = int(parallel.size());
    if (options.progress)
        options.progress(finished, total);
    for (int index : onThisThread) {
        reports[index] = checkFile(appDir, files.at(index), options.videoTimeoutMs);
        if (options.progress)
            options.progress(++finished, total);
    }
    return reports;
}

QString disguisedExtension(const QString &realExtension)
{
    // The inverse of the course's own table, found through it.
    static const char *const codes[] = {"dfg", "vcx", "rte", "uyt"};
    for (const char *code : codes)
        if (DecodeExtension(QString::fromLatin1(code)) == realExtension)
            return QString::fromLatin1(code);
    return realExtension;
}

} // namespace velorix
