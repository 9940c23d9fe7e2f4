/*
 * Checks a course installation file by file and says for each whether the host can use it.
 * installationFiles lists the shell, the database and every file of each media folder; describe
 * derives a report's kind, media type and extensions from the path alone; inspect then reads the
 * file, hands it to the checker for its kind, which fills storage, facts and notes and sets ok or
 * fails with a reason, and ends with the companion check. checkInstallation describes every file
 * first, inspects the non-video files on a thread pool that pulls from a shared atomic index, then
 * the video files on the calling thread, and returns the reports in listing order.
 */
#include "ContentCheck.h"

#include <CanRenderVideo.h>
#include <FolderHandle.h>
#include <JpegDecoder.h>
#include <MediaCopies.h>
#include <MediaNaming.h>
#include <Path.h>
#include <StoreConfig.h>
#include <SwfReader.h>
#include <uChecker.h>
#include <uDecryptor.h>
#include <uJpegViewer.h>
#include <uMediaTypes.h>
#include <uMesh.h>

#include <Settings.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace velorix {

namespace {

const QString kShell = QStringLiteral("start.swf");
const QString kDatabase = QStringLiteral("database/velorix_db.adb");

bool readWhole(const QString &path, qint64 limit, QByteArray *content, QString *error)
{
    // A pipe or device left in a content folder is refused, not waited on.
    std::optional<QByteArray> bytes = readRegularFile(path, limit, error);
    // On failure `content` is left as it was and `error` carries readRegularFile's reason, which
    // inspect copies into the report.
    if (!bytes)
        return false;
    *content = std::move(*bytes);
    return true;
}

// Decides as the content decoder does whether the file is stored plain or
// scrambled, and leaves the usable content in `content`.
bool unscramble(FileReport &report, QByteArray &content)
{
    // Only Plain and Scrambled count as usable; Neither falls through to false with report.storage
    // left as it was.
    switch (TDecryptor::Classify(content, report.realExtension)) {
    case TDecryptor::Storage::Plain:
        report.storage = QStringLiteral("plain");
        return true;
    case TDecryptor::Storage::Scrambled:
        report.storage = QStringLiteral("scrambled");
        return true;
    case TDecryptor::Storage::Neither:
        break;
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
    // A function-local static, built once on first use; C++ makes that first initialisation
    // thread-safe, which matters because checkCompanion runs on the pool threads.
    static const TMediaObjects objects;
    return objects;
}

bool hasSwfSignature(const QByteArray &content)
{
    // The three SWF signatures: uncompressed, zlib-compressed and LZMA-compressed.
    return content.startsWith("FWS") || content.startsWith("CWS") || content.startsWith("ZWS");
}

void checkFlash(FileReport &report, QByteArray content, bool plainOnly)
{
    // The content decoder's test (a sound movie with frames), each form
    // inspected once, its findings kept.
    const SwfReader reader;
    SwfInfo info;
    SwfInfo decipheredInfo;
    int inspected = 0;
    const auto playable = [&](const QByteArray &bytes) {
        // The first inspection is stored in info and any later one in decipheredInfo; the code
        // below reads info as the plain form's findings and decipheredInfo as the deciphered
        // form's.
        SwfInfo &found = inspected++ == 0 ? info : decipheredInfo;
        found = reader.inspect(bytes);
        return found.playableFrames() > 0;
    };
    // The course shell is tried in its plain form only, so a shell stored scrambled ends as
    // Neither with the plain form's reason.
    const TDecryptor::Storage storage = plainOnly
        ? (playable(content) ? TDecryptor::Storage::Plain : TDecryptor::Storage::Neither)
        : TDecryptor::Classify(content, playable);
    if (storage == TDecryptor::Storage::Neither && !plainOnly) {
        // The reason of whichever form carries a movie's signature tells
        // the author what is wrong with it.
        QByteArray scrambledForm = content;
        TDecryptor::Decipher(scrambledForm, QByteArray());
        // The bytes are deciphered again only to look at their signature: looksScrambled holds
        // when the stored bytes lack a movie signature but the deciphered ones carry one, as with
        // a scrambled movie whose frames are damaged.
        const bool looksScrambled = !hasSwfSignature(content) && hasSwfSignature(scrambledForm);
        const SwfInfo &found = looksScrambled ? decipheredInfo : info;
        fail(report, (looksScrambled ? QStringLiteral("damaged scrambled Flash movie: ")
                                     : QStringLiteral("no Flash movie, plain or scrambled: "))
                         + (found.isValid() ? QStringLiteral("no frames") : found.errorString()));
        return;
    }
    if (storage == TDecryptor::Storage::Neither) {
        fail(report, QStringLiteral("no Flash movie: ")
                         + (info.isValid() ? QStringLiteral("no frames") : info.errorString()));
        return;
    }
    if (storage == TDecryptor::Storage::Scrambled)
        info = decipheredInfo;
    report.storage = storage == TDecryptor::Storage::Plain ? QStringLiteral("plain") : QStringLiteral("scrambled");
    // The frame rectangle is in twips, 20 to a pixel, and the integer division truncates: 11000 ×
    // 8000 twips gives a 550 × 400 stage.
    const QSize stage(info.frameRect().width() / 20, info.frameRect().height() / 20);
    const QString machine = info.isActionScript3() ? QStringLiteral("AVM2") : QStringLiteral("AVM1");
    report.facts.insert(QLatin1String("version"), info.version());
    report.facts.insert(QLatin1String("frames"), info.frameCount());
    report.facts.insert(QLatin1String("avm"), machine);
    report.facts.insert(QLatin1String("width"), stage.width());
    report.facts.insert(QLatin1String("height"), stage.height());
    // A player shows the first frames of a copy cut short; whoever checks
    // the course must still learn that the copy is incomplete.
    if (!info.hasEndTag()) {
        // Either failure still keeps the facts already inserted, so the report shows version and
        // frame count of the truncated copy.
        fail(report, info.endsInsideATag() ? QStringLiteral("movie cut short: its tags end inside a tag")
                                           : QStringLiteral("movie cut short: its tags end without an End tag"));
        return;
    }
    // The 8 bytes are the header before the body: signature, version and the declared length. A
    // mismatch is only noted; with a body of 1000 bytes and a declared 1200 the note reads
    // "declares 1200 bytes, the movie holds 1008".
    const qint64 holds = info.bodyLength() + 8;
    if (qint64(info.fileLength()) != holds)
        report.notes << QStringLiteral("the header declares %1 bytes, the movie holds %2; it plays as it is")
                            .arg(info.fileLength())
                            .arg(holds);
    report.ok = true;
}

void checkPicture(FileReport &report, QByteArray content, qint64 limit)
{
    // When the content is neither plain nor scrambled the header reader runs only to get a reason
    // text; an empty file is named as such instead.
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
    // The largest level the viewer offers is decoded, which proves the smaller ones.
    const int largest = TJpegViewer::LargestLevel(*header, limit);
    report.facts.insert(QLatin1String("width"), header->fullSize.width());
    report.facts.insert(QLatin1String("height"), header->fullSize.height());
    report.facts.insert(QLatin1String("colourSpace"), header->colourSpace);
    report.facts.insert(QLatin1String("progressive"), header->progressive);
    // The size facts are inserted before this failure, so a picture too large for the limit still
    // reports its dimensions.
    if (largest < 1) {
        fail(report, QStringLiteral("even 1/8 of the picture exceeds the memory limit"));
        return;
    }
    const int denominator = TJpegViewer::DenominatorAt(largest);
    // Decoding at the largest permitted scale, fast quality, within the byte limit; either a null
    // image or the damaged flag fails the picture.
    const JpegDecoder::Result decoded = JpegDecoder::decode(content, denominator, JpegDecoder::Quality::Fast, limit);
    if (decoded.image.isNull() || decoded.damaged) {
        fail(report, QStringLiteral("picture data damaged at 1/%1: %2").arg(denominator).arg(decoded.error));
        return;
    }
    report.facts.insert(QLatin1String("largestScale"), QStringLiteral("1/%1").arg(denominator));
    report.ok = true;
}

void checkModel(FileReport &report, const QString &path, qint64 limit)
{
    TGLMultyMesh model;
    if (!model.LoadFromFile(path, limit)) {
        fail(report, QStringLiteral("no 3D model: ") + model.errorString());
        return;
    }
    // Counts are summed across every mesh in qint64; models are always reported as stored plain.
    qint64 vertices = 0;
    qint64 triangles = 0;
    for (const auto &mesh : model.Meshes) {
        vertices += mesh->VertexCount;
        triangles += mesh->FaceCount;
    }
    report.storage = QStringLiteral("plain");
    report.facts.insert(QLatin1String("objects"), int(model.Meshes.size()));
    report.facts.insert(QLatin1String("vertices"), vertices);
    report.facts.insert(QLatin1String("triangles"), triangles);
    report.ok = true;
}

void checkVideo(FileReport &report, const QString &path, int timeoutMs)
{
    // The probe is bounded by the configured render-test time and reports the streams, size and
    // duration it found.
    const VideoProbe probe = ProbeVideo(path, timeoutMs);
    if (!probe.playable) {
        fail(report, QStringLiteral("does not play: ") + probe.error);
        return;
    }
    report.storage = QStringLiteral("plain");
    report.facts.insert(QLatin1String("videoStreams"), probe.videoStreams);
    report.facts.insert(QLatin1String("audioStreams"), probe.audioStreams);
    report.facts.insert(QLatin1String("width"), probe.pictureSize.width());
    report.facts.insert(QLatin1String("height"), probe.pictureSize.height());
    report.facts.insert(QLatin1String("durationMs"), probe.durationMs);
    report.ok = true;
}

void checkDatabase(FileReport &report, const QString &path)
{
    QString reason;
    try {
        // The database passes only when CheckDatabase returns true without throwing; an exception
        // becomes the failure reason.
        if (!TChecker().CheckDatabase(StoreConfig::forTool(path),
                                      {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
            fail(report, reason);
            return;
        }
    } catch (const std::exception &error) {
        fail(report, QString::fromLocal8Bit(error.what()));
        return;
    }
    report.ok = true;
}

// The viewers of savable types save a companion beside the file: a movie's
// document, a picture's plain copy.
void checkCompanion(FileReport &report, const QString &appDir)
{
    // Returns without change for a failed report, a file outside a known media folder, or a type
    // the catalogue does not mark savable; only movies and pictures have a companion extension.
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
    // chopped(3) drops the stored three-letter extension: "lesson.swf" with "doc" becomes
    // "lesson.doc", and a companion found as "LESSON.DOC" earns the case note.
    const QString asWritten = file.fileName().chopped(3) + companionExtension;
    if (present && QFileInfo(companion).fileName() != asWritten)
        report.notes << QStringLiteral("companion %1 matches %2 only ignoring case")
                            .arg(QFileInfo(companion).fileName(), asWritten);
    report.facts.insert(QLatin1String("companion"), QFileInfo(companion).fileName());
    report.facts.insert(QLatin1String("companionPresent"), present);
    // When CompanionFile finds nothing the companion fact is an empty name and the report fails as
    // missing.
    if (!present)
        fail(report, QStringLiteral("companion %1 missing").arg(QFileInfo(companion).fileName()));
}

} // namespace

QStringList installationFiles(const QString &appDir)
{
    // The course shell and the content folders are found as the host finds
    // them, by exact name first, else ignoring letter case.
    const QString rootPath = path::withTrailingSeparator(path::localPath(appDir));
    const auto onDisc = [&rootPath](const QString &name) {
        // coursePath returns the path as found under the root; cutting the root's length off
        // leaves the relative path in the disc's own spelling.
        return path::coursePath(rootPath, name).mid(rootPath.size());
    };
    // The database path is listed as written, without a case-insensitive lookup.
    QStringList files{onDisc(kShell), kDatabase};
    const QDir root(appDir);
    for (const QString &type : TMediaObjects::Types()) {
        const QString folder = onDisc(QStringLiteral("data/") + type);
        // Sorted by code unit, not through QDir's sorting, which looks up
        // every entry's details again.
        QStringList names;
        // Hidden and system files are listed too, so they get a report; a folder that does not
        // exist yields no entries.
        QDirIterator entries(root.filePath(folder),
                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            entries.next();
            names << entries.fileName();
        }
        // QString's operator< compares UTF-16 code units, so "B.swf" sorts before "a.swf".
        std::sort(names.begin(), names.end());
        for (const QString &name : std::as_const(names))
            files << folder + QLatin1Char('/') + name;
    }
    return files;
}

namespace {

bool isShell(const QString &relativePath)
{
    return path::sameNameIgnoringCase(relativePath, kShell);
}

// What the file's place and name tell, before it is read.
FileReport describe(const QString &relativePath)
{
    FileReport report;
    report.path = relativePath;
    if (relativePath == kDatabase) {
        report.kind = QStringLiteral("database");
        return report;
    }
    // lastIndexOf returns -1 for a bare name such as "start.swf", giving 0, so only the shell and
    // top-level files skip the folder branch.
    const qsizetype nameStart = relativePath.lastIndexOf(QLatin1Char('/')) + 1;
    if (isShell(relativePath)) {
        if (relativePath != kShell)
            report.notes << QStringLiteral("%1 matches %2 only ignoring case").arg(relativePath, kShell);
    } else if (nameStart > 0) {
        const QString folder = relativePath.left(nameStart - 1);
        // Drops the "data/" prefix: "data/extra" gives "extra", used as the media type only when
        // no catalogue type matches.
        const QString type = folder.mid(5);
        // The host finds a folder spelt in other case; the catalogue's
        // spelling names the type.
        for (const QString &known : TMediaObjects::Types()) {
            if (!path::sameNameIgnoringCase(folder, QStringLiteral("data/") + known))
                continue;
            report.mediaType = known;
            if (folder != QStringLiteral("data/") + known)
                report.notes << QStringLiteral("folder %1 matches data/%2 only ignoring case").arg(folder, known);
        }
        if (report.mediaType.isEmpty() && folder.startsWith(QLatin1String("data/")))
            report.mediaType = type;
    }
    report.storedExtension = storedExtension(relativePath.mid(nameStart));
    report.realExtension = DecodeExtension(report.storedExtension);
    report.kind = kindName(kindOf(report.realExtension));
    // The host opens a name the course writes in other case than the disc
    // by either spelling's extension; the course shell is a movie by name.
    const QString folded = DecodeExtension(report.storedExtension.toLower());
    if (report.kind == QLatin1String("unknown") && kindOf(folded) != MediaKind::Unknown) {
        report.realExtension = folded;
        report.kind = kindName(kindOf(folded));
        if (!isShell(relativePath))
            report.notes << QStringLiteral("extension .%1 is taken for .%2 where the course writes it so")
                                .arg(report.storedExtension, report.storedExtension.toLower());
    }
    return report;
}

// Reads the file that `report` describes and completes the report.
void inspect(FileReport &report, const QString &appDir, const ContentLimits &limits)
{
    const QString path = appDir + QLatin1Char('/') + report.path;
    // The database check stays outside the try because checkDatabase catches std::exception
    // itself.
    if (report.kind == QLatin1String("database")) {
        checkDatabase(report, path);
        return;
    }
    try {
        if (report.kind == QLatin1String("unknown")) {
            fail(report, QStringLiteral("no course file: the host opens no file with this extension"));
            return;
        }
        // Video and model checkers open the file by path themselves; every other kind is read
        // whole under the stream limit first.
        if (report.kind == QLatin1String("video")) {
            checkVideo(report, path, limits.videoRenderTestMs);
        } else if (report.kind == QLatin1String("model")) {
            checkModel(report, path, limits.modelBytes);
        } else {
            QByteArray content;
            QString error;
            if (!readWhole(path, limits.streamBytes, &content, &error)) {
                fail(report, error);
                return;
            }
            if (report.kind == QLatin1String("flash"))
                checkFlash(report, std::move(content), isShell(report.path));
            else if (report.kind == QLatin1String("picture"))
                checkPicture(report, std::move(content), limits.pictureBytes);
            else {
                // Documents are copied out as they are stored; readable is enough.
                report.storage = QStringLiteral("plain");
                report.facts.insert(QLatin1String("bytes"), qint64(content.size()));
                report.ok = true;
            }
        }
        // checkCompanion returns at once for a failed report, so only files that passed their own
        // check are asked for a companion.
        checkCompanion(report, appDir);
    } catch (const std::exception &error) {
        // Any exception from a reader fails only this file, so one bad file cannot stop the run
        // over the installation.
        fail(report, QStringLiteral("reader failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        fail(report, QStringLiteral("reader failed"));
    }
}

} // namespace

ContentLimits::ContentLimits()
    : streamBytes(TDecryptor::DefaultStreamLimit)
    , pictureBytes(TJpegViewer::DefaultMemoryLimit)
    , modelBytes(TGLMultyMesh::DefaultByteLimit)
    , videoRenderTestMs(DefaultVideoRenderTestMs)
{
}

// Each limit comes from the owning component's own reading of the settings, so the check uses the
// bounds the host would apply.
ContentLimits::ContentLimits(const Settings &settings)
    : streamBytes(TDecryptor::StreamLimit(settings))
    , pictureBytes(TJpegViewer::MemoryLimit(settings))
    , modelBytes(TGLMultyMesh::ByteLimit(settings))
    , videoRenderTestMs(VideoRenderTestBound(settings))
{
}

FileReport checkFile(const QString &appDir, const QString &relativePath, const ContentLimits &limits)
{
    // The single-file path: the same describe and inspect that checkInstallation uses, on the
    // calling thread.
    FileReport report = describe(relativePath);
    inspect(report, appDir, limits);
    return report;
}

std::vector<FileReport> checkInstallation(const QString &appDir, const ContentCheckOptions &options)
{
    const QStringList files = installationFiles(appDir);
    const int total = int(files.size());
    std::vector<FileReport> reports;
    // The reserve keeps push_back from reallocating, so the pointers taken into reports below stay
    // valid.
    reports.reserve(files.size());
    std::vector<FileReport *> parallel;
    std::vector<FileReport *> onThisThread;
    for (int i = 0; i < total; ++i) {
        reports.push_back(describe(files.at(i)));
        (reports.back().kind == QLatin1String("video") ? onThisThread : parallel).push_back(&reports.back());
    }
    // Redrawn at most every 50 ms: a terminal is slower than the readers.
    QElapsedTimer sinceShown;
    sinceShown.start();
    // Starting at -1 lets the first count through; after that a call is dropped when the count is
    // unchanged or under 50 ms have passed.
    int shown = -1;
    const auto showProgress = [&](int done) {
        if (options.progress && done != shown && sinceShown.elapsed() >= 50) {
            shown = done;
            options.progress(shown, total);
            sinceShown.restart();
        }
    };
    const int count = int(parallel.size());
    const int threads =
        std::clamp(options.threads > 0 ? options.threads : QThread::idealThreadCount(), 1, std::max(1, count));
    if (threads == 1) {
        for (int done = 0; done < count;) {
            inspect(*parallel[done], appDir, options.limits);
            showProgress(++done);
        }
    } else {
        // One task per thread, each taking the next file until none is left:
        // QtConcurrent::map on a pool of two threads split the files evenly
        // but ran no faster than one thread (bench_content). The calling
        // thread only waits, or counts the files done for the progress
        // shown, which is its to call.
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        QSemaphore checked;
        std::atomic<int> next{0};
        const auto work = [&] {
            // Each fetch_add hands out a distinct index, so every report is written by exactly one
            // worker and each worker stops at the first index past the end.
            for (int i; (i = next.fetch_add(1)) < count;) {
                inspect(*parallel[i], appDir, options.limits);
                if (options.progress)
                    checked.release();
            }
        };
        std::vector<QFuture<void>> tasks;
        for (int t = 0; t < threads; ++t)
            tasks.push_back(QtConcurrent::run(&pool, work));
        if (options.progress) {
            for (int done = 0; done < count;) {
                // Takes every release available, at least one, blocking until a worker releases;
                // the releases total count, so the loop ends exactly at count, e.g. 5 available
                // adds 5 to done.
                const int more = std::max(1, checked.available());
                checked.acquire(more);
                showProgress(done += more);
            }
        }
        // Waiting on every task before the reports are read or the pool and semaphore go out of
        // scope.
        for (QFuture<void> &task : tasks)
            task.waitForFinished();
    }
    int finished = int(parallel.size());
    if (options.progress)
        options.progress(finished, total);
    for (FileReport *report : onThisThread) {
        inspect(*report, appDir, options.limits);
        if (options.progress)
            options.progress(++finished, total);
    }
    return reports;
}

} // namespace velorix
