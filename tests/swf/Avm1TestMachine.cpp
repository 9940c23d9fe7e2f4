/*
 * Interprets decoded AVM1 actions for tests, working on a stack of Value and looking names up
 * through a Scope: optional function locals, then the timeline object, then the globals. run and
 * runFrame enter execute on the level-0 timeline. CallFunction and CallMethod go through call,
 * which either invokes a native lambda or recurses into execute with fresh locals, counting
 * nesting in m_depth. Effects a player would show outward (fscommands, loads, external calls, goto
 * and play state) are only appended to public members. fail keeps the first message since run or
 * callCallback cleared it, so a fault deep in a nested call is the one reported.
 */
#include "Avm1TestMachine.h"

#include "Avm1Decoder.h"
#include "Avm1Op.h"
#include "SwfMovie.h"

#include <cmath>

namespace velorix {

using Value = Avm1TestMachine::Value;
using Object = Avm1TestMachine::Object;

namespace {

// Shares the pointer rather than copying the object, so Values built from the same object compare
// equal and see each other's property writes.
Value objectValue(const std::shared_ptr<Object> &object)
{
    Value v;
    v.kind = Value::Kind::Object;
    v.object = object;
    return v;
}

Value booleanValue(bool b)
{
    Value v;
    v.kind = Value::Kind::Boolean;
    v.boolean = b;
    return v;
}

Value numberValue(double d)
{
    Value v;
    v.kind = Value::Kind::Number;
    v.number = d;
    return v;
}

// Only native is set, which makes isFunction true and makes call take the native branch before any
// depth check.
Value nativeFunction(Avm1TestMachine::Native native)
{
    auto object = std::make_shared<Object>();
    object->native = std::move(native);
    return objectValue(object);
}

// StepLimit bounds the actions one execute may run, so a backward jump loop ends with an error
// instead of hanging a test. DepthLimit bounds nested script calls. Each nested execute counts its
// own steps.
constexpr int StepLimit = 100000;
constexpr int DepthLimit = 64;

} // namespace

Value Value::text(const QString &s)
{
    Value v;
    v.kind = Kind::String;
    v.string = s;
    return v;
}

Value Value::nullValue()
{
    Value v;
    v.kind = Kind::Null;
    return v;
}

// No conversion between kinds, so number 1 and string "1" differ. Objects compare by pointer
// identity, and NaN never equals NaN because plain double comparison is used.
bool Value::operator==(const Value &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Undefined:
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return boolean == other.boolean;
    case Kind::Number:
        return number == other.number;
    case Kind::String:
        return string == other.string;
    case Kind::Object:
        return object == other.object;
    }
    return false;
}

QString Value::toString() const
{
    switch (kind) {
    case Kind::Undefined:
        return QStringLiteral("undefined");
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Boolean:
        return boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Number:
        // NaN is checked first; otherwise it would reach the 'g' formatting below.
        if (std::isnan(number))
            return QStringLiteral("NaN");
        // Whole numbers under 1e15 in magnitude print as integers: 42.0 gives "42", -3.0 gives
        // "-3". 0.5 takes the 'g' path with 15 significant digits and gives "0.5". 1e15 itself
        // also takes that path and gives "1e+15".
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    case Kind::String:
        return string;
    case Kind::Object:
        // An Object value with a null pointer prints as "[object Object]".
        return object && object->isFunction() ? QStringLiteral("[type Function]") : QStringLiteral("[object Object]");
    }
    return {};
}

bool Value::toBoolean() const
{
    switch (kind) {
    case Kind::Undefined:
    case Kind::Null:
        return false;
    case Kind::Boolean:
        return boolean;
    case Kind::Number:
        // Zero and NaN are false; every other number, negative or infinite included, is true.
        return number != 0.0 && !std::isnan(number);
    case Kind::String:
        return !string.isEmpty(); // SWF 7 and later
    case Kind::Object:
        return true;
    }
    return false;
}

