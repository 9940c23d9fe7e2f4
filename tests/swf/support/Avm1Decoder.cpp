/*
 * Turns a block of AVM1 action bytes into an Avm1Program. decode walks the records, reading a
 * one-byte code and, for codes 0x80 and above, a 16-bit little-endian length and payload;
 * decodePayload then fills values, strings, number or target according to the opcode. After the
 * walk it checks that the block ended with End, that each branch lands on an action start and that
 * each function body ends on one. The first problem goes into errorString and stops decoding.
 * toListing and listing render the actions as text.
 */
#include "Avm1Decoder.h"

#include "Avm1Op.h"

#include <QSet>

#include <cstring>

namespace velorix {

namespace {

QString quoted(const QString &text)
{
    return Avm1Value::string(text).toListing();
}

/// Cursor over one payload; every read checks the bounds first.
class PayloadReader
{
public:
    // Keeps a reference, so the payload must outlive the reader.
    explicit PayloadReader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }

    // On failure, out and the position are left unchanged.
    bool u8(quint32 &out)
    {
        if (m_data.size() - m_pos < 1)
            return false;
        out = quint8(m_data[m_pos++]);
        return true;
    }

    bool u16(quint32 &out)
    {
        if (m_data.size() - m_pos < 2)
            return false;
        out = quint8(m_data[m_pos]) | (quint32(quint8(m_data[m_pos + 1])) << 8);
        m_pos += 2;
        return true;
    }

    bool u32(quint32 &out)
    {
        // Two little-endian halves give a little-endian word: bytes 01 02 03 04 read as
        // 0x04030201.
        quint32 low, high;
        if (!u16(low) || !u16(high))
            return false;
        out = low | (high << 16);
        return true;
    }

    bool string(QString &out)
    {
        // The NUL is consumed but not included; a lone NUL reads as an empty string.
        const int nul = m_data.indexOf('\0', m_pos);
        if (nul < 0)
            return false;
        out = QString::fromUtf8(m_data.constData() + m_pos, nul - m_pos);
        m_pos = nul + 1;
        return true;
    }

private:
    const QByteArray &m_data;
    int m_pos = 0;
};

// Reads one type byte and its value until the payload runs out. A non-empty result is the error
// message, and values decoded before it stay appended.
QString decodePush(Avm1Action &action)
{
    PayloadReader in(action.payload);
    while (!in.atEnd()) {
        quint32 type = 0, a = 0, b = 0;
        // Not checked, because atEnd has just guaranteed a byte.
        in.u8(type);
        switch (Avm1Value::Type(type)) {
        case Avm1Value::Type::String: {
            QString text;
            if (!in.string(text))
                return QStringLiteral("string without its terminating NUL");
            action.values.append(Avm1Value::string(text));
            break;
        }
        case Avm1Value::Type::Float: {
            if (!in.u32(a))
                return QStringLiteral("float cut off");
            float f;
            std::memcpy(&f, &a, sizeof f);
            action.values.append(Avm1Value::singleFloat(f));
            break;
        }
        case Avm1Value::Type::Null:
            action.values.append(Avm1Value::null());
            break;
        case Avm1Value::Type::Undefined:
            action.values.append(Avm1Value::undefined());
            break;
        case Avm1Value::Type::Register:
            if (!in.u8(a))
                return QStringLiteral("register number cut off");
            action.values.append(Avm1Value::reg(int(a)));
            break;
        case Avm1Value::Type::Boolean:
            if (!in.u8(a))
                return QStringLiteral("boolean cut off");
            action.values.append(Avm1Value::boolean(a != 0));
            break;
        case Avm1Value::Type::Double: {
            if (!in.u32(a) || !in.u32(b))
                return QStringLiteral("double cut off");
            // High word first, each word little-endian.
            const quint64 bits = (quint64(a) << 32) | b;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            action.values.append(Avm1Value::number(d));
            break;
        }
        case Avm1Value::Type::Integer:
            if (!in.u32(a))
                return QStringLiteral("integer cut off");
            // Reinterpreted as signed, so 0xFFFFFFFF becomes -1.
            action.values.append(Avm1Value::integer(qint32(a)));
            break;
        case Avm1Value::Type::Constant8:
            if (!in.u8(a))
                return QStringLiteral("constant index cut off");
            action.values.append(Avm1Value::constant(int(a)));
            break;
        case Avm1Value::Type::Constant16:
            if (!in.u16(a))
                return QStringLiteral("constant index cut off");
            action.values.append(Avm1Value::constant(int(a)));
            break;
        default:
            return QStringLiteral("unknown push type %1").arg(type);
        }
    }
    return {};
}

// Opcodes without a case here get no fields. Payload bytes beyond what a case reads are ignored.
QString decodePayload(Avm1Action &action)
{
    PayloadReader in(action.payload);
    quint32 n = 0;
    QString text;
    switch (action.code) {
    case Avm1Op::Push:
        return decodePush(action);
    case Avm1Op::GetUrl:
        for (int i = 0; i < 2; ++i) {
            if (!in.string(text))
                return QStringLiteral("string without its terminating NUL");
            action.strings.append(text);
        }
        return {};
    case Avm1Op::GetUrl2:
    case Avm1Op::StoreRegister:
        if (!in.u8(n))
            return QStringLiteral("payload cut off");
        action.number = int(n);
        return {};
    case Avm1Op::GotoFrame:
        if (!in.u16(n))
            return QStringLiteral("payload cut off");
        action.number = int(n);
        return {};
    case Avm1Op::SetTarget:
    case Avm1Op::GotoLabel:
        if (!in.string(text))
            return QStringLiteral("string without its terminating NUL");
        action.strings.append(text);
        return {};
    case Avm1Op::ConstantPool:
        if (!in.u16(n))
            return QStringLiteral("payload cut off");
        // A 16-bit count followed by that many NUL-terminated strings.
        for (quint32 i = 0; i < n; ++i) {
            if (!in.string(text))
                return QStringLiteral("constant %1 without its terminating NUL").arg(i);
            action.strings.append(text);
        }
        return {};
    // strings[0] is the name, possibly empty; the rest are the parameters; number is the body
    // size. The body is not in the payload; it follows this record.
    case Avm1Op::DefineFunction: {
        if (!in.string(text))
            return QStringLiteral("name without its terminating NUL");
        action.strings.append(text);
        if (!in.u16(n))
            return QStringLiteral("parameter count cut off");
        for (quint32 i = 0; i < n; ++i) {
            if (!in.string(text))
                return QStringLiteral("parameter %1 without its terminating NUL").arg(i);
            action.strings.append(text);
        }
        quint32 size = 0;
        if (!in.u16(size))
            return QStringLiteral("body size cut off");
        action.number = int(size);
        return {};
    }
    case Avm1Op::If:
    case Avm1Op::Jump:
        if (!in.u16(n))
            return QStringLiteral("branch offset cut off");
        // The offset is relative to the next action and is signed. An If at 20 of size 5 with
        // 0xFFF6, which is -10, targets 15.
        action.target = action.offset + action.size + qint16(quint16(n));
        return {};
    default:
        return {};
    }
}

} // namespace

