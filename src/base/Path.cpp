/*
 * Implements the course's name rules as plain text checks, with no disc access: the predicates
 * judge single names or relative paths, join() builds a path only from a relative part that
 * staysInside() accepts, and isStrictlyBelow() compares cleaned absolute texts by prefix.
 * coursePath() hands the disc lookup to findCourseName().
 */
#include "Path.h"

#include <QDir>

#include <algorithm>

namespace velorix::path {

namespace {

// "C:" starts a drive path on the system the course was made for; "c:x"
// names a file on drive c, relative to its current folder there.
bool startsWithDrive(const QString &name)
{
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

bool isDotLevel(QStringView level)
{
    return level == u"." || level == u"..";
}

} // namespace

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool holdsSeparator(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isSeparator);
}

QString localPath(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString withTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty() || isSeparator(folder.back()))
        return folder;
    return folder + QLatin1Char('/');
}

bool isBareName(const QString &name)
{
    // Unlike isLevelName(), this also refuses "\" and a leading drive, so "a\b" or "c:x" pass
    // isLevelName() but not here.
    return !name.isEmpty() && !holdsSeparator(name) && !isDotLevel(name)
           && !name.contains(QChar(0)) && !startsWithDrive(name);
}

bool isLevelName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !isDotLevel(name) && !name.contains(QChar(0));
}

bool staysInside(const QString &relative)
{
    if (relative.isEmpty() || relative.contains(QChar(0)) || startsWithDrive(relative))
        return false;
    qsizetype start = 0;
    // Runs to i == size so the last level is checked too; "a\b/" ends in an empty level and "/a"
    // starts with one, so both are refused.
    for (qsizetype i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && !isSeparator(relative.at(i)))
            continue;
        const QStringView level = QStringView(relative).mid(start, i - start);
        if (level.isEmpty() || isDotLevel(level))
            return false;
        start = i + 1;
    }
    return true;
}

QString join(const QString &folder, const QString &relative)
{
    if (folder.isEmpty() || !staysInside(relative))
        return QString();
    // The separator is added before "\" becomes "/", so a folder such as "d\" gets no second
    // separator.
    return localPath(withTrailingSeparator(folder)) + localPath(relative);
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(localPath(path)));
}

bool isStrictlyBelow(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString file = absoluteClean(path);
    // The trailing separator keeps "/rootx" from counting as below "/root", and the size test
    // keeps "/root/" itself out.
    const QString prefix = withTrailingSeparator(absoluteClean(root));
    return file.size() > prefix.size() && file.startsWith(prefix);
}

bool sameNameIgnoringCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString coursePath(const QString &folder, const QString &relative)
{
    return findCourseName(folder, relative).path;
}

} // namespace velorix::path
