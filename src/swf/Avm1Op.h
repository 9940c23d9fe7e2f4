#pragma once

#include <QString>

namespace velorix {

/// AVM1 action codes the project writes, plus the ones its listings name.
/// Codes from 0x80 up carry a 16-bit length and a payload.
namespace Avm1Op {
enum : quint8 {
    End = 0x00,
    NextFrame = 0x04,
    PreviousFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    Not = 0x12,
    Pop = 0x17,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    StringAdd = 0x21,
    Trace = 0x26,
    DefineLocal = 0x3C,
    CallFunction = 0x3D,
    Return = 0x3E,
    NewObject = 0x40,
    InitObject = 0x43,
    TypeOf = 0x44,
    Add2 = 0x47,
    Equals2 = 0x49,
    PushDuplicate = 0x4C,
    StackSwap = 0x4D,
    GetMember = 0x4E,
    SetMember = 0x4F,
    CallMethod = 0x52,
    StrictEquals = 0x66,
    GotoFrame = 0x81,
    GetUrl = 0x83,
    StoreRegister = 0x87,
    ConstantPool = 0x88,
    SetTarget = 0x8B,
    GotoLabel = 0x8C,
    Push = 0x96,
    Jump = 0x99,
    GetUrl2 = 0x9A,
    DefineFunction = 0x9B,
    If = 0x9D,
};

/// Name of an action code as listings show it ("GetVariable"); unknown
/// codes come out as "Action0xNN".
QString name(quint8 code);
}

} // namespace velorix
