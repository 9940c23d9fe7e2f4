#pragma once

#include "ReplySink.h"

#include <QStringList>

namespace velorix::test {

/// Keeps every reply the dispatcher sends, as the "name=value" text the
/// course shell receives, in order.
class RecordingReplies : public ReplySink
{
public:
    void sendReply(const QString &reply) override { replies << reply; }
    QStringList replies;
};

} // namespace velorix::test
