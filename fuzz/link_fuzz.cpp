// libFuzzer target for the desktop link writer. The input, as UTF-8, is the
// pupil's folder. Besides "no crash, no sanitizer report": the link file has
// exactly its seven lines, whatever the name holds, and a link written lies
// in the desktop folder itself, as the only file there.

#include <DesktopShortcutFiles.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using velorix::DesktopShortcutFiles;

namespace {

[[noreturn]] void reject(const char *what, const QString &target)
{
    std::fprintf(stderr, "link: %s for %s\n", what, qPrintable(target));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString target = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    static const char *const keys[] = {"[Desktop Entry]", "Version=", "Type=", "Name=", "Comment=", "URL=", "Icon="};
    const QList<QByteArray> lines = DesktopShortcutFiles::linkFileContent(target).split('\n');
    if (lines.size() != 8 || !lines.last().isEmpty())
        reject("not seven lines", target);
    for (int i = 0; i < 7; ++i) {
        if (!lines.at(i).startsWith(keys[i]))
            reject("a line out of place", target);
    }

    const QString desktop = dir.filePath(QStringLiteral("desktop"));
    QDir(desktop).removeRecursively();
    QDir().mkpath(desktop);
    DesktopShortcutFiles shortcuts([&desktop] { return desktop; });
    const bool written = shortcuts.writeShortcut(target);
    const QStringList files = QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    if (files.size() != (written ? 1 : 0))
        reject("the desktop holds other than the one link", target);
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != QStringList{"desktop"})
        reject("something was written beside the desktop", target);
    return 0;
}
