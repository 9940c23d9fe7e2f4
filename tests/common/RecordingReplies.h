#pragma once

#include "ReplySink.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace velorix::test {

/// Keeps every reply the dispatcher sends, in order: as the pair the movie
/// receives, and joined as "name=value" for comparing with the protocol's texts.
class RecordingReplies : public ReplySink
{
public:
    void sendVariable(const QString &name, const QString &value) override
    {
        pairs.append({name, value});
        replies << name + QLatin1Char('=') + value;
    }
    QStringList replies;
    QList<QPair<QString, QString>> pairs;
};

} // namespace velorix::test
