#pragma once

#include "Messenger.h"

#include <QList>
#include <functional>

namespace velorix {

/// A messenger that shows nothing and keeps every message, in order. For
/// tests and for runs without a user.
class RecordingMessenger : public Messenger
{
public:
    struct Message
    {
        Kind kind;
        QString text;
        bool operator==(const Message &other) const
        {
            return kind == other.kind && text == other.text;
        }
    };

    void show(Kind kind, const QString &text) override;

    const QList<Message> &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

    /// Called after each message is recorded (to log it beside other events).
    std::function<void(const Message &)> onMessage;

private:
    QList<Message> m_messages;
};

} // namespace velorix
