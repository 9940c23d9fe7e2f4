#pragma once

#include "Avm1Value.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

namespace velorix {

/// One decoded action record.
struct Avm1Action
{
    int offset = 0;          ///< of the action code within the decoded block
    int size = 0;            ///< bytes of the whole record
    quint8 code = 0;
    QByteArray payload;      ///< raw payload (codes from 0x80 up)

    QVector<Avm1Value> values; ///< Push
    /// GetURL: URL, target. ConstantPool: the constants. DefineFunction: name,
    /// then the parameters. SetTarget, GotoLabel: the name.
    QStringList strings;
    /// GotoFrame: frame. GetURL2: flags. StoreRegister: register.
    /// DefineFunction: size of its body in bytes.
    int number = 0;
    /// If, Jump: offset of the action branched to.
    int target = -1;

    /// One line of listing, e.g. `Push "a", 3` or `If @42`.
    QString toListing() const;
};

/// A decoded block of actions.
struct Avm1Program
{
    QVector<Avm1Action> actions; ///< up to and including the End action
    QString errorString;         ///< empty when the block is well formed

    bool isValid() const { return errorString.isEmpty(); }
    /// Index of the action that starts at `offset`, or -1.
    int indexAt(int offset) const;
    /// toListing() of every action, End left out.
    QStringList listing() const;
};

/// Decodes AVM1 bytecode and checks that it is well formed: every record
/// inside the block, every payload readable for its code, every branch
/// landing on the start of an action, every function body ending on an
/// action boundary, and an End action closing the block (what a DoAction tag
/// needs). Decoding never crashes on bad input; it stops at the first fault
/// and reports it in errorString with the actions read so far.
class Avm1Decoder
{
public:
    static Avm1Program decode(const QByteArray &code);
};

} // namespace velorix