// level0 and globals are separate objects, so replaceLevel0 never drops the
// flash.external.ExternalInterface tree built below.
Avm1TestMachine::Avm1TestMachine()
    : m_level0(std::make_shared<Object>())
    , m_globals(std::make_shared<Object>())
{
    auto externalInterface = std::make_shared<Object>();
    externalInterface->properties.insert(
        QStringLiteral("addCallback"), nativeFunction([](Avm1TestMachine &m, const QVector<Value> &args) {
            // The callback is the third argument; the second is not read. A non-function third
            // argument returns false and registers nothing. A repeated name replaces the earlier
            // callback. An undefined name is stored under "undefined".
            if (args.size() < 3 || args[2].kind != Value::Kind::Object || !args[2].object->isFunction())
                return booleanValue(false);
            m.m_callbacks.insert(args[0].toString(), args[2]);
            return booleanValue(true);
        }));
    externalInterface->properties.insert(
        QStringLiteral("call"), nativeFunction([](Avm1TestMachine &m, const QVector<Value> &args) {
            if (args.isEmpty())
                return Value::nullValue();
            const QString name = args[0].toString();
            // Every call with a name is recorded before the handler is asked, even when no handler
            // is set. A call with no arguments is not recorded at all.
            const QVector<Value> rest = args.mid(1);
            m.externalCalls.append({name, rest});
            return m.externalHandler ? m.externalHandler(name, rest) : Value::nullValue();
        }));
    auto external = std::make_shared<Object>();
    external->properties.insert(QStringLiteral("ExternalInterface"), objectValue(externalInterface));
    auto flash = std::make_shared<Object>();
    flash->properties.insert(QStringLiteral("external"), objectValue(external));
    m_globals->properties.insert(QStringLiteral("flash"), objectValue(flash));
}

// Later failures while unwinding still return false but do not overwrite the first message.
// Returning false lets callers write `return fail(...)`.
bool Avm1TestMachine::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

// The block's return value is discarded. A Scope with null locals makes every assignment land on
// level0.
bool Avm1TestMachine::run(const QByteArray &code)
{
    m_error.clear();
    Value ignored;
    return execute(code, Scope{nullptr, m_level0}, &ignored);
}

// Stops at the first failing block. Later DoAction blocks of the same frame do not run.
bool Avm1TestMachine::runFrame(const SwfMovie &movie, int frame)
{
    for (const QByteArray &code : movie.frameActions(frame)) {
        if (!run(code))
            return false;
    }
    return true;
}

// Functions defined earlier keep their own timeline pointer, so they still read and write the old
// object. Callbacks and globals are untouched.
void Avm1TestMachine::replaceLevel0()
{
    m_level0 = std::make_shared<Object>();
}

// An unknown name gives undefined with no error. Faults during the call show up only in
// errorString.
Value Avm1TestMachine::callCallback(const QString &name, const QVector<Value> &arguments)
{
    m_error.clear();
    if (!m_callbacks.contains(name))
        return {};
    bool ok = true;
    return call(m_callbacks.value(name), Value(), arguments, &ok);
}

// Lookup order is the _level0 name, then locals (the parameters), then the timeline, then the
// globals. A parameter x therefore shadows a timeline x. A name found nowhere yields the default
// Value, which is undefined.
Value Avm1TestMachine::getVariable(const Scope &scope, const QString &name) const
{
    if (name == QLatin1String("_level0"))
        return objectValue(m_level0);
    if (scope.locals && scope.locals->contains(name))
        return scope.locals->value(name);
    if (scope.timeline && scope.timeline->properties.contains(name))
        return scope.timeline->properties.value(name);
    return m_globals->properties.value(name);
}

void Avm1TestMachine::setVariableIn(const Scope &scope, const QString &name, const Value &value)
{
    // Without DefineLocal a name that is not a parameter lives on the timeline.
    if (scope.locals && scope.locals->contains(name))
        scope.locals->insert(name, value);
    else if (scope.timeline)
        scope.timeline->properties.insert(name, value);
}

// The prefix match ignores case, so "fscommand:quit" with target "now" records command "quit" and
// argument "now". Any other URL is recorded as a load.
void Avm1TestMachine::getUrl(const QString &url, const QString &target)
{
    static const QString prefix = QStringLiteral("FSCommand:");
    if (url.startsWith(prefix, Qt::CaseInsensitive))
        fsCommands.append({url.mid(prefix.size()), target});
    else
        loads.append({url, target});
}

