/*
 * Turns the content check's per-file results into output. FileFacts keeps a short ordered list of
 * named JSON values. FileReport renders one file either as a text line, using details() for the
 * facts, or as a JSON object. textReport() and jsonReport() join every report and add counts of ok
 * and failed files. details() reads facts only through value() and contains(), so a kind shows its
 * summary only when the fact that guards it was recorded.
 */
#include "ContentReport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace velorix {

// Keeps one entry per name: inserting a name that is already there replaces its value in place, so
// the fact keeps its first position. The name is stored as a QLatin1String view, which owns no
// characters, so the text it points to must outlive these facts; string literals do.
void FileFacts::insert(QLatin1String name, const QJsonValue &value)
{
    for (auto &fact : m_facts) {
        if (fact.first == name) {
            fact.second = value;
            return;
        }
    }
    if (m_facts.empty())
        m_facts.reserve(8);
    m_facts.emplace_back(name, value);
}

// Scans linearly and compares through QAnyStringView, so callers may pass Latin-1, UTF-8 or UTF-16
// names. A missing name yields Undefined, and contains() relies on that; a fact stored as
// Undefined therefore also reads as missing.
QJsonValue FileFacts::value(QAnyStringView name) const
{
    for (const auto &fact : m_facts)
        if (QAnyStringView::compare(fact.first, name) == 0)
            return fact.second;
    return QJsonValue(QJsonValue::Undefined);
}

// QJsonObject orders its keys itself, so the list's insertion order is lost here.
QJsonObject FileFacts::toJson() const
{
    QJsonObject object;
    for (const auto &fact : m_facts)
        object.insert(fact.first, fact.second);
    return object;
}

// Each kind has its own summary, used only when the fact that guards it is present; otherwise, and
// for any other kind, the result is empty. number() turns a missing fact into 0. For a video with
// durationMs 12345 the length reads "12.3 s", since QString::number writes a dot.
QString FileReport::details() const
{
    const auto number = [this](const char *name) {
        return QString::number(facts.value(QLatin1String(name)).toInteger());
    };
    const auto has = [this](const char *name) { return facts.contains(QLatin1String(name)); };
    if (kind == QLatin1String("database"))
        return ok ? QStringLiteral("user database") : QString();
    if (kind == QLatin1String("flash") && has("avm"))
        return QStringLiteral("Flash %1, %2 frames, %3, %4x%5")
            .arg(number("version"), number("frames"), facts.value(QLatin1String("avm")).toString(),
                 number("width"), number("height"));
    if (kind == QLatin1String("picture") && has("colourSpace")) {
        QString text = QStringLiteral("%1x%2, %3")
                           .arg(number("width"), number("height"),
                                facts.value(QLatin1String("colourSpace")).toString());
        if (facts.value(QLatin1String("progressive")).toBool())
            text += QStringLiteral(", progressive");
        if (has("largestScale"))
            text += QStringLiteral(", decodes up to ") + facts.value(QLatin1String("largestScale")).toString();
        return text;
    }
    if (kind == QLatin1String("video") && has("videoStreams"))
        return QStringLiteral("%1 video and %2 sound streams, %3x%4, %5 s")
            .arg(number("videoStreams"), number("audioStreams"), number("width"), number("height"),
                 QString::number(facts.value(QLatin1String("durationMs")).toDouble() / 1000.0, 'f', 1));
    if (kind == QLatin1String("model") && has("objects"))
        return QStringLiteral("%1 objects, %2 vertices, %3 triangles")
            .arg(number("objects"), number("vertices"), number("triangles"));
    if (kind == QLatin1String("document") && has("bytes"))
        return QStringLiteral("%1 bytes").arg(number("bytes"));
    return QString();
}

// Fields are joined in a fixed order. With stored "dfg" and real "swf" the extension part reads "
// .dfg (.swf)"; with both "swf" it reads just " .swf". The reason is added only for a failed file,
// and each note follows "; note: ".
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
    const QString found = details();
    if (!found.isEmpty())
        text += QStringLiteral(", ") + found;
    if (!ok)
        text += QStringLiteral(": ") + reason;
    for (const QString &note : notes)
        text += QStringLiteral("; note: ") + note;
    return text;
}

QJsonObject FileReport::toJson() const
{
    // The facts go in first, so a fact that shares a name with one of the fixed fields below is
    // overwritten by that field.
    QJsonObject object = facts.toJson();
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("mediaType"), mediaType);
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("storedExtension"), storedExtension);
    object.insert(QStringLiteral("realExtension"), realExtension);
    object.insert(QStringLiteral("storage"), storage);
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("reason"), reason);
    object.insert(QStringLiteral("notes"), QJsonArray::fromStringList(notes));
    return object;
}

namespace {

int failedCount(const std::vector<FileReport> &reports)
{
    int failed = 0;
    for (const FileReport &report : reports)
        failed += report.ok ? 0 : 1;
    return failed;
}

} // namespace

// For 10 reports of which 2 failed, the last line reads "10 files checked: 8 ok, 2 failed".
QString textReport(const std::vector<FileReport> &reports)
{
    const int total = int(reports.size());
    const int failed = failedCount(reports);
    QString text;
    for (const FileReport &report : reports)
        text += report.line() + QLatin1Char('\n');
    text += QStringLiteral("%1 files checked: %2 ok, %3 failed\n").arg(total).arg(total - failed).arg(failed);
    return text;
}

// The installation is written as an absolute path, so a relative argument is resolved against the
// current directory. The summary holds the same three counts as the text report.
QByteArray jsonReport(const QString &installation, const std::vector<FileReport> &reports)
{
    const int total = int(reports.size());
    const int failed = failedCount(reports);
    QJsonArray files;
    for (const FileReport &report : reports)
        files.append(report.toJson());
    QJsonObject summary;
    summary.insert(QStringLiteral("files"), total);
    summary.insert(QStringLiteral("ok"), total - failed);
    summary.insert(QStringLiteral("failed"), failed);
    QJsonObject document;
    document.insert(QStringLiteral("installation"), QDir(installation).absolutePath());
    document.insert(QStringLiteral("files"), files);
    document.insert(QStringLiteral("summary"), summary);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace velorix
