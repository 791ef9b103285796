// The action table: every action code the model knows with its class and family. Actions without
// operands are generated from the first list; the operand actions (Actions.h) are listed in the
// second. The XML names come from the action-name table of the XML helpers.
#pragma once
#include "swf/actions/Actions.h"

namespace quire {

// X(code, class-name suffix, family) for actions whose record is the code alone (or, for 0x9E, the
// code with Length 0).
#define QUIRE_SIMPLE_ACTIONS(X)                                                                                  \
  X(0x04, NextFrame, TSWFAction) X(0x05, PreviousFrame, TSWFAction) X(0x06, Play, TSWFAction)                   \
  X(0x07, Stop, TSWFAction) X(0x08, ToggleQuality, TSWFAction) X(0x09, StopSounds, TSWFAction)                 \
  X(0x0A, Add, TSWFAction4) X(0x0B, Subtract, TSWFAction4) X(0x0C, Multiply, TSWFAction4)                      \
  X(0x0D, Divide, TSWFAction4) X(0x0E, Equals, TSWFAction4) X(0x0F, Less, TSWFAction4)                         \
  X(0x10, And, TSWFAction4) X(0x11, Or, TSWFAction4) X(0x12, Not, TSWFAction4)                                 \
  X(0x13, StringEquals, TSWFAction4) X(0x14, StringLength, TSWFAction4) X(0x15, StringExtract, TSWFAction4)    \
  X(0x17, Pop, TSWFAction4) X(0x18, ToInteger, TSWFAction4) X(0x1C, GetVariable, TSWFAction4)                  \
  X(0x1D, SetVariable, TSWFAction4) X(0x20, SetTarget2, TSWFAction4) X(0x21, StringAdd, TSWFAction4)           \
  X(0x22, GetProperty, TSWFAction4) X(0x23, SetProperty, TSWFAction4) X(0x24, CloneSprite, TSWFAction4)        \
  X(0x25, RemoveSprite, TSWFAction4) X(0x26, Trace, TSWFAction4) X(0x27, StartDrag, TSWFAction4)               \
  X(0x28, EndDrag, TSWFAction4) X(0x29, StringLess, TSWFAction4) X(0x2D, FSCommand2, TSWFAction4)              \
  X(0x30, RandomNumber, TSWFAction4) X(0x31, MBStringLength, TSWFAction4) X(0x32, CharToAscii, TSWFAction4)    \
  X(0x33, AsciiToChar, TSWFAction4) X(0x34, GetTime, TSWFAction4) X(0x35, MBStringExtract, TSWFAction4)        \
  X(0x36, MBCharToAscii, TSWFAction4) X(0x37, MBAsciiToChar, TSWFAction4) X(0x9E, Call, TSWFAction4)           \
  X(0x3A, Delete, TSWFAction5) X(0x3B, Delete2, TSWFAction5) X(0x3C, DefineLocal, TSWFAction5)                 \
  X(0x3D, CallFunction, TSWFAction5) X(0x3E, Return, TSWFAction5) X(0x3F, Modulo, TSWFAction5)                 \
  X(0x40, NewObject, TSWFAction5) X(0x41, DefineLocal2, TSWFAction5) X(0x42, InitArray, TSWFAction5)           \
  X(0x43, InitObject, TSWFAction5) X(0x44, TypeOf, TSWFAction5) X(0x45, TargetPath, TSWFAction5)               \
  X(0x46, Enumerate, TSWFAction5) X(0x47, Add2, TSWFAction5) X(0x48, Less2, TSWFAction5)                       \
  X(0x49, Equals2, TSWFAction5) X(0x4A, ToNumber, TSWFAction5) X(0x4B, ToString, TSWFAction5)                  \
  X(0x4C, PushDuplicate, TSWFAction5) X(0x4D, StackSwap, TSWFAction5) X(0x4E, GetMember, TSWFAction5)          \
  X(0x4F, SetMember, TSWFAction5) X(0x50, Increment, TSWFAction5) X(0x51, Decrement, TSWFAction5)              \
  X(0x52, CallMethod, TSWFAction5) X(0x53, NewMethod, TSWFAction5) X(0x60, BitAnd, TSWFAction5)                \
  X(0x61, BitOr, TSWFAction5) X(0x62, BitXor, TSWFAction5) X(0x63, BitLShift, TSWFAction5)                     \
  X(0x64, BitRShift, TSWFAction5) X(0x65, BitURShift, TSWFAction5)                                             \
  X(0x54, InstanceOf, TSWFAction6) X(0x55, Enumerate2, TSWFAction6) X(0x66, StrictEquals, TSWFAction6)         \
  X(0x67, Greater, TSWFAction6) X(0x68, StringGreater, TSWFAction6)                                            \
  X(0x2A, Throw, TSWFAction7) X(0x2B, CastOp, TSWFAction7) X(0x2C, ImplementsOp, TSWFAction7)                  \
  X(0x69, Extends, TSWFAction7)

// X(code, class) for the actions with operands and the two pseudo-codes.
#define QUIRE_OPERAND_ACTIONS(X)                                                                                 \
  X(0x81, TSWFActionGotoFrame) X(0x83, TSWFActionGetUrl) X(0x8A, TSWFActionWaitForFrame)                       \
  X(0x8B, TSWFActionSetTarget) X(0x8C, TSWFActionGoToLabel) X(0x87, TSWFActionStoreRegister)                   \
  X(0x88, TSWFActionConstantPool) X(0x8D, TSWFActionWaitForFrame2) X(0x8E, TSWFActionDefineFunction2)          \
  X(0x8F, TSWFActionTry) X(0x94, TSWFActionWith) X(0x96, TSWFActionPush) X(0x99, TSWFActionJump)               \
  X(0x9A, TSWFActionGetURL2) X(0x9B, TSWFActionDefineFunction) X(0x9D, TSWFActionIf)                           \
  X(0x9F, TSWFActionGotoFrame2) X(0xFE, TSWFActionByteCode) X(0xFF, TSWFOffsetMarker)

// Generates one class per simple row. The constructor hands the row's code to the family base, so
// MinVersion comes from the family: 0x47 Add2 derives from TSWFAction5 and reports 5. BodySize 0
// lets a writer know the size without writing; for codes below 0x80 nothing follows the code, and
// for 0x9E Call, whose code is at least 0x80, the record is the code with Length 0 and no body.
// HasXMLContent false tells the XML writer that these elements carry no operands and can be
// written whole at once.
#define QUIRE_DECLARE_SIMPLE_ACTION(Code, Name, Family)                                                          \
  class TSWFAction##Name : public Family {                                                                     \
  public:                                                                                                      \
    TSWFAction##Name() : Family(Code) {}                                                                       \
    int64_t BodySize() const override { return 0; }                                                            \
    bool HasXMLContent() const override { return false; }                                                      \
  };
// Declares every simple action class here, so ActionTable.cpp can name them in the factory's
// make_unique cases. A code must appear only once across both tables, because both switches turn
// each row into a case label and a repeated label does not compile.
QUIRE_SIMPLE_ACTIONS(QUIRE_DECLARE_SIMPLE_ACTION)
#undef QUIRE_DECLARE_SIMPLE_ACTION

// Whether the action table has a row for Code (0xFE and 0xFF included).
bool IsKnownActionCode(int Code);

} // namespace quire
