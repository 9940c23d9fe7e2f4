// libFuzzer target for the settings file. The input up to the first 0x01 is
// the file as found; the rest is section, key and value separated by 0x01.
// Besides "no crash, no sanitizer report": a value that setValue() accepts
// reads back the same after save() and load(), and saving what was loaded
// changes no byte of it a second time.

#include "FuzzFiles.h"

#include <IniSettings.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using velorix::IniSettings;

using velorix::fuzz::readFile;

namespace {

[[noreturn]] void reject(const char *what)
{
    std::fprintf(stderr, "settings: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\x01');
    const QString path = dir.filePath(QStringLiteral("velorix.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(parts.value(0)) != parts.value(0).size())
            reject("fixture not written");
    }

    IniSettings ini(path);
    if (!ini.load())
        reject("a regular file did not load");
    if (!ini.save())
        reject("what was loaded could not be saved");
    const QByteArray once = readFile(path);
    {
        IniSettings again(path);
        if (!again.load() || !again.save())
            reject("a saved file did not load and save again");
        if (readFile(path) != once)
            reject("saving twice changed the file");
    }

    const QString section = QString::fromUtf8(parts.value(1));
    const QString key = QString::fromUtf8(parts.value(2));
    const QString value = QString::fromUtf8(parts.value(3));
    if (!ini.setValue(section, key, value))
        return 0;
    if (ini.value(section, key) != value)
        reject("a value set reads back otherwise");
    if (!ini.save())
        reject("a value set could not be saved");
    IniSettings reread(path);
    if (!reread.load())
        reject("the saved file did not load");
    if (reread.value(section, key) != value)
        reject("a value saved reads back otherwise");
    return 0;
}
