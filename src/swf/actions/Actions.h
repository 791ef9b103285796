// Actions with operands: their fields, record bodies and XML forms.
#pragma once
#include <string>
#include <variant>
#include <vector>

#include "swf/actions/Action.h"

namespace quire {

class TSWFActionGotoFrame : public TSWFAction {
public:
  TSWFActionGotoFrame() : TSWFAction(0x81) {}
  uint16_t Frame = 0;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// Body: URL then Target. The URL is written as UTF-8 (converted from the system code page); reading
// converts nothing.
class TSWFActionGetUrl : public TSWFAction {
public:
  TSWFActionGetUrl() : TSWFAction(0x83) {}
  std::string Target;
  std::string URL;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

class TSWFActionWaitForFrame : public TSWFAction {
public:
  TSWFActionWaitForFrame() : TSWFAction(0x8A) {}
  uint16_t Frame = 0;
  uint8_t SkipCount = 0;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

class TSWFActionSetTarget : public TSWFAction {
public:
  TSWFActionSetTarget() : TSWFAction(0x8B) {}
  std::string TargetName;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

class TSWFActionGoToLabel : public TSWFAction {
public:
  TSWFActionGoToLabel() : TSWFAction(0x8C) {}
  std::string Label;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

class TSWFActionStoreRegister : public TSWFAction5 {
public:
  TSWFActionStoreRegister() : TSWFAction5(0x87) {}
  uint8_t RegisterNumber = 0;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// WaitForFrame2 keeps its one-byte skip count (the record's body), so the record is written back
// with the Length 1 it has in the format.
class TSWFActionWaitForFrame2 : public TSWFAction4 {
public:
  TSWFActionWaitForFrame2() : TSWFAction4(0x8D) {}
  uint8_t SkipCount = 0;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// Body: one byte, LoadVariablesFlag (bit 7), LoadTargetFlag (bit 6), reserved, SendVarsMethod (bits 1..0).
class TSWFActionGetURL2 : public TSWFAction4 {
public:
  TSWFActionGetURL2() : TSWFAction4(0x9A) {}
  bool LoadTargetFlag = false;
  bool LoadVariablesFlag = false;
  uint8_t SendVarsMethod = 0; // 0 none, 1 GET, 2 POST (3 is kept as read)
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  // "Method": "", "GET", "POST" (any case); method 3 is written and read as the number 3.
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// Body: flags byte (bit 1 SceneBiasFlag, bit 0 PlayFlag), then SceneBias UI16 when the flag is set.
class TSWFActionGotoFrame2 : public TSWFAction4 {
public:
  TSWFActionGotoFrame2() : TSWFAction4(0x9F) {}
  bool PlayFlag = false;
  uint16_t SceneBias = 0;
  bool SceneBiasFlag = false;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// ---- branch actions ----

// Jump (0x99) and If (0x9D): BranchOffset SI16, counted from the end of the record.
class TSWFActionJump : public TSWFAction4, public TSWFBranch {
public:
  TSWFActionJump() : TSWFActionJump(0x99) {}
  int16_t BranchOffset = 0;
  void SetOffset(int16_t Value) {
    BranchOffset = Value;
    StaticOffset = true;
  }
  TSWFBranch* AsBranch() override { return this; }
  int64_t TargetNumber(size_t) const override { return BranchOffset; }
  void SetTargetNumber(size_t, int64_t Value) override { SetOffset(static_cast<int16_t>(Value)); }
  const char* LabelAttribute(size_t) const override { return "Label"; }
  const char* NumberAttribute(size_t) const override { return "BranchOffset"; }
  bool SignedNumbers() const override { return true; }

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  // "Label": the marker's label; a non-empty label creates the marker.
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;

protected:
  explicit TSWFActionJump(uint8_t Code) : TSWFAction4(Code), TSWFBranch(1, false) {}
};

class TSWFActionIf : public TSWFActionJump {
public:
  TSWFActionIf() : TSWFActionJump(0x9D) {}
};

// With: the block size UI16.
class TSWFActionWith : public TSWFAction5, public TSWFBranch {
public:
  TSWFActionWith() : TSWFAction5(0x94), TSWFBranch(1, false) {}
  uint16_t Size = 0;
  void SetOffset(uint16_t Value) {
    Size = Value;
    StaticOffset = true;
  }
  TSWFBranch* AsBranch() override { return this; }
  int64_t TargetNumber(size_t) const override { return Size; }
  void SetTargetNumber(size_t, int64_t Value) override { SetOffset(static_cast<uint16_t>(Value)); }
  const char* LabelAttribute(size_t) const override { return "Label"; }
  const char* NumberAttribute(size_t) const override { return "Size"; }

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// DefineFunction: FunctionName, NumParams UI16, the parameter names, CodeSize UI16.
class TSWFActionDefineFunction : public TSWFAction5, public TSWFBranch {
public:
  TSWFActionDefineFunction() : TSWFAction5(0x9B), TSWFBranch(1, false) {}
  uint16_t CodeSize = 0;
  std::string FunctionName;
  std::vector<std::string> Params;
  void SetOffset(uint16_t Value) {
    CodeSize = Value;
    StaticOffset = true;
  }
  TSWFBranch* AsBranch() override { return this; }
  int64_t TargetNumber(size_t) const override { return CodeSize; }
  void SetTargetNumber(size_t, int64_t Value) override { SetOffset(static_cast<uint16_t>(Value)); }
  const char* LabelAttribute(size_t) const override { return "Label"; }
  const char* NumberAttribute(size_t) const override { return "CodeSize"; }

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t*, uint16_t) const override { return true; }
  // "Name", "Label", one "Variable" child per parameter (its text the name).
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

struct TSWFFunctionParameter {
  std::string Name;
  uint8_t Register = 0;
  bool operator==(const TSWFFunctionParameter&) const = default;
};

// DefineFunction2: FunctionName, NumParams UI16, RegisterCount UI8, two flag bytes, the parameters
// (register UI8 and name each), CodeSize UI16.
class TSWFActionDefineFunction2 : public TSWFAction7, public TSWFBranch {
public:
  TSWFActionDefineFunction2() : TSWFAction7(0x8E), TSWFBranch(1, false) {}
  uint16_t CodeSize = 0;
  std::string FunctionName;
  std::vector<TSWFFunctionParameter> Parameters;
  bool PreloadArguments = false, PreloadGlobal = false, PreloadParent = false, PreloadRoot = false,
       PreloadSuper = false, PreloadThis = false;
  uint8_t RegisterCount = 0;
  bool SuppressArguments = false, SuppressSuper = false, SuppressThis = false;
  void SetOffset(uint16_t Value) {
    CodeSize = Value;
    StaticOffset = true;
  }
  TSWFBranch* AsBranch() override { return this; }
  int64_t TargetNumber(size_t) const override { return CodeSize; }
  void SetTargetNumber(size_t, int64_t Value) override { SetOffset(static_cast<uint16_t>(Value)); }
  const char* LabelAttribute(size_t) const override { return "Label"; }
  const char* NumberAttribute(size_t) const override { return "CodeSize"; }

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// Try: flags byte (bit 2 CatchInRegisterFlag, bit 1 FinallyBlockFlag, bit 0 CatchBlockFlag),
// TrySize, CatchSize, FinallySize (UI16 each), then CatchRegister (UI8) or CatchName.
class TSWFActionTry : public TSWFAction7, public TSWFBranch {
public:
  TSWFActionTry() : TSWFAction7(0x8F), TSWFBranch(3, true) {}
  bool CatchBlockFlag = false;
  bool CatchInRegisterFlag = false;
  std::string CatchName;
  uint8_t CatchRegister = 0;
  uint16_t CatchSize = 0;
  bool FinallyBlockFlag = false;
  uint16_t FinallySize = 0;
  uint16_t TrySize = 0;

