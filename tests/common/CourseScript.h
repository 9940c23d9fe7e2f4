#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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
    /// When set, the movie judges the reply itself instead of reporting it:
    /// the command "ok_" + variable when the value is `expected` (with
    /// `prefixOnly`, when it starts with it), "bad_" + variable otherwise.
    std::optional<QString> expected;
    bool prefixOnly = false;
};

/// An AVM1 course shell that runs `steps` in order, one at a time. Each reply
/// it waits for is judged (see CourseStep::expected) or else reported back
/// as the command "reply:" + variable + "=" + value, so the host's command
/// log holds every reply as the movie read it; the variable is then
/// cleared, so a later step may wait for it again. At a
/// pause the movie stands still until the window's close button makes the
/// host send "exit=true": that lets whoever drives the host look at the
/// windows between steps, and ends the last pause the way a pupil ends the
/// course.
QByteArray courseScriptMovie(const QList<CourseStep> &steps);

} // namespace velorix