QString Avm1Action::toListing() const
{
    const QString name = Avm1Op::name(code);
    QStringList parts;
    switch (code) {
    case Avm1Op::Push:
        for (const Avm1Value &value : values)
            parts.append(value.toListing());
        return name + QLatin1Char(' ') + parts.join(QLatin1String(", "));
    case Avm1Op::GetUrl:
    case Avm1Op::ConstantPool:
    case Avm1Op::SetTarget:
    case Avm1Op::GotoLabel:
        for (const QString &s : strings)
            parts.append(quoted(s));
        return name + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
    case Avm1Op::GetUrl2:
    case Avm1Op::GotoFrame:
    case Avm1Op::StoreRegister:
        return name + QLatin1Char(' ') + QString::number(number);
    case Avm1Op::If:
    case Avm1Op::Jump:
        return name + QStringLiteral(" @") + QString::number(target);
    case Avm1Op::DefineFunction:
        return QStringLiteral("%1 %2 (%3) size %4")
            .arg(name, quoted(strings.value(0)), strings.mid(1).join(QLatin1String(", ")))
            .arg(number);
    default:
        return name;
    }
}

// A linear search; -1 tells execute that the branch leads nowhere.
int Avm1Program::indexAt(int offset) const
{
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i].offset == offset)
            return i;
    }
    return -1;
}

QStringList Avm1Program::listing() const
{
    QStringList lines;
    for (const Avm1Action &action : actions) {
        // End is left out of the listing.
        if (action.code != Avm1Op::End)
            lines.append(action.toListing());
    }
    return lines;
}

Avm1Program Avm1Decoder::decode(const QByteArray &code)
{
    Avm1Program program;
    const int size = int(code.size());
    QVector<int> functionEnds;
    int pos = 0;
    bool ended = false;
    while (pos < size) {
        Avm1Action action;
        action.offset = pos;
        action.code = quint8(code[pos++]);
        // A set high bit marks an action carrying a length field and payload.
        if (action.code >= 0x80) {
            if (size - pos < 2) {
                program.errorString = QStringLiteral("Action at offset %1 is cut off").arg(action.offset);
                return program;
            }
            const int length = quint8(code[pos]) | (quint8(code[pos + 1]) << 8);
            pos += 2;
            if (length > size - pos) {
                program.errorString = QStringLiteral("%1 at offset %2 claims %3 bytes but only %4 remain")
                                          .arg(Avm1Op::name(action.code))
                                          .arg(action.offset)
                                          .arg(length)
                                          .arg(size - pos);
                return program;
            }
            action.payload = code.mid(pos, length);
            pos += length;
        }
        // Covers the code byte, the length field and the payload, so offset plus size is the next
        // action's offset.
        action.size = pos - action.offset;
        const QString error = decodePayload(action);
        if (!error.isEmpty()) {
            program.errorString = QStringLiteral("%1 at offset %2: %3")
                                      .arg(Avm1Op::name(action.code))
                                      .arg(action.offset)
                                      .arg(error);
            return program;
        }
        program.actions.append(action);
        if (action.code == Avm1Op::DefineFunction)
            functionEnds.append(pos + action.number);
        // Bytes after the first End are never decoded.
        if (action.code == Avm1Op::End) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        program.errorString = QStringLiteral("Actions do not end with End");
        return program;
    }

    QSet<int> starts;
    for (const Avm1Action &action : program.actions)
        starts.insert(action.offset);
    for (const Avm1Action &action : program.actions) {
        // Each branch must land on the offset of a decoded action; a target inside an action or
        // past End fails.
        if (action.target >= 0 || action.code == Avm1Op::If || action.code == Avm1Op::Jump) {
            if (!starts.contains(action.target)) {
                program.errorString = QStringLiteral("%1 at offset %2 goes to offset %3, which is not an action")
                                          .arg(Avm1Op::name(action.code))
                                          .arg(action.offset)
                                          .arg(action.target);
                return program;
            }
        }
    }
    // A body end must be an action start so execute's indexAt, after skipping the body, finds
    // where to resume.
    for (int end : functionEnds) {
        if (!starts.contains(end)) {
            program.errorString = QStringLiteral("A function body ends at offset %1, inside an action").arg(end);
            return program;
        }
    }
    return program;
}

} // namespace velorix
