#include "uMisc.h"

#include <TextFields.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace velorix {

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Both separators count, as in every path the course hands over.
QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(withSlashes(path)));
}

bool strictlyBelow(const QString &path, const QString &root)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool atOrBelow(const QString &path, const QString &root)
{
    return path == root || strictlyBelow(path, root);
}

// Empties and removes `folder`, which is a real folder (not a link). Goes on
// past entries that resist, so everything that can go does; the first
// failure is raised at the end.
void deleteTree(const fs::path &folder)
{
    std::error_code ec;
    // The owner may always regain access to what it owns; a folder that is
    // not ours stays as it is and its removal fails below.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);

    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, ec);
    if (ec)
        throw FolderError(QStringLiteral("cannot enter the folder: %1")
                              .arg(QString::fromStdString(ec.message())),
                          fromFsPath(folder));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        entries.push_back(it->path());
        if (ec)
            break;
    }
    if (ec)
        throw FolderError(QStringLiteral("cannot list the folder: %1")
                              .arg(QString::fromStdString(ec.message())),
                          fromFsPath(folder));

    std::optional<FolderError> firstError;
    for (const fs::path &entry : entries) {
        const fs::file_status status = fs::symlink_status(entry, ec);
        if (!ec && fs::is_directory(status)) {
            try {
                deleteTree(entry);
            } catch (const FolderError &error) {
                if (!firstError)
                    firstError = error;
            }
            continue;
        }
        // Links go as links: their targets lie outside the tree.
        if (!ec && !fs::is_symlink(status))
            fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(entry, ec);
    }

    fs::remove(folder, ec);
    if (ec)
        throw FolderError(QStringLiteral("cannot remove the folder: %1")
                              .arg(QString::fromStdString(ec.message())),
                          fromFsPath(folder));
    if (firstError)
        throw *firstError;
}

} // namespace

FolderError::FolderError(const QString &message, const QString &path)
    : std::runtime_error((message + QStringLiteral(" (") + path + QLatin1Char(')')).toStdString())
    , m_path(path)
{
}

bool FolderNameEscapesRoot(const QString &relativeName)
{
    if (relativeName.isEmpty() || QDir::isAbsolutePath(relativeName))
        return true;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= relativeName.size(); ++i) {
        if (i < relativeName.size() && !isSeparator(relativeName.at(i)))
            continue;
        const QStringView level = QStringView(relativeName).mid(start, i - start);
        if (level.isEmpty() || level == u"." || level == u"..")
            return true;
        start = i + 1;
    }
    return false;
}

bool PupilNameEscapesRoot(const QString &surname, const QString &firstName,
                          const QString &classLetter)
{
    for (const QString *field : {&surname, &firstName, &classLetter}) {
        if (std::any_of(field->begin(), field->end(), isSeparator))
            return true;
    }
    return FolderNameEscapesRoot(QStringLiteral("8") + classLetter + QLatin1Char('/') + surname
                                 + QLatin1Char(' ') + firstName);
}

void CreateUserFolder(const QString &baseFolder, const QString &relativeName)
{
    if (FolderNameEscapesRoot(relativeName))
        return;
    QStringList levels;
    SplitString(levels, relativeName + QLatin1Char('\\'), QLatin1Char('\\'));
    QString base = baseFolder.endsWith(QLatin1Char('/')) ? baseFolder : baseFolder + QLatin1Char('/');
    for (const QString &level : levels) {
        // One level at a time: a missing parent leaves the rest missing.
        QDir().mkdir(base + level);
        base += level + QLatin1Char('/');
    }
}

void DeleteFolderTree(const QString &folder, const QString &root)
{
    const QString path = absoluteClean(folder);
    const QString rootPath = absoluteClean(root);
    if (!strictlyBelow(path, rootPath))
        throw FolderError(QStringLiteral("refused: not inside the personal folders"), folder);

    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;

    // A linked folder or root above it must not carry the deletion elsewhere:
    // the folder's real parent has to lie inside the real root.
    const QString realParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString realRoot = QFileInfo(rootPath).canonicalFilePath();
    if (realParent.isEmpty() || realRoot.isEmpty() || !atOrBelow(realParent, realRoot))
        throw FolderError(QStringLiteral("refused: not inside the personal folders"), folder);

    const fs::path target = toFsPath(path);
    if (!info.isSymLink() && !info.isDir())
        throw FolderError(QStringLiteral("not a folder"), folder);
    if (info.isSymLink()) {
        // The pupil's entry goes; whatever it points to stays.
        std::error_code ec;
        fs::remove(target, ec);
        if (ec)
            throw FolderError(QStringLiteral("cannot remove the link: %1")
                                  .arg(QString::fromStdString(ec.message())),
                              folder);
        return;
    }
    deleteTree(target);
}

QString FileLabel(const QString &fileName, const TitleLookup &titleToType)
{
    QStringList pieces;
    SplitString(pieces, fileName, QLatin1Char('_'));
    const QString prefix = pieces.isEmpty() ? QString() : pieces.first();
    const qsizetype underscore = fileName.indexOf(QLatin1Char('_'));
    const QString rest = underscore < 0 ? QString() : fileName.mid(underscore);
    return (titleToType ? titleToType(prefix) : QString()) + rest;
}

} // namespace velorix
