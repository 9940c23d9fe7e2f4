#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QJsonValue>

#include <functional>
#include <utility>
#include <vector>

namespace velorix {

/// Named facts about a file. A thousand files are checked in the time the
/// readers take, so facts are kept as a short list and become a JSON object
/// only when one is written.
class FileFacts
{
public:
    void insert(QLatin1String name, const QJsonValue &value);
    /// Undefined when there is no such fact.
    QJsonValue value(QAnyStringView name) const;
    bool contains(QAnyStringView name) const { return !value(name).isUndefined(); }
    QJsonObject toJson() const;

private:
    std::vector<std::pair<QLatin1String, QJsonValue>> m_facts;
};

/// What the content check found for one file of an installation.
struct FileReport
{
    /// Relative to the installation, "/" separated.
    QString path;
    /// The media type of the folder; empty for start.swf and the database.
    QString mediaType;
    /// "flash", "picture", "video", "model", "document", "database" or "unknown".
    QString kind;
    /// The extension as stored ("dfg") and the one it stands for ("swf").
    QString storedExtension;
    QString realExtension;
    /// "plain" or "scrambled"; empty where the file's kind has no such test.
    QString storage;
    bool ok = false;
    /// Why the file does not open; empty when it does.
    QString reason;
    /// What was found, as named fields.
    FileFacts facts;
    /// What the administrator should know of a file that opens all the
    /// same: a name found only ignoring letter case, a header that lies.
    QStringList notes;

    /// A short account of the facts, for the line of the report.
    QString details() const;

    /// One line of the text report.
    QString line() const;
    QJsonObject toJson() const;
};

struct ContentCheckOptions
{
    /// Threads for the files that need no event loop; 0: one per core.
    int threads = 0;
    /// The render test's bound for each video, in milliseconds.
    int videoTimeoutMs = 0;
    /// Called after each file with the number done and the total, on the
    /// thread that called checkInstallation().
    std::function<void(int done, int total)> progress;
};

/// The files of the installation `appDir` that the check looks at: start.swf,
/// the database and every file in every media type's content folder, sorted.
/// Each is relative to `appDir`.
QStringList installationFiles(const QString &appDir);

/// Checks one file of the installation. Reads it only; never throws. Videos
/// run the render test, which runs the event loop: call this for them on the
/// thread that owns it.
FileReport checkFile(const QString &appDir, const QString &relativePath, int videoTimeoutMs = 0);

/// Checks every file installationFiles() names, the files without an event
/// loop in parallel, videos afterwards on the calling thread. The reports
/// come in the order of installationFiles().
std::vector<FileReport> checkInstallation(const QString &appDir, const ContentCheckOptions &options);

} // namespace velorix
