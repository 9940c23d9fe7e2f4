#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velorix {

/// One step of a scripted course shell.
struct CourseStep
{
    enum Kind {
        Send, ///< send `command` with `argument`; with `reply`, wait for that variable
        Pause ///< report "pause:" + `command`, then wait until the host sends exit=true
    };
    Kind kind = Send;
    QString command;
    QString argument;
    /// The variable the host's reply sets (the text before its first "="),
    /// or empty for a command without a reply.
    QString reply;
};

/// An AVM1 course shell that runs `steps` in order, one at a time. Each reply
/// it waits for is reported back as the command "reply:" + variable + "=" +
/// value, so the host's command log holds every reply as the movie read it;
/// the variable is then cleared, so a later step may wait for it again. At a
/// pause the movie stands still until the window's close button makes the
/// host send "exit=true": that lets whoever drives the host look at the
/// windows between steps, and ends the last pause the way a pupil ends the
/// course.
QByteArray courseScriptMovie(const QList<CourseStep> &steps);

} // namespace velorix
