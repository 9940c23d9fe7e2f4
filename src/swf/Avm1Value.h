#pragma once

#include <QString>

namespace velorix {

/// One value of an AVM1 Push action, in the encodings the format offers.
///
/// Strings are stored as UTF-8 in the movie (SWF 6 and later) and end at
/// their terminating NUL: a string holding U+0000 cannot be expressed and is
/// cut there when encoded.
class Avm1Value
{
public:
    /// Push value types, numbered as in the file.
    enum class Type : quint8 {
        String = 0,
        Float = 1,
        Null = 2,
        Undefined = 3,
        Register = 4,
        Boolean = 5,
        Double = 6,
        Integer = 7,
        Constant8 = 8,
        Constant16 = 9,
    };

    static Avm1Value string(const QString &text);
    static Avm1Value number(double value);   ///< pushed as a double
    static Avm1Value singleFloat(float value); ///< pushed as a 32-bit float
    static Avm1Value integer(qint32 value);
    static Avm1Value boolean(bool value);
    static Avm1Value null();
    static Avm1Value undefined();
    static Avm1Value reg(int index);          ///< value of register `index`
    static Avm1Value constant(int index);     ///< entry of the constant pool

    Type type() const { return m_type; }
    QString text() const { return m_text; }  ///< for String
    double numberValue() const { return m_number; } ///< for Float, Double, Integer, Boolean, Register, Constant*

    /// Short form for listings: "abc" quoted, 3, 1.5, true, null, undefined, r:1, c:2.
    QString toListing() const;

    bool operator==(const Avm1Value &other) const;
    bool operator!=(const Avm1Value &other) const { return !(*this == other); }

private:
    Avm1Value(Type type, double number, const QString &text = {}) : m_type(type), m_number(number), m_text(text) {}

    Type m_type = Type::Undefined;
    double m_number = 0.0;
    QString m_text;
};

} // namespace velorix
