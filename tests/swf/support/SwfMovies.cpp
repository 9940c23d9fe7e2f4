/*
 * Builds small AVM1 test movies. Each function first assembles one action block per frame with
 * Avm1Builder, pushing operands in the order the actions pop them. It then adds the blocks to a
 * writer from HostMovies::movieWriter, each DoAction followed by ShowFrame, and serialises the
 * result. fscommands are sent as GetURL requests whose address starts with FsCommandPrefix, with
 * the argument as the target. The multi-frame movies loop through a frame that jumps back, so
 * their checks run again on every pass.
 */
#include "SwfMovies.h"

#include "Avm1Builder.h"
#include "Avm1Op.h"
#include "SwfMovie.h"
#include "SwfWriter.h"

namespace velorix {

using HostMovies::movieWriter;
using HostMovies::pushExternalInterface;

namespace {
// Every fscommand built here is this prefix followed by the command name, e.g. "FSCommand:" +
// "echo".
const QString FsCommandPrefix = QStringLiteral("FSCommand:");
} // namespace

// A GetURL with a constant address and target, so the command and argument sit in the action
// record itself; Stop keeps the frame from repeating.
QByteArray SwfMovies::fsCommandMovie(const QString &command, const QString &argument, SwfCompression compression)
{
    Avm1Builder a;
    a.getUrl(FsCommandPrefix + command, argument);
    a.op(Avm1Op::Stop);

    SwfWriter writer = movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

QByteArray SwfMovies::echoMovie(const QString &variable, const QString &command, SwfCompression compression)
{
    // Holds the value sent last time, e.g. variable "reply" gives "reply_echoed"; it lives next to
    // the watched variable.
    const QString last = variable + QStringLiteral("_echoed");

    Avm1Builder first;
    // Bound at the end of the block, so a true comparison skips both the update and the fscommand.
    const Avm1Builder::Label unchanged = first.newLabel();
    first.push({Avm1Value::string(variable)});
    first.op(Avm1Op::GetVariable);
    first.pushString(last);
    first.op(Avm1Op::GetVariable);
    // Strict equality makes the first run silent while both variables are undefined. Once the
    // variable is set, even to empty text, a string never strictly equals undefined, so that value
    // is echoed.
    first.op(Avm1Op::StrictEquals);
    first.branchIfTrue(unchanged);
    // last = variable
    first.pushString(last);
    first.pushString(variable);
    first.op(Avm1Op::GetVariable);
    first.op(Avm1Op::SetVariable);
    // fscommand(command, variable)
    first.pushString(FsCommandPrefix + command);
    first.pushString(variable);
    first.op(Avm1Op::GetVariable);
    // GetURL2 with flags 0 pops the target, which is the value, and then the URL pushed below it;
    // this yields fscommand(command, value).
    first.getUrl2(0);
    first.bind(unchanged);

    // gotoAndPlay(1), so the check repeats whatever the player's loop setting.
    Avm1Builder second;
    // Frame numbers here are zero-based, so 0 is the checking frame; the test expects
    // lastGotoFrame 0.
    second.gotoFrame(0);
    second.op(Avm1Op::Play);

    SwfWriter writer = movieWriter();
    writer.addDoAction(first.code());
    writer.showFrame();
    writer.addDoAction(second.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

QByteArray SwfMovies::externalCallMovie(const QString &function, const QString &argument,
                                        const QString &resultCommand, SwfCompression compression)
{
    Avm1Builder a;
    // The fscommand URL goes first so the call's result lands above it as the target.
    a.pushString(FsCommandPrefix + resultCommand);
    // CallMethod takes the arguments first-popped first, so pushing argument then function makes
    // function the first argument. The count 2 sits on top of them.
    a.push({Avm1Value::string(argument), Avm1Value::string(function), Avm1Value::integer(2)});
    // The object and then the method name are pushed above the count, as CallMethod expects. Its
    // result replaces all of these above the fscommand URL.
    pushExternalInterface(a);
    a.pushString(QStringLiteral("call"));
    a.op(Avm1Op::CallMethod);
    a.getUrl2(0);
    a.op(Avm1Op::Stop);

    SwfWriter writer = movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

QByteArray SwfMovies::requestMovie(const QString &url, const QString &target, RequestAction action)
{
    const QString ticks = QStringLiteral("ticks");

    Avm1Builder first;
    // Set only in the first frame and never touched again by the later frames.
    first.push({Avm1Value::string(QStringLiteral("kept")), Avm1Value::string(QStringLiteral("intact"))});
    first.op(Avm1Op::SetVariable);
    // The counter starts at 0, so the passes through the second frame raise it to 1, 2, 3, ...
    first.push({Avm1Value::string(ticks), Avm1Value::integer(0)});
    first.op(Avm1Op::SetVariable);

    Avm1Builder second;
    // ticks = ticks + 1
    second.pushString(ticks);
    second.pushString(ticks);
    second.op(Avm1Op::GetVariable);
    second.push(Avm1Value::integer(1));
    second.op(Avm1Op::Add2);
    second.op(Avm1Op::SetVariable);
    // if (ticks == 3) { request; fscommand("requested", ""); }
    const Avm1Builder::Label request = second.newLabel();
    const Avm1Builder::Label done = second.newLabel();
    second.pushString(ticks);
    second.op(Avm1Op::GetVariable);
    second.push(Avm1Value::integer(3));
    // True only on the third pass (ticks 3); earlier passes and later ones (4, 5, ...) take the
    // jump to done.
    second.op(Avm1Op::Equals2);
    second.branchIfTrue(request);
    // Without this jump a false comparison would fall through into the request.
    second.jump(done);
    second.bind(request);
    // GetUrl stores the address and target in the record. The GetURL2 variants push the URL below
    // the target, and GetUrl2Clip adds LoadTarget so the target is read as a clip.
    if (action == RequestAction::GetUrl) {
        second.getUrl(url, target);
    } else {
        second.push({Avm1Value::string(url), Avm1Value::string(target)});
        second.getUrl2(action == RequestAction::GetUrl2Clip ? Avm1Builder::LoadTarget : 0);
    }
    // Sent right after the request, on the same pass only.
    second.getUrl(FsCommandPrefix + QStringLiteral("requested"), QString());
    second.bind(done);

    Avm1Builder third;
    // Returns to the counting frame (zero-based 1), so the setup frame runs just once.
    third.gotoFrame(1);
    third.op(Avm1Op::Play);

    SwfWriter writer = movieWriter();
    writer.addDoAction(first.code());
    writer.showFrame();
    writer.addDoAction(second.code());
    writer.showFrame();
    writer.addDoAction(third.code());
    writer.showFrame();
    // Unlike the other movies, no compression is passed here.
    return writer.toByteArray();
}

} // namespace velorix
