#include "HostMovies.h"

#include "Avm1Builder.h"
#include "Avm1Op.h"
#include "SwfMovie.h"

namespace velorix {

SwfWriter HostMovies::movieWriter()
{
    SwfWriter writer(8);
    writer.setFileAttributes(SwfFileAttribute::UseNetwork);
    writer.setFrameSize(800, 595);
    writer.setFrameRate(24);
    writer.setBackgroundColor(0xffffff);
    return writer;
}

void HostMovies::pushExternalInterface(Avm1Builder &a)
{
    a.pushString(QStringLiteral("flash"));
    a.op(Avm1Op::GetVariable);
    a.pushString(QStringLiteral("external"));
    a.op(Avm1Op::GetMember);
    a.pushString(QStringLiteral("ExternalInterface"));
    a.op(Avm1Op::GetMember);
}

namespace {

/// ExternalInterface.addCallback(name, null, <function on the stack>).
void addCallback(Avm1Builder &a, const QString &name)
{
    // Arguments go on the stack last first: the function is already there.
    a.push({Avm1Value::null(), Avm1Value::string(name), Avm1Value::integer(3)});
    HostMovies::pushExternalInterface(a);
    a.pushString(QStringLiteral("addCallback"));
    a.op(Avm1Op::CallMethod);
    a.op(Avm1Op::Pop);
}

} // namespace

QByteArray HostMovies::wrapperMovie(const QString &urlParameter, SwfCompression compression)
{
    const QString level0 = QStringLiteral("_level0");
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");

    // function (name, value) {
    //     _level0[name] = value === null || value === undefined ? "" : value; }
    // `_level0` is looked up on each call, so it reaches whatever movie holds
    // level 0 by then, not the wrapper. The engine page leaves an empty value
    // out (the engine would turn it into the text "null"); a reply such as
    // "UsersFiles=" must still read as "".
    Avm1Builder setter;
    const Avm1Builder::Label empty = setter.newLabel();
    const Avm1Builder::Label keep = setter.newLabel();
    setter.pushString(level0);
    setter.op(Avm1Op::GetVariable);
    setter.pushString(name);
    setter.op(Avm1Op::GetVariable);
    setter.pushString(value);
    setter.op(Avm1Op::GetVariable);
    setter.op(Avm1Op::PushDuplicate);
    setter.push(Avm1Value::null());
    setter.op(Avm1Op::StrictEquals);
    setter.branchIfTrue(empty);
    setter.op(Avm1Op::PushDuplicate);
    setter.push(Avm1Value::undefined());
    setter.op(Avm1Op::StrictEquals);
    setter.op(Avm1Op::Not);
    setter.branchIfTrue(keep);
    setter.bind(empty);
    setter.op(Avm1Op::Pop);
    setter.pushString(QString());
    setter.bind(keep);
    setter.op(Avm1Op::SetMember);

    // function (name) { return _level0[name]; }
    Avm1Builder getter;
    getter.pushString(level0);
    getter.op(Avm1Op::GetVariable);
    getter.pushString(name);
    getter.op(Avm1Op::GetVariable);
    getter.op(Avm1Op::GetMember);
    getter.op(Avm1Op::Return);

    Avm1Builder a;
    a.defineFunction(QString(), {name, value}, setter);
    addCallback(a, QStringLiteral("SetVariable"));
    a.defineFunction(QString(), {name}, getter);
    addCallback(a, QStringLiteral("GetVariable"));

    // if (movieUrl) loadMovieNum(movieUrl, 0);
    const Avm1Builder::Label done = a.newLabel();
    a.pushString(urlParameter);
    a.op(Avm1Op::GetVariable);
    a.op(Avm1Op::Not);
    a.branchIfTrue(done);
    a.pushString(urlParameter);
    a.op(Avm1Op::GetVariable);
    a.pushString(level0);
    a.getUrl2(0);
    a.bind(done);
    a.op(Avm1Op::Stop);

    SwfWriter writer = movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray(compression);
}

} // namespace velorix
