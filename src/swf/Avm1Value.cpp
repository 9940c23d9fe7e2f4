/*
 * Builds Push values through named constructors that fill a private type, number and text triple,
 * renders them as listing text, and compares them by encoding. Every kind but String keeps its
 * payload in the double, so booleans become 1 or 0 and register and pool indices are stored as
 * numbers.
 */
#include "Avm1Value.h"

namespace velorix {

Avm1Value Avm1Value::string(const QString &text)
{
    return Avm1Value(Type::String, 0.0, text);
}

Avm1Value Avm1Value::number(double value)
{
    return Avm1Value(Type::Double, value);
}

Avm1Value Avm1Value::singleFloat(float value)
{
    return Avm1Value(Type::Float, value);
}

Avm1Value Avm1Value::integer(qint32 value)
{
    return Avm1Value(Type::Integer, value);
}

Avm1Value Avm1Value::boolean(bool value)
{
    return Avm1Value(Type::Boolean, value ? 1.0 : 0.0);
}

Avm1Value Avm1Value::null()
{
    return Avm1Value(Type::Null, 0.0);
}

Avm1Value Avm1Value::undefined()
{
    return Avm1Value(Type::Undefined, 0.0);
}

Avm1Value Avm1Value::reg(int index)
{
    return Avm1Value(Type::Register, index);
}

Avm1Value Avm1Value::constant(int index)
{
    // Indices up to 255 fit the one-byte form: constant(255) is Constant8, constant(300) is
    // Constant16, and both list as c:N.
    return Avm1Value(index > 255 ? Type::Constant16 : Type::Constant8, index);
}

QString Avm1Value::toListing() const
{
    switch (m_type) {
    case Type::String: {
        QString escaped = m_text;
        // Backslashes are doubled before quotes are escaped, so the backslash added for a quote
        // stays single: a"b lists as "a\"b".
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    case Type::Float:
    case Type::Double:
    case Type::Integer:
        // Seventeen significant digits are enough to tell any two distinct doubles apart, while
        // 'g' still keeps short values short: 3 lists as 3 and 1.5 as 1.5.
        return QString::number(m_number, 'g', 17);
    case Type::Null:
        return QStringLiteral("null");
    case Type::Undefined:
        return QStringLiteral("undefined");
    case Type::Register:
        return QStringLiteral("r:%1").arg(int(m_number));
    case Type::Boolean:
        return m_number != 0.0 ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Constant8:
    case Type::Constant16:
        return QStringLiteral("c:%1").arg(int(m_number));
    }
    return {};
}

bool Avm1Value::operator==(const Avm1Value &other) const
{
    // The type decides first, so integer(1) and number(1) differ because each is written with a
    // different encoding.
    if (m_type != other.m_type)
        return false;
    if (m_type == Type::String)
        return m_text == other.m_text;
    // Same bits for NaN and signed zero alike: the comparison is about encodings.
    return m_number == other.m_number || (m_number != m_number && other.m_number != other.m_number);
}

} // namespace velorix
