/*
 * Encodes AVM1 actions into m_bytes. Every action starts with its code byte, and codes from 0x80
 * up add a 16-bit payload length followed by the payload. Branches are written with a zeroed
 * offset and listed in m_branches, while labels store their byte position in m_labels once bound.
 * resolved() patches a copy of the bytes, so the builder can keep growing after body() or code().
 * Only the first error is kept in m_error, and every output method goes through resolved(), which
 * reports it.
 */
#include "Avm1Builder.h"
#include "LittleEndian.h"

#include "Avm1Op.h"

#include <cstring>

namespace velorix {

namespace {

/// NUL-terminated UTF-8; a NUL inside the text ends the string there.
void appendString(QByteArray &out, const QString &text)
{
    // An embedded NUL would end the string early for the reader and shift every later field, so
    // the text is cut there. For example, "ab\0cd" is written as "ab" plus the terminator, 3
    // bytes.
    QByteArray utf8 = text.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    out.append(utf8);
    out.append('\0');
}

void appendValue(QByteArray &out, const Avm1Value &value)
{
    // The type byte comes first for every value. For Null and Undefined it is the whole encoding.
    out.append(char(value.type()));
    switch (value.type()) {
    case Avm1Value::Type::String:
        appendString(out, value.text());
        break;
    case Avm1Value::Type::Float: {
        // The number is narrowed to single precision before its bits are taken, so 0.1 is stored
        // inexactly.
        const float f = float(value.numberValue());
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        appendU32(out, bits);
        break;
    }
    case Avm1Value::Type::Null:
    case Avm1Value::Type::Undefined:
        break;
    case Avm1Value::Type::Register:
    case Avm1Value::Type::Boolean:
    case Avm1Value::Type::Constant8:
        // These types take a single byte, so the value must lie in 0..255.
        out.append(char(quint8(value.numberValue())));
        break;
    case Avm1Value::Type::Double: {
        // AVM1 keeps a double as two little-endian 32-bit words, high word first.
        const double d = value.numberValue();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        // For 1.0 the bits are 0x3FF0000000000000, written as the word 0x3FF00000 and then 0.
        appendU32(out, quint32(bits >> 32));
        appendU32(out, quint32(bits));
        break;
    }
    case Avm1Value::Type::Integer:
        // Converting through qint32 keeps two's complement, so -1 is written as 0xFFFFFFFF.
        appendU32(out, quint32(qint32(value.numberValue())));
        break;
    case Avm1Value::Type::Constant16:
        appendU16(out, quint16(value.numberValue()));
        break;
    }
}

} // namespace

void Avm1Builder::action(quint8 code, const QByteArray &payload)
{
    m_bytes.append(char(code));
    // Codes below 0x80 get no length or payload, and any payload passed with them is dropped.
    if (code < 0x80)
        return;
    // The error is recorded, but the action is still appended.
    if (payload.size() > 0xffff && m_error.isEmpty())
        m_error = QStringLiteral("%1 action of %2 bytes exceeds 65535").arg(Avm1Op::name(code)).arg(payload.size());
    appendU16(m_bytes, quint32(payload.size()));
    m_bytes.append(payload);
}

void Avm1Builder::op(quint8 code)
{
    // A payload code with no payload records an error and is then written with length 0.
    if (code >= 0x80 && m_error.isEmpty())
        m_error = QStringLiteral("%1 needs a payload").arg(Avm1Op::name(code));
    action(code, {});
}

void Avm1Builder::push(const QVector<Avm1Value> &values)
{
    QByteArray payload;
    for (const Avm1Value &value : values)
        appendValue(payload, value);
    action(Avm1Op::Push, payload);
}

void Avm1Builder::getUrl(const QString &url, const QString &target)
{
    QByteArray payload;
    appendString(payload, url);
    appendString(payload, target);
    action(Avm1Op::GetUrl, payload);
}

void Avm1Builder::getUrl2(quint8 flags)
{
    action(Avm1Op::GetUrl2, QByteArray(1, char(flags)));
}

void Avm1Builder::gotoFrame(int frame)
{
    QByteArray payload;
    appendU16(payload, quint32(frame));
    action(Avm1Op::GotoFrame, payload);
}

void Avm1Builder::callMethod(const QString &variable, const QString &method, const QVector<Avm1Value> &args)
{
    // The arguments go on the stack last first, then their count.
    for (auto it = args.crbegin(); it != args.crend(); ++it)
        push(*it);
    push(Avm1Value::integer(int(args.size())));
    pushString(variable);
    op(Avm1Op::GetVariable);
    pushString(method);
    op(Avm1Op::CallMethod);
    op(Avm1Op::Pop);
}

void Avm1Builder::storeRegister(int index)
{
    // The int is converted to quint8, so index 256 is written as 0.
    action(Avm1Op::StoreRegister, QByteArray(1, char(quint8(index))));
}

void Avm1Builder::constantPool(const QStringList &constants)
{
    QByteArray payload;
    appendU16(payload, quint32(constants.size()));
    for (const QString &constant : constants)
        appendString(payload, constant);
    action(Avm1Op::ConstantPool, payload);
}

void Avm1Builder::defineFunction(const QString &name, const QStringList &parameters, const Avm1Builder &body)
{
    QString bodyError;
    // The body is resolved on its own with its own labels. Because branch offsets are relative,
    // its bytes can follow this action unchanged.
    const QByteArray code = body.resolved(&bodyError);
    if (!bodyError.isEmpty() && m_error.isEmpty())
        m_error = QStringLiteral("Function %1: %2").arg(name, bodyError);
    // The body's size must fit the 16-bit field written below.
    if (code.size() > 0xffff && m_error.isEmpty())
        m_error = QStringLiteral("Function %1 is longer than 65535 bytes").arg(name);
    QByteArray payload;
    appendString(payload, name);
    appendU16(payload, quint32(parameters.size()));
    for (const QString &parameter : parameters)
        appendString(payload, parameter);
    // The body follows the action directly; the action only states its size.
    appendU16(payload, quint32(code.size()));
    action(Avm1Op::DefineFunction, payload);
    // The body goes after the action, outside the payload length it declares.
    m_bytes.append(code);
}

Avm1Builder::Label Avm1Builder::newLabel()
{
    // A label's id is its index, and its position stays -1 until bind().
    m_labels.append(-1);
    return Label{int(m_labels.size()) - 1};
}

void Avm1Builder::bind(Label label)
{
    // Unknown ids are ignored. Binding a label twice moves it to the later position.
    if (label.id >= 0 && label.id < m_labels.size())
        m_labels[label.id] = int(m_bytes.size());
}

void Avm1Builder::jump(Label label)
{
    action(Avm1Op::Jump, QByteArray(2, '\0'));
    // The offset field is the last two bytes of the action just written: code, 2-byte length, then
    // the field.
    m_branches.append({int(m_bytes.size()) - 2, label.id});
}

void Avm1Builder::branchIfTrue(Label label)
{
    action(Avm1Op::If, QByteArray(2, '\0'));
    m_branches.append({int(m_bytes.size()) - 2, label.id});
}

QByteArray Avm1Builder::resolved(QString *error) const
{
    if (!m_error.isEmpty()) {
        *error = m_error;
        return {};
    }
    QByteArray bytes = m_bytes;
    for (const Branch &branch : m_branches) {
        if (branch.label < 0 || branch.label >= m_labels.size() || m_labels[branch.label] < 0) {
            *error = QStringLiteral("Branch at offset %1 goes to an unbound label").arg(branch.fieldOffset - 3);
            return {};
        }
        // Offsets count from the end of the branch action, which ends with this field.
        const int offset = m_labels[branch.label] - (branch.fieldOffset + 2);
        if (offset < -32768 || offset > 32767) {
            *error = QStringLiteral("Branch at offset %1 is too far for a 16-bit offset").arg(branch.fieldOffset - 3);
            return {};
        }
        // The low byte is written first.
        bytes[branch.fieldOffset] = char(offset & 0xff);
        bytes[branch.fieldOffset + 1] = char((offset >> 8) & 0xff);
    }
    error->clear();
    return bytes;
}

// The error text is discarded here. errorString() reports it.
QByteArray Avm1Builder::body() const
{
    QString error;
    return resolved(&error);
}

QByteArray Avm1Builder::code() const
{
    QString error;
    QByteArray bytes = resolved(&error);
    if (!error.isEmpty())
        return {};
    // End is appended only to successful output, so a failure yields an empty array, not a lone
    // End.
    bytes.append(char(Avm1Op::End));
    return bytes;
}

QString Avm1Builder::errorString() const
{
    QString error;
    // The error is found by resolving all the bytes again.
    resolved(&error);
    return error;
}

} // namespace velorix