  void SetTrySize(uint16_t V) { TrySize = V, StaticOffset = true; }
  void SetCatchSize(uint16_t V) { CatchSize = V, StaticOffset = true; }
  void SetFinallySize(uint16_t V) { FinallySize = V, StaticOffset = true; }
  TSWFOffsetMarker* GetTryMarker() { return GetMarker(0); }
  TSWFOffsetMarker* GetCatchMarker() { return GetMarker(1); }
  TSWFOffsetMarker* GetFinallyMarker() { return GetMarker(2); }

  TSWFBranch* AsBranch() override { return this; }
  bool HasTarget(size_t I) const override { return I == 0 || (I == 1 && CatchBlockFlag) || (I == 2 && FinallyBlockFlag); }
  int64_t TargetNumber(size_t I) const override { return I == 0 ? TrySize : I == 1 ? CatchSize : FinallySize; }
  void SetTargetNumber(size_t I, int64_t Value) override;
  int64_t TargetOffset(size_t I) const override;
  const char* LabelAttribute(size_t I) const override;
  const char* NumberAttribute(size_t I) const override;

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  // "Catch" (register number or name), "TryLabel", "CatchLabel", "FinallyLabel".
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;

private:
  std::shared_ptr<TSWFTryOffsetMarker::TPatch> FPatch; // of the current write
};

// ConstantPool: Count UI16, then Count strings.
class TSWFActionConstantPool : public TSWFAction5 {
public:
  TSWFActionConstantPool() : TSWFAction5(0x88) {}
  std::vector<std::string> ConstantPool;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  // One "Variable" child per constant. A constant holding CR or LF carries "sp" and has them written
  // as the texts "#$D" and "#$A" (element text cannot keep a CR).
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// ---- Push ----

struct TPushNull {
  bool operator==(const TPushNull&) const = default;
};
// A pushed value: empty (undefined), null, boolean, integer, single, double or string.
using TPushVariant = std::variant<std::monostate, TPushNull, bool, int64_t, float, double, std::string>;

// Push value types of the format, and 10 ("def", XML only: the type follows the value).
enum : uint8_t {
  pvString = 0, pvFloat = 1, pvNull = 2, pvUndefined = 3, pvRegister = 4, pvBoolean = 5, pvDouble = 6,
  pvInteger = 7, pvConstant8 = 8, pvConstant16 = 9, pvDefault = 10
};

struct TPushValueInfo {
  TPushVariant Value;
  uint8_t ValueType = pvUndefined;

