/*
 * Appends each message before calling onMessage, so the callback finds it already in messages().
 */
#include "RecordingMessenger.h"

namespace velorix {

void RecordingMessenger::show(Kind kind, const QString &text)
{
    m_messages.append({kind, text});
    if (onMessage)
        onMessage(m_messages.constLast());
}

} // namespace velorix
