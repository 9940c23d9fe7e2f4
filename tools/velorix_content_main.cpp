// velorix-content: checks an installation's course content and packs media
// files into it the way the host reads them.

#include "ToolStreams.h"

#include "ContentCheck.h"

#include <FolderHandle.h>
#include <IniSettings.h>
#include <MediaNaming.h>
#include <Path.h>
#include <SafeFile.h>
#include <uDecryptor.h>
#include <uMediaTypes.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <unistd.h>

using namespace velorix;

namespace {

using namespace velorix::tool;

// Printed for --help and after every usage error.
const char kHelp[] =
    "Usage: velorix-content check [--json] [--jobs N] [--settings FILE] [INSTALL-DIR]\n"
    "       velorix-content pack SOURCE INSTALL-DIR --type TYPE [--scramble] [--force]\n"
    "       velorix-content unpack SOURCE TARGET-DIR [--force]\n"
    "       velorix-content --help\n"
    "\n"
    "Checks the course content of a Velorix installation and prepares media\n"
    "files for it.\n"
    "\n"
    "check [INSTALL-DIR]\n"
    "  Reads start.swf, the user database (database/velorix_db.adb) and every\n"
    "  file in the content folder data/TYPE/ of every media type, and says for\n"
    "  each whether the host can open it: one line a file, then a summary.\n"
    "  Flash movies (.swf, .dfg) are read by the native reader, pictures (.jpg,\n"
    "  .vcx) decoded at the largest zoom level the memory limit allows, videos\n"
    "  (.avi, .rte) put through the render test, 3D models (.gms) read by the\n"
    "  mesh reader. Movies and pictures of types whose viewers save a companion\n"
    "  need it beside them (.doc for a movie, .jpg for a picture). A movie cut\n"
    "  short fails even where a player shows its first frames. Names are found\n"
    "  as the host finds them, ignoring letter case where no name matches\n"
    "  exactly; such names, and a movie header declaring a wrong length, are\n"
    "  noted. INSTALL-DIR is the current folder when omitted. Nothing is\n"
    "  written. The limits are the host's (MaxMediaStreamBytes, MaxPictureBytes,\n"
    "  MaxModelBytes, VideoRenderTestMs): from the settings file the installed\n"
    "  host reads (beside it where its folder is writable, otherwise\n"
    "  ~/.config/velorix/velorix.ini), the defaults without one.\n"
    "  --json      one JSON document on standard output instead of the lines\n"
    "  --jobs N    check N files at a time (default: one per core)\n"
    "  --settings FILE  take the limits from this settings file instead\n"
    "  A progress bar is drawn on standard error when it is a terminal.\n"
    "\n"
    "pack SOURCE INSTALL-DIR --type TYPE [--scramble] [--force]\n"
    "  Copies the media file SOURCE (.swf, .jpg, .avi, .doc, .gms) into\n"
    "  INSTALL-DIR/data/TYPE/ under the extension the course stores it under\n"
    "  (.swf as .dfg, .jpg as .vcx, .avi as .rte, .doc as .uyt). --scramble\n"
    "  stores a movie or picture scrambled with the content key; the host\n"
    "  deciphers it. The folder is made when missing.\n"
    "\n"
    "unpack SOURCE TARGET-DIR [--force]\n"
    "  Writes the content file SOURCE, deciphered where it is scrambled, to\n"
    "  TARGET-DIR under its real extension.\n"
    "\n"
    "pack and unpack never replace an existing file unless --force is given,\n"
    "and write the new file whole or not at all.\n"
    "\n"
    "Exit status: 0 every file opens (check) or the file was written, 1 some\n"
    "file does not open or nothing was written, 2 wrong usage.\n";

int usage(const QString &why)
{
    // Usage errors print the reason and the full help, and the tool exits with status 2.
    err() << "velorix-content: " << why << "\n\n" << kHelp;
    err().flush();
    return Usage;
}

// Takes `--name VALUE` out of `args`; false when the value is missing.
bool takeOption(QStringList &args, const QString &name, QString *value, bool *present)
{
    // Only the first occurrence is taken: ["--jobs", "4", "dir"] leaves ["dir"] with value "4".
    // When the name is the last argument, *present is already true and false is returned.
    const qsizetype at = args.indexOf(name);
    *present = at >= 0;
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    *value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

bool takeFlag(QStringList &args, const QString &name)
{
    // Removes every copy, so a flag given twice counts once.
    return args.removeAll(name) > 0;
}

// The settings file the installed host reads: the package puts the host in
// lib/velorix/ beside bin/, and the host keeps its settings beside itself,
// or in the user's configuration folder where it may not write.
QString hostSettingsPath()
{
    // With the tool in /usr/bin this resolves to /usr/lib/velorix/velorix.
    const QString host =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/velorix/velorix"));
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velorix");
    return IniSettings::locate(host, userFolder);
}

void drawProgress(int done, int total)
{
    const int width = 40;
    // Example: 3 of 10 done fills 12 of the 40 cells; a total of 0 shows a full bar.
    const int filled = total > 0 ? done * width / total : width;
    err() << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(width - filled, QLatin1Char(' ')) << "] "
          << done << '/' << total;
    // When done, the line is overwritten with spaces (the bar plus room for the counts) and the
    // cursor returned, so the report starts on a clean line.
    if (done == total)
        err() << "\r" << QString(width + 24, QLatin1Char(' ')) << '\r';
    err().flush();
}

int check(QStringList args)
{
    // Flags and options are taken out first, so any argument still starting with '-' is unknown.
    const bool json = takeFlag(args, QStringLiteral("--json"));
    QString jobsText;
    bool hasJobs = false;
    if (!takeOption(args, QStringLiteral("--jobs"), &jobsText, &hasJobs))
        return usage(QStringLiteral("--jobs needs a number"));
    QString settingsPath;
    bool hasSettings = false;
    if (!takeOption(args, QStringLiteral("--settings"), &settingsPath, &hasSettings))
        return usage(QStringLiteral("--settings needs a settings file"));
    ContentCheckOptions options;
    if (hasJobs) {
        bool ok = false;
        options.threads = jobsText.toInt(&ok);
        // Rejects "abc", "0" and negative counts.
        if (!ok || options.threads < 1)
            return usage(QStringLiteral("--jobs needs a positive number"));
    }
    for (const QString &arg : args)
        if (arg.startsWith(QLatin1Char('-')))
            return usage(QStringLiteral("unknown option ") + arg);
    if (args.size() > 1)
        return usage(QStringLiteral("check takes one installation folder"));
    // With no folder given the current folder is checked.
    const QString appDir = args.isEmpty() ? QDir::currentPath() : args.first();
    if (!QFileInfo(appDir).isDir())
        return usage(QStringLiteral("no installation folder at ") + appDir);
    if (hasSettings && !QFileInfo(settingsPath).isFile())
        return usage(QStringLiteral("no settings file at ") + settingsPath);
    IniSettings settings(hasSettings ? settingsPath : hostSettingsPath());
    // An unreadable settings file named with --settings ends the run with status 1; the host's own
    // file only warns, and the defaults apply.
    if (!settings.load()) {
        if (hasSettings) {
            err() << "velorix-content: cannot read the settings file " << settingsPath << ": "
                  << settings.errorString() << Qt::endl;
            return Failure;
        }
        // As the host: a file it cannot read leaves the defaults.
        err() << "velorix-content: settings file not read, the defaults apply: " << settings.errorString()
              << Qt::endl;
    }
    options.limits = ContentLimits(settings);
    // The bar redraws with carriage returns, so it is only drawn when standard error is a terminal
    // and not into a redirected log.
    if (isatty(STDERR_FILENO))
        options.progress = drawProgress;

    const std::vector<FileReport> reports = checkInstallation(appDir, options);
    // The report goes to standard output; the progress bar and warnings go to standard error, so
    // the two never mix.
    out() << (json ? QString::fromUtf8(jsonReport(appDir, reports)) : textReport(reports));
    out().flush();
    // An installation with no files to report counts as all open and exits 0.
    const bool allOpen = std::all_of(reports.begin(), reports.end(), [](const FileReport &report) { return report.ok; });
    return allOpen ? Ok : Failure;
}

// Writes what `source` holds from its start to the file `target` a block at
// a time: the memory it takes does not grow with the file. The new file
// appears whole or not at all.
bool copyInBlocks(QIODevice &source, const QString &sourceName, const QString &target, QString *error)
{
    const QFileInfo info(target);
    const FolderHandle folder = FolderHandle::open(info.path());
    if (!folder.isOpen()) {
        *error = folder.errorString();
        return false;
    }
    SafeFile file(folder, info.fileName(), SharedFilePermissions);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    // One 256 KiB block is reused for every read, so memory stays the same whatever the file size.
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (;;) {
        // read gives -1 on error and 0 at the end of the source.
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0) {
            // Drops the partial file before reporting the read error.
            file.cancel();
            *error = QStringLiteral("cannot read %1: %2").arg(sourceName, source.errorString());
            return false;
        }
        if (got == 0)
            break;
        if (!file.write(block.constData(), got)) {
            *error = file.errorString();
            return false;
        }
    }
    // Only a successful commit makes the new file appear under its name.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

int pack(QStringList args)
{
    // Flags and --type are taken out first, so exactly the two positional arguments must remain.
    const bool scramble = takeFlag(args, QStringLiteral("--scramble"));
    const bool force = takeFlag(args, QStringLiteral("--force"));
    QString type;
    bool hasType = false;
    // Both a missing value and a missing --type lead to the usage error.
    if (!takeOption(args, QStringLiteral("--type"), &type, &hasType) || !hasType)
        return usage(QStringLiteral("pack needs --type TYPE"));
    if (!TMediaObjects::Types().contains(type))
        return usage(QStringLiteral("no media type ") + type + QStringLiteral("; the types are ")
                     + TMediaObjects::Types().join(QStringLiteral(", ")));
    if (args.size() != 2)
        return usage(QStringLiteral("pack takes a source file and an installation folder"));
    const QFileInfo source(args.at(0));
    // A file from elsewhere: its extension is the last dot's.
    const QString real = lastExtension(source.fileName()).toLower();
    // A null format means the extension is not one the course stores.
    const MediaFormat *format = formatOfReal(real);
    if (!format)
        return usage(QStringLiteral("no media file the course stores: ") + source.fileName());
    // Only movies and pictures are deciphered by the host.
    if (scramble && format->kind != MediaKind::Flash && format->kind != MediaKind::Picture)
        return usage(QStringLiteral("only Flash movies and pictures may be scrambled"));

    // The host takes all after the first dot for the extension.
    if (source.completeBaseName().contains(QLatin1Char('.')) || source.completeBaseName().isEmpty()) {
        err() << "velorix-content: " << source.fileName()
              << ": the name must hold exactly one dot, before its extension" << Qt::endl;
        return Failure;
    }
    QFile file;
    QString error;
    // The opened file is the copy source for formats read a block at a time, and the device the
    // picture test reads.
    if (!openFileForReading(file, source.filePath(), nullptr, &error)) {
        err() << "velorix-content: cannot read " << source.filePath() << ": " << error << Qt::endl;
        return Failure;
    }
    // A movie is tested whole, and what is scrambled is checked whole, so
    // either is read whole, within what the host would hold of it; anything
    // else goes a block at a time.
    QByteArray whole;
    QBuffer wholeDevice(&whole);
    QIODevice *content = &file;
    bool valid = true;
    if (format->kind == MediaKind::Flash || scramble) {
        // Reads at most TDecryptor::DefaultStreamLimit bytes; a larger or unreadable file stops
        // here with status 1.
        const std::optional<QByteArray> bytes = readRegularFile(source.filePath(), TDecryptor::DefaultStreamLimit, &error);
        if (!bytes) {
            err() << "velorix-content: cannot read " << source.filePath() << ": " << error << Qt::endl;
            return Failure;
        }
        whole = *bytes;
        valid = TDecryptor::IsValid(whole, real);
        // From here the copy reads the in-memory bytes, not the open file.
        content = &wholeDevice;
    } else if (format->kind == MediaKind::Picture) {
        // The JPEG test reads from the file, so it is rewound for the copy; a failed seek counts
        // as invalid.
        valid = TDecryptor::IsJpg(file) && file.seek(0);
    }
    if (!valid) {
        err() << "velorix-content: " << source.filePath() << " is no plain " << real << " file" << Qt::endl;
        return Failure;
    }
    // A scrambled pack also fails with status 1 when this step fails, before any folder is made.
    if (scramble && !TDecryptor::ScrambleChecked(whole, real, source.filePath(), &error)) {
        err() << "velorix-content: " << error << Qt::endl;
        return Failure;
    }
    // The buffer is opened only after the validity and scramble steps, and only when it is the
    // copy source.
    if (content == &wholeDevice)
        wholeDevice.open(QIODevice::ReadOnly);

    // Into the folder the host reads, even one spelt in other case.
    const QString folder = path::coursePath(QDir(args.at(1)).path(), QStringLiteral("data/") + type);
    if (!QDir().mkpath(folder)) {
        err() << "velorix-content: cannot make " << folder << Qt::endl;
        return Failure;
    }
    // The stored name keeps the base and swaps the extension, e.g. intro.swf becomes intro.dfg.
    const QString target = QDir(folder).filePath(source.completeBaseName() + QLatin1Char('.') + disguisedExtension(real));
    // Without --force an existing target is never touched; with it, copyInBlocks replaces it
    // through SafeFile.
    if (QFileInfo::exists(target) && !force) {
        err() << "velorix-content: " << target << " exists; --force replaces it" << Qt::endl;
        return Failure;
    }
    if (!copyInBlocks(*content, source.filePath(), target, &error)) {
        err() << "velorix-content: " << target << ": " << error << Qt::endl;
        return Failure;
    }
    // Only the path written goes to standard output, so scripts can read it.
    out() << target << Qt::endl;
    return Ok;
}

int unpack(QStringList args)
{
    const bool force = takeFlag(args, QStringLiteral("--force"));
    if (args.size() != 2)
        return usage(QStringLiteral("unpack takes a content file and a target folder"));
    const QFileInfo source(args.at(0));
    const QString fileName = source.fileName();
    const QString stored = storedExtension(fileName);
    const QString real = DecodeExtension(stored);
    // A name without a stored extension is not a content file.
    if (stored.isEmpty())
        return usage(QStringLiteral("no content file: ") + fileName);
    if (!QFileInfo(args.at(1)).isDir()) {
        err() << "velorix-content: no folder " << args.at(1) << Qt::endl;
        return Failure;
    }
    // The base name ends at the first dot, e.g. "intro.vcx" gives "intro".
    const QString baseName = fileName.left(fileName.indexOf(QLatin1Char('.')));
    const QString target = QDir(args.at(1)).filePath(baseName + QLatin1Char('.') + real);
    if (QFileInfo::exists(target) && !force) {
        err() << "velorix-content: " << target << " exists; --force replaces it" << Qt::endl;
        return Failure;
    }
    // Videos are stored as they play, never scrambled: a type with no test
    // copies them as stored.
    TDecryptor decoder;
    // The decoder hands a picture on deciphered without a second test; what
    // is given back must be a picture.
    if (kindOf(real) == MediaKind::Picture) {
        // Deciphers the picture in memory with an empty key only to test it; when nothing is
        // returned the test is skipped and DecodeToFile reports the failure.
        const std::unique_ptr<QBuffer> picture = decoder.Decode(source.filePath(), QByteArray(), real);
        if (picture && !TDecryptor::IsJpg(picture->data())) {
            err() << "velorix-content: " << source.filePath() << ": no JPEG picture, as stored or deciphered"
                  << Qt::endl;
            return Failure;
        }
    }
    // Videos get an empty extension, so they are copied as stored with no test; other kinds are
    // checked against their real extension.
    if (!decoder.DecodeToFile(source.filePath(), target, QByteArray(),
                              kindOf(real) == MediaKind::Video ? QString() : real)) {
        err() << "velorix-content: " << source.filePath() << ": " << decoder.errorString() << Qt::endl;
        return Failure;
    }
    out() << target << Qt::endl;
    return Ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // The render test needs a platform; a terminal without a display still
    // checks everything else, and videos offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication is needed for the video render test and for the fonts the PDF code uses.
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // --help or -h anywhere on the command line prints the help and exits 0, whatever else is
    // given.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out() << kHelp;
        return Ok;
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command"));
    const QString command = args.takeFirst();
    // Running out of memory in any command ends the run with status 1 and a message, not an abort.
    try {
        if (command == QLatin1String("check"))
            return check(args);
        if (command == QLatin1String("pack"))
            return pack(args);
        if (command == QLatin1String("unpack"))
            return unpack(args);
    } catch (const std::bad_alloc &) {
        err() << "velorix-content: not enough memory for " << command << Qt::endl;
        return Failure;
    }
    // Reached only when the command matched none of the three.
    return usage(QStringLiteral("unknown command ") + command);
}
