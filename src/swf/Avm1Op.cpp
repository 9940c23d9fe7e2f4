/*
 * Maps an AVM1 action code to a readable name, which Avm1Builder uses in its error messages. Codes
 * without a case get a generic name built from their hex value, so every byte value yields some
 * text.
 */
#include "Avm1Op.h"

namespace velorix {

QString Avm1Op::name(quint8 code)
{
    // The cases below 0x80 name single-byte actions. From 0x81 on, each named action is one that
    // Avm1Builder::action writes with a 16-bit length and a payload, since action splits on the
    // same 0x80 boundary.
    switch (code) {
    // This is the action that code() appends after the resolved bytes.
    case 0x00: return QStringLiteral("End");
    case 0x04: return QStringLiteral("NextFrame");
    case 0x05: return QStringLiteral("PreviousFrame");
    case 0x06: return QStringLiteral("Play");
    case 0x07: return QStringLiteral("Stop");
    case 0x08: return QStringLiteral("ToggleQuality");
    case 0x09: return QStringLiteral("StopSounds");
    case 0x0A: return QStringLiteral("Add");
    case 0x0B: return QStringLiteral("Subtract");
    case 0x0C: return QStringLiteral("Multiply");
    case 0x0D: return QStringLiteral("Divide");
    case 0x0E: return QStringLiteral("Equals");
    case 0x0F: return QStringLiteral("Less");
    case 0x10: return QStringLiteral("And");
    case 0x11: return QStringLiteral("Or");
    case 0x12: return QStringLiteral("Not");
    case 0x13: return QStringLiteral("StringEquals");
    case 0x14: return QStringLiteral("StringLength");
    case 0x15: return QStringLiteral("StringExtract");
    // Codes skipped between the cases, such as 0x16, 0x19 and 0x80, fall to the default name.
    case 0x17: return QStringLiteral("Pop");
    case 0x18: return QStringLiteral("ToInteger");
    case 0x1C: return QStringLiteral("GetVariable");
    case 0x1D: return QStringLiteral("SetVariable");
    case 0x20: return QStringLiteral("SetTarget2");
    case 0x21: return QStringLiteral("StringAdd");
    case 0x22: return QStringLiteral("GetProperty");
    case 0x23: return QStringLiteral("SetProperty");
    case 0x24: return QStringLiteral("CloneSprite");
    case 0x25: return QStringLiteral("RemoveSprite");
    case 0x26: return QStringLiteral("Trace");
    case 0x27: return QStringLiteral("StartDrag");
    case 0x28: return QStringLiteral("EndDrag");
    case 0x29: return QStringLiteral("StringLess");
    case 0x2A: return QStringLiteral("Throw");
    case 0x2B: return QStringLiteral("CastOp");
    case 0x2C: return QStringLiteral("ImplementsOp");
    case 0x30: return QStringLiteral("RandomNumber");
    case 0x31: return QStringLiteral("MBStringLength");
    case 0x32: return QStringLiteral("CharToAscii");
    case 0x33: return QStringLiteral("AsciiToChar");
    case 0x34: return QStringLiteral("GetTime");
    case 0x35: return QStringLiteral("MBStringExtract");
    case 0x36: return QStringLiteral("MBCharToAscii");
    case 0x37: return QStringLiteral("MBAsciiToChar");
    case 0x3A: return QStringLiteral("Delete");
    case 0x3B: return QStringLiteral("Delete2");
    case 0x3C: return QStringLiteral("DefineLocal");
    case 0x3D: return QStringLiteral("CallFunction");
    case 0x3E: return QStringLiteral("Return");
    case 0x3F: return QStringLiteral("Modulo");
    case 0x40: return QStringLiteral("NewObject");
    case 0x41: return QStringLiteral("DefineLocal2");
    case 0x42: return QStringLiteral("InitArray");
    case 0x43: return QStringLiteral("InitObject");
    case 0x44: return QStringLiteral("TypeOf");
    case 0x45: return QStringLiteral("TargetPath");
    case 0x46: return QStringLiteral("Enumerate");
    case 0x47: return QStringLiteral("Add2");
    case 0x48: return QStringLiteral("Less2");
    case 0x49: return QStringLiteral("Equals2");
    case 0x4A: return QStringLiteral("ToNumber");
    case 0x4B: return QStringLiteral("ToString");
    case 0x4C: return QStringLiteral("PushDuplicate");
    case 0x4D: return QStringLiteral("StackSwap");
    case 0x4E: return QStringLiteral("GetMember");
    case 0x4F: return QStringLiteral("SetMember");
    case 0x50: return QStringLiteral("Increment");
    case 0x51: return QStringLiteral("Decrement");
    case 0x52: return QStringLiteral("CallMethod");
    case 0x53: return QStringLiteral("NewMethod");
    case 0x54: return QStringLiteral("InstanceOf");
    case 0x55: return QStringLiteral("Enumerate2");
    case 0x60: return QStringLiteral("BitAnd");
    case 0x61: return QStringLiteral("BitOr");
    case 0x62: return QStringLiteral("BitXor");
    case 0x63: return QStringLiteral("BitLShift");
    case 0x64: return QStringLiteral("BitRShift");
    case 0x65: return QStringLiteral("BitURShift");
    case 0x66: return QStringLiteral("StrictEquals");
    case 0x67: return QStringLiteral("Greater");
    case 0x68: return QStringLiteral("StringGreater");
    case 0x69: return QStringLiteral("Extends");
    // The cases from here on have codes of 0x80 and above.
    case 0x81: return QStringLiteral("GotoFrame");
    case 0x83: return QStringLiteral("GetURL");
    case 0x87: return QStringLiteral("StoreRegister");
    case 0x88: return QStringLiteral("ConstantPool");
    case 0x8A: return QStringLiteral("WaitForFrame");
    case 0x8B: return QStringLiteral("SetTarget");
    case 0x8C: return QStringLiteral("GotoLabel");
    case 0x8D: return QStringLiteral("WaitForFrame2");
    case 0x8E: return QStringLiteral("DefineFunction2");
    case 0x8F: return QStringLiteral("Try");
    case 0x94: return QStringLiteral("With");
    case 0x96: return QStringLiteral("Push");
    case 0x99: return QStringLiteral("Jump");
    case 0x9A: return QStringLiteral("GetURL2");
    case 0x9B: return QStringLiteral("DefineFunction");
    case 0x9D: return QStringLiteral("If");
    case 0x9E: return QStringLiteral("Call");
    case 0x9F: return QStringLiteral("GotoFrame2");
    // The quint8 promotes to int, so it is formatted as a number, in at least two lowercase hex
    // digits padded with '0'. For example, 0x16 gives "Action0x16", 0x01 gives "Action0x01" and
    // 0xA0 gives "Action0xa0".
    default: return QStringLiteral("Action0x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
}

} // namespace velorix
