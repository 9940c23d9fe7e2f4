#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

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

/// The text report: one line a file, then the summary line.
QString textReport(const std::vector<FileReport> &reports);

/// The JSON report of the installation at `installation` (its absolute
/// path is written): every file's fields and the summary.
QByteArray jsonReport(const QString &installation, const std::vector<FileReport> &reports);

} // namespace velorix