  TPushValueInfo() = default;
  // The value built in place as alternative N of the variant from Args, with Type.
  template <size_t N, class... TArgs>
  TPushValueInfo(std::in_place_index_t<N> Index, uint8_t Type, TArgs&&... Args) : Value(Index, std::forward<TArgs>(Args)...), ValueType(Type) {}
};

class TSWFActionPush : public TSWFAction4 {
public:
  TSWFActionPush() : TSWFAction4(0x96) {}
  std::vector<TPushValueInfo, TPoolAllocator<TPushValueInfo>> Values;

  // Appends a value; its type is inferred from the variant.
  size_t AddValue(const TPushVariant& Value);
  // Infers the type: empty 3, null 2, integer 7, single 1, double 6, boolean 5, a string 0 (or 2/3
  // for "FlashVar_null"/"FlashVar_undefined", stored then as "null"/"undefined").
  static void SetValue(TPushValueInfo& Info, const TPushVariant& Value);
  // Stores Type unless it is 10 (the inferred type stays).
  static void SetValueType(TPushValueInfo& Info, uint8_t Type);
  size_t ValueCount() const { return Values.size(); }
  const TPushValueInfo& ValueInfo(size_t Index) const { return Values.at(Index); }
  const TPushVariant& Value(size_t Index) const { return Values.at(Index).Value; }

  // 4 when every value is a string or a single (or there is none), else 5.
  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteActionBody(TBitsEngine& BE) override;
  // The record as the base writes it, stored at once where it can be.
  void WriteToStream(TBitsEngine& BE) override;
  int64_t BodySize() const override;
  bool ReadIsExact(const uint8_t* Body, uint16_t Length) const override;
  // Reads the Length body bytes at Body (ActionLength := Length) when they hold whole values that
  // write back those same bytes; false otherwise (then read the body through ReadFromStream).
  bool ReadInPlace(const uint8_t* Body, uint16_t Length);
  // One "Variable" child per value: "Type" (type name) and the value as text.
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;

private:
  // Set by ReadFromStream: no value read would write back other bytes (see ReadIsExact).
  bool FReadExact = false;
};

// The XML names of the push types 0..10.
extern const char* const PushTypeNames[11];

} // namespace quire
