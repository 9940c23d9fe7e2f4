/*
 * Builds a two-frame AVM1 movie that runs the steps as a state machine kept in the movie variable
 * "step". The first frame's action holds one guarded block per state. Each block checks the state,
 * does its work, sets the next state and jumps to the end, so at most one block runs per pass. The
 * second frame goes back to the first frame and plays, so the blocks are tried again on every
 * pass. Step i uses state 2i to send and state 2i+1 to wait, and a step that does not wait goes
 * straight on to 2i+2. After the last step no block matches, and the movie loops doing nothing.
 */
#include "CourseScript.h"

#include <Avm1Builder.h>
#include <Avm1Op.h>
#include <SwfMovie.h>
#include <SwfWriter.h>

namespace velorix {

namespace {
// The "FSCommand:" prefix makes a getUrl call reach the host as an fscommand instead of a page
// load.
const QString kFsCommand = QStringLiteral("FSCommand:");
// The name of the movie variable that holds the current state.
const QString kState = QStringLiteral("step");
// The variable the host sets to "true" to end a pause.
const QString kExit = QStringLiteral("exit");
} // namespace

QByteArray courseScriptMovie(const QList<CourseStep> &steps)
{
    Avm1Builder a;
    const Avm1Builder::Label end = a.newLabel();
    // Runs what follows only while the movie is in `state`.
    const auto whenStateIs = [&a](int state, Avm1Builder::Label next) {
        a.pushString(kState);
        a.op(Avm1Op::GetVariable);
        // State 0 is compared with undefined because "step" is unset before the first pass. Every
        // later state is an integer written by goTo, and StrictEquals tells the two kinds of value
        // apart.
        a.push(state == 0 ? Avm1Value::undefined() : Avm1Value::integer(state));
        a.op(Avm1Op::StrictEquals);
        a.op(Avm1Op::Not);
        a.branchIfTrue(next);
    };
    const auto goTo = [&a, end](int state) {
        a.push({Avm1Value::string(kState), Avm1Value::integer(state)});
        a.op(Avm1Op::SetVariable);
        a.jump(end);
    };
    const auto clear = [&a](const QString &variable) {
        a.push({Avm1Value::string(variable), Avm1Value::undefined()});
        a.op(Avm1Op::SetVariable);
    };
    // Waits for `variable` to be set: until then the frame ends here.
    const auto waitFor = [&a](const QString &variable, Avm1Builder::Label next) {
        a.pushString(variable);
        a.op(Avm1Op::GetVariable);
        a.push(Avm1Value::undefined());
        a.op(Avm1Op::StrictEquals);
        a.branchIfTrue(next);
    };
    // fscommand("reply:" + name + "=" + value, "")
    const auto report = [&a](const QString &variable) {
        // The reply is built at run time as prefix + value with StringAdd and sent through GetURL2
        // with an empty second string. For example, variable "login" holding "ok" sends
        // "reply:login=ok".
        a.pushString(kFsCommand + QStringLiteral("reply:") + variable + QLatin1Char('='));
        a.pushString(variable);
        a.op(Avm1Op::GetVariable);
        a.op(Avm1Op::StringAdd);
        a.pushString(QString());
        a.getUrl2(0);
    };
    // fscommand("ok_" + name) when the value is right, else "bad_" + name.
    const auto judge = [&a](const QString &variable, const QString &expected, bool prefixOnly) {
        const Avm1Builder::Label ok = a.newLabel();
        const Avm1Builder::Label reported = a.newLabel();
        if (prefixOnly) {
            // value.indexOf(expected) === 0
            a.push({Avm1Value::string(expected), Avm1Value::integer(1)});
            a.pushString(variable);
            a.op(Avm1Op::GetVariable);
            a.pushString(QStringLiteral("indexOf"));
            a.op(Avm1Op::CallMethod);
            a.push(Avm1Value::integer(0));
        } else {
            a.pushString(variable);
            a.op(Avm1Op::GetVariable);
            a.pushString(expected);
        }
        a.op(Avm1Op::StrictEquals);
        a.branchIfTrue(ok);
        a.getUrl(kFsCommand + QStringLiteral("bad_") + variable, QString());
        a.jump(reported);
        a.bind(ok);
        a.getUrl(kFsCommand + QStringLiteral("ok_") + variable, QString());
        a.bind(reported);
    };

    // Even numbers count the send states; each step moves the counter on by two whether or not it
    // uses its wait state.
    int state = 0;
    for (const CourseStep &step : steps) {
        Avm1Builder::Label next = a.newLabel();
        whenStateIs(state, next);
        if (step.kind == CourseStep::Pause) {
            // A close button pressed before the pause must not end it.
            clear(kExit);
            a.getUrl(kFsCommand + QStringLiteral("pause:") + step.command, QString());
        } else {
            a.getUrl(kFsCommand + step.command, step.argument);
        }
        // A Pause always waits; a Send waits only when it names a reply variable.
        const bool waits = step.kind == CourseStep::Pause || !step.reply.isEmpty();
        // For example, a first step that sends and waits for a reply goes to state 1, and one
        // without a reply goes straight to state 2.
        goTo(waits ? state + 1 : state + 2);
        a.bind(next);

        if (waits) {
            next = a.newLabel();
            whenStateIs(state + 1, next);
            // The pause holds in its wait state until exit is exactly the string "true"; any other
            // value, or none, skips to the next block.
            if (step.kind == CourseStep::Pause) {
                // exit === "true"
                a.pushString(kExit);
                a.op(Avm1Op::GetVariable);
                a.pushString(QStringLiteral("true"));
                a.op(Avm1Op::StrictEquals);
                a.op(Avm1Op::Not);
                a.branchIfTrue(next);
                clear(kExit);
            } else {
                waitFor(step.reply, next);
                if (step.expected)
                    judge(step.reply, *step.expected, step.prefixOnly);
                else
                    report(step.reply);
                // Without this, a later step waiting on the same variable would see the old value
                // and pass at once.
                clear(step.reply);
            }
            goTo(state + 2);
            a.bind(next);
        }
        state += 2;
    }
    a.bind(end);

    Avm1Builder loop;
    loop.gotoFrame(0);
    loop.op(Avm1Op::Play);

    // The script frame runs again after each pass through the second frame, so a waiting state is
    // polled until its variable arrives.
    SwfWriter writer(8);
    writer.setFileAttributes(SwfFileAttribute::UseNetwork);
    writer.setFrameSize(800, 595);
    writer.setFrameRate(24);
    writer.setBackgroundColor(0xf4f7fb);
    writer.addDoAction(a.code());
    writer.showFrame();
    writer.addDoAction(loop.code());
    writer.showFrame();
    return writer.toByteArray();
}

} // namespace velorix
