/*
 * Builds small AVM1 test movies. Each function assembles action code with Avm1Builder, attaches it
 * to frames of a writer from HostMovies::movieWriter, and returns the whole file in the requested
 * compression. Every message back to the host is a getURL whose URL starts with FsCommandPrefix.
 */
#include "SwfMovies.h"

#include "Avm1Builder.h"
#include "Avm1Op.h"
#include "SwfMovie.h"
#include "SwfWriter.h"

using HostMovies::movieWriter;
using HostMovies::pushExternalInterface;

namespace {
const QString FsCommandPrefix = QStringLiteral("FSCommand:");
} // namespace

QByteArray SwfMovies::fsCommandMovie(const QString &command, const QString &argument, SwfCompression compression)
{
    Avm1Builder a;
    // Stop keeps the single frame from playing again.
    a.getUrl(FsCommandPrefix + command, argument);
    a.op(Avm1Op::Stop);

    SwfWriter writer = movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

QByteArray SwfMovies::echoMovie(const QString &variable, const QString &command, SwfCompression compression)
{
    // The last value echoed is kept in a second variable. It starts unset, and StrictEquals never
    // matches an unset variable against a set one, so even an empty first value is sent.
    const QString last = variable + QStringLiteral("_echoed");

    Avm1Builder first;
    const Avm1Builder::Label unchanged = first.newLabel();
    first.push({Avm1Value::string(variable)});
    first.op(Avm1Op::GetVariable);
    first.pushString(last);
    first.op(Avm1Op::GetVariable);
    first.op(Avm1Op::StrictEquals);
    // StrictEquals leaves true when nothing has changed, and the branch then skips both the copy
    // and the send.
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
    // getUrl2 takes the value on top of the stack as the target and the prefixed command below it
    // as the URL.
    first.getUrl2(0);
    first.bind(unchanged);

    // gotoAndPlay(1), so the check repeats whatever the player's loop setting.
    Avm1Builder second;
    // Frame numbers here count from zero, so 0 is frame 1.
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
    // CallMethod below pops the name "call", the ExternalInterface object and the count 2, then
    // its two arguments, function first. It pushes the result on top of the URL pushed before,
    // where getUrl2 takes it as the target.
    a.push({Avm1Value::string(argument), Avm1Value::string(function), Avm1Value::integer(2)});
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