// ok is written only on failure or by execute, so callers must set it to true first. Natives
// bypass the depth limit and never touch ok.
Value Avm1TestMachine::call(const Value &function, const Value &thisValue, const QVector<Value> &arguments, bool *ok)
{
    Q_UNUSED(thisValue)
    if (function.kind != Value::Kind::Object || !function.object->isFunction()) {
        *ok = fail(QStringLiteral("call of something that is not a function"));
        return {};
    }
    if (function.object->native)
        return function.object->native(*this, arguments);
    if (m_depth >= DepthLimit) {
        *ok = fail(QStringLiteral("recursion too deep"));
        return {};
    }
    // Missing arguments become undefined through QVector::value, and extra ones are dropped. The
    // Scope points at this C++ local for the whole nested execute.
    QHash<QString, Value> locals;
    for (int i = 0; i < function.object->parameters.size(); ++i)
        locals.insert(function.object->parameters[i], arguments.value(i));
    // Stays undefined when the body finishes without Return, because the appended End ends execute
    // with true.
    Value returned;
    ++m_depth;
    *ok = execute(function.object->code, Scope{&locals, function.object->timeline}, &returned);
    --m_depth;
    return returned;
}

// The code is decoded afresh on every call, so each function call decodes its body again.
bool Avm1TestMachine::execute(const QByteArray &code, Scope scope, Value *returned)
{
    const Avm1Program program = Avm1Decoder::decode(code);
    if (!program.isValid())
        return fail(QStringLiteral("undecodable actions: ") + program.errorString);

    // The stack is local to one execute, so a function body cannot see its caller's operands. pop
    // never fails outright: it flags underflow and returns undefined so the case can finish, and
    // the flag becomes a failure after the switch.
    QVector<Value> stack;
    bool underflow = false;
    auto pop = [&]() {
        if (stack.isEmpty()) {
            underflow = true;
            return Value();
        }
        return stack.takeLast();
    };

    int index = 0;
    // Steps count every action run, repeats through jumps included. The check comes before each
    // action, so at most StepLimit + 1 actions run.
    for (int steps = 0; index < program.actions.size(); ++steps) {
        if (steps > StepLimit)
            return fail(QStringLiteral("step limit reached"));
        const Avm1Action &a = program.actions[index];
        // Defaults to the next action. Branch cases overwrite it with indexAt's result, which is
        // -1 when no action starts at the target.
        int next = index + 1;
        switch (a.code) {
        case Avm1Op::End:
            return true;
        case Avm1Op::Push:
            for (const Avm1Value &v : a.values) {
                switch (v.type()) {
                case Avm1Value::Type::String:
                    stack.append(Value::text(v.text()));
                    break;
                case Avm1Value::Type::Float:
                case Avm1Value::Type::Double:
                case Avm1Value::Type::Integer:
                    stack.append(numberValue(v.numberValue()));
                    break;
                case Avm1Value::Type::Null:
                    stack.append(Value::nullValue());
                    break;
                case Avm1Value::Type::Undefined:
                    stack.append(Value());
                    break;
                case Avm1Value::Type::Boolean:
                    // The boolean comes back through numberValue; any non-zero value is true.
                    stack.append(booleanValue(v.numberValue() != 0.0));
                    break;
                // Register and constant-pool references end the run here.
                default:
                    return fail(QStringLiteral("push of registers or constants is not supported here"));
                }
            }
            break;
        case Avm1Op::Pop:
            pop();
            break;
        case Avm1Op::PushDuplicate: {
            const Value v = pop();
            stack.append(v);
            stack.append(v);
            break;
        }
        case Avm1Op::StackSwap: {
            const Value top = pop();
            const Value below = pop();
            stack.append(top);
            stack.append(below);
            break;
        }
        case Avm1Op::GetVariable:
            // The name goes through toString, so a pushed number 5 looks up "5".
            stack.append(getVariable(scope, pop().toString()));
            break;
        case Avm1Op::SetVariable: {
            const Value value = pop();
            // The value sits on top of the name, so it is popped first.
            setVariableIn(scope, pop().toString(), value);
            break;
        }
        case Avm1Op::GetMember: {
            const QString name = pop().toString();
            const Value object = pop();
            // Reading from a non-object, or reading a missing property, gives undefined. Only the
            // object's own properties are searched.
            stack.append(object.kind == Value::Kind::Object ? object.object->properties.value(name) : Value());
            break;
        }
        case Avm1Op::SetMember: {
            const Value value = pop();
            const QString name = pop().toString();
            const Value object = pop();
            // A write to a non-object is dropped without error.
            if (object.kind == Value::Kind::Object)
                object.object->properties.insert(name, value);
            break;
        }
        case Avm1Op::CallMethod:
        case Avm1Op::CallFunction: {
            // From the top, the stack holds the name, the object (CallMethod only), the count,
            // then the arguments with the first on top. For bottom-to-top "b", "a", 2, "f",
            // CallFunction calls f("a", "b").
            const Value name = pop();
            const Value object = a.code == Avm1Op::CallMethod ? pop() : Value();
            const Value count = pop();
            // This check keeps the argument loop from underflowing. A fractional count is
            // truncated by int(): 1.5 with three values left takes one argument.
            if (count.kind != Value::Kind::Number || count.number < 0 || count.number > stack.size())
                return fail(QStringLiteral("bad argument count at offset %1").arg(a.offset));
            QVector<Value> arguments;
            for (int i = 0; i < int(count.number); ++i)
                arguments.append(pop());
            Value function;
            // CallMethod with an empty or undefined name calls the object itself. A named method
            // on a non-object leaves function undefined, so call fails.
            if (a.code == Avm1Op::CallFunction)
                function = getVariable(scope, name.toString());
            else if (name.kind == Value::Kind::Undefined || name.toString().isEmpty())
                function = object;
            else if (object.kind == Value::Kind::Object)
                function = object.object->properties.value(name.toString());
            bool ok = true;
            const Value result = call(function, object, arguments, &ok);
            if (!ok)
                return false;
            stack.append(result);
            break;
        }
        case Avm1Op::DefineFunction: {
            // The body is the a.number bytes right after this record. An End byte is appended so
            // the body decodes as a complete program. DefineFunction at offset 10 with size 20 and
            // body 15 takes bytes 30 to 44, and execution resumes at 45.
            const int bodyStart = a.offset + a.size;
            auto function = std::make_shared<Object>();
            function->code = code.mid(bodyStart, a.number) + QByteArray(1, char(Avm1Op::End));
            function->parameters = a.strings.mid(1);
            // Captures the defining timeline, so later calls use its variables even after
            // replaceLevel0.
            function->timeline = scope.timeline;
            // An empty name makes an anonymous function, which is pushed. Otherwise it is stored
            // like SetVariable: into locals if a parameter has that name, else onto the timeline.
            if (a.strings.value(0).isEmpty())
                stack.append(objectValue(function));
            else
                setVariableIn(scope, a.strings.value(0), objectValue(function));
            // Skips the body in the current program; the decoder has checked that an action starts
            // there.
            next = program.indexAt(bodyStart + a.number);
            break;
        }
        case Avm1Op::Return:
            *returned = pop();
            // An empty stack here fails instead of returning undefined.
            return !underflow || fail(QStringLiteral("stack underflow at offset %1").arg(a.offset));
        case Avm1Op::Not:
            stack.append(booleanValue(!pop().toBoolean()));
            break;
        case Avm1Op::StrictEquals: {
            const Value b = pop();
            const Value a2 = pop();
            // The right operand is on top, so it is popped first.
            stack.append(booleanValue(a2 == b));
            break;
        }
        case Avm1Op::If:
            // The target was precomputed by the decoder from the If's end offset plus its signed
            // offset.
            if (pop().toBoolean())
                next = program.indexAt(a.target);
            break;
        case Avm1Op::Jump:
            next = program.indexAt(a.target);
            break;
        case Avm1Op::GetUrl:
            getUrl(a.strings.value(0), a.strings.value(1));
            break;
        case Avm1Op::GetUrl2: {
            // Any non-zero flags end the run.
            if (a.number != 0)
                return fail(QStringLiteral("GetURL2 flags other than 0 are not supported here"));
            const QString target = pop().toString();
            const QString url = pop().toString();
            // Nothing is recorded if either pop underflowed; the failure follows after the switch.
            if (!underflow)
                getUrl(url, target);
            break;
        }
        case Avm1Op::GotoFrame:
            // Only the latest GotoFrame number is kept; no frame actually changes.
            lastGotoFrame = a.number;
            break;
        case Avm1Op::Play:
            playing = true;
            break;
        case Avm1Op::Stop:
            playing = false;
            break;
        default:
            return fail(QStringLiteral("unsupported action %1").arg(Avm1Op::name(a.code)));
        }
        // Turns any empty-stack pop during this action into a failure that names the action.
        if (underflow)
            return fail(QStringLiteral("stack underflow at offset %1 (%2)").arg(a.offset).arg(Avm1Op::name(a.code)));
        if (next < 0)
            return fail(QStringLiteral("branch at offset %1 leads nowhere").arg(a.offset));
        index = next;
    }
    return true;
}

} // namespace velorix
