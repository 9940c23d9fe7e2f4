#include "LoadTask.h"

#include <QStringList>

namespace velorix {
namespace {

// Load parameters that reach the movie through a URL query: each name and
// value fully percent-encoded, so the engine's decoding gives back the text.
QString encodedQuery(const QList<QPair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &pair : pairs) {
        parts << QString::fromLatin1(QUrl::toPercentEncoding(pair.first)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(pair.second));
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace

QString wrapperUrlParameter()
{
    return QStringLiteral("velorixHostMovieUrl");
}

QJsonObject loadTask(const LoadRequest &request)
{
    const QString movieUrl = request.movie.url.toString(QUrl::FullyEncoded);
    const QString wrapperUrl = request.wrapper.url.toString(QUrl::FullyEncoded);
    QJsonObject task;
    task.insert(QStringLiteral("serial"), request.serial);
    task.insert(QStringLiteral("config"), request.config);
    QJsonObject files;
    if (request.movie.data.size() <= HandedMovieLimit)
        files.insert(movieUrl, QString::fromLatin1(request.movie.data.toBase64()));
    if (request.avm1)
        files.insert(wrapperUrl, QString::fromLatin1(request.wrapper.data.toBase64()));
    task.insert(QStringLiteral("files"), files);
    const auto &pairs = request.parameters;
    if (request.avm1) {
        // The wrapper registers SetVariable/GetVariable and then loads the
        // real movie in its place; the real movie's parameters travel in
        // its URL.
        QString realUrl = movieUrl;
        if (!pairs.isEmpty())
            realUrl += QLatin1Char('?') + encodedQuery(pairs);
        const QString urlParameter = wrapperUrlParameter();
        task.insert(QStringLiteral("url"), wrapperUrl);
        task.insert(QStringLiteral("parameters"), QJsonObject{{urlParameter, realUrl}});
        task.insert(QStringLiteral("urlParameter"), urlParameter);
    } else {
        QJsonObject parameters;
        for (const auto &pair : pairs)
            parameters.insert(pair.first, pair.second);
        task.insert(QStringLiteral("url"), movieUrl);
        task.insert(QStringLiteral("parameters"), parameters);
    }
    return task;
}

} // namespace velorix
