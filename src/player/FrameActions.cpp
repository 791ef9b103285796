/*
 * Parses a frame's action bytes into a list of TFrameAction and runs that list against a
 * TFrameActionHost. Parsing is bounded by the buffer: it stops at the first truncated record or at
 * End. Execution keeps a value stack and a constant pool, fresh for each call. Push fills the
 * stack, and GotoFrame2, GetURL2 and Pop take from it. Stack and pool indices that are out of
 * range give default values instead of failing.
 */
#include "player/FrameActions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Text.h"

namespace quire {

namespace {

// A cursor over one action's operand bytes; reads past them yield zeros.
struct TReader {
  const uint8_t* P;
  size_t N;
  size_t Pos = 0;
  uint8_t U8() { return Pos < N ? P[Pos++] : 0; }
  uint16_t U16() {
    uint16_t Lo = U8();
    // Little-endian: the low byte is read first. Bytes past the end read as 0.
    return static_cast<uint16_t>(Lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t Lo = U16();
    return Lo | (static_cast<uint32_t>(U16()) << 16);
  }
  std::string Str() {
    size_t Start = Pos;
    while (Pos < N && P[Pos] != 0) ++Pos;
    // An unterminated string runs to the end of the operands; the terminator is skipped only when
    // present.
    std::string S(reinterpret_cast<const char*>(P + Start), Pos - Start);
    if (Pos < N) ++Pos;
    return S;
  }
  bool AtEnd() const { return Pos >= N; }
};

double ReadFloat(TReader& R) {
  uint32_t Bits = R.U32();
  float F;
  std::memcpy(&F, &Bits, 4);
  return F;
}

// Doubles in actions store their high word first.
double ReadDouble(TReader& R) {
  uint64_t Hi = R.U32();
  uint64_t Lo = R.U32();
  // Example: words 0x3FF00000 then 0 give the bits of 1.0.
  uint64_t Bits = (Hi << 32) | Lo;
  double D;
  std::memcpy(&D, &Bits, 8);
  return D;
}

void ParsePush(TReader& R, TFrameAction& A) {
  while (!R.AtEnd()) {
    TPushItem I;
    uint8_t Type = R.U8();
    switch (Type) {
    case 0: I.Value.Kind = TActionValue::TKind::String; I.Value.Str = R.Str(); break;
    case 1: I.Value.Kind = TActionValue::TKind::Number; I.Value.Num = ReadFloat(R); break;
    case 2: I.Value.Kind = TActionValue::TKind::Null; break;
    case 3: I.Value.Kind = TActionValue::TKind::Undefined; break;
    // The item is still pushed, with its default value, so that later items keep their places on
    // the stack.
    case 4: R.U8(); break; // a register: not kept, reads as undefined
    case 5: I.Value.Kind = TActionValue::TKind::Boolean; I.Value.Bool = R.U8() != 0; break;
    case 6: I.Value.Kind = TActionValue::TKind::Number; I.Value.Num = ReadDouble(R); break;
    case 7: I.Value.Kind = TActionValue::TKind::Number; I.Value.Num = static_cast<int32_t>(R.U32()); break;
    case 8: I.Constant = R.U8(); break;
    case 9: I.Constant = R.U16(); break;
    default: return; // an unknown type: its length is unknown, so the rest cannot be read
    }
    A.Values.push_back(std::move(I));
  }
}

} // namespace

std::string TActionValue::ToString() const {
  switch (Kind) {
  case TKind::String: return Str;
  case TKind::Boolean: return Bool ? "true" : "false";
  case TKind::Null: return "null";
  case TKind::Undefined: return "";
  case TKind::Number: {
    if (std::isnan(Num)) return "NaN";
    char Buf[32];
    // %.15g prints 3 as "3" and 0.1 as "0.1".
    std::snprintf(Buf, sizeof Buf, "%.15g", Num);
    return Buf;
  }
  }
  return "";
}

std::vector<TFrameAction> ParseFrameActions(const uint8_t* Data, size_t Size) {
  std::vector<TFrameAction> List;
  size_t Pos = 0;
  while (Pos < Size) {
    TFrameAction A;
    A.Code = Data[Pos++];
    size_t Len = 0;
    // Codes of 0x80 and above carry a 16-bit length. Example: 81 05 00 takes two operand bytes, so
    // GotoFrame reads frame 5.
    if (A.Code >= 0x80) {
      // A truncated header or body ends parsing; the actions already read are kept.
      if (Size - Pos < 2) break;
      Len = static_cast<size_t>(Data[Pos] | (Data[Pos + 1] << 8));
      Pos += 2;
      if (Len > Size - Pos) break;
    }
    TReader R{Data + Pos, Len};
    // The record's length is skipped whatever its case reads, so an operand that is read short or
    // long cannot shift the next record.
    Pos += Len;
    switch (A.Code) {
    case 0x00: A.Kind = TFrameActionKind::End; break;
    case 0x04: A.Kind = TFrameActionKind::NextFrame; break;
    case 0x05: A.Kind = TFrameActionKind::PreviousFrame; break;
    case 0x06: A.Kind = TFrameActionKind::Play; break;
    case 0x07: A.Kind = TFrameActionKind::Stop; break;
    case 0x17: A.Kind = TFrameActionKind::Pop; break;
    case 0x81: A.Kind = TFrameActionKind::GotoFrame; A.Frame = R.U16(); break;
    case 0x83:
      A.Kind = TFrameActionKind::GetURL;
      A.Text = R.Str();
      A.Target = R.Str();
      break;
    case 0x88: {
      A.Kind = TFrameActionKind::ConstantPool;
      uint16_t Count = R.U16();
      for (uint16_t I = 0; I < Count && !R.AtEnd(); ++I) A.Pool.push_back(R.Str());
      break;
    }
    case 0x8C: A.Kind = TFrameActionKind::GoToLabel; A.Text = R.Str(); break;
    case 0x96: A.Kind = TFrameActionKind::Push; ParsePush(R, A); break;
    case 0x9A: A.Kind = TFrameActionKind::GetURL2; R.U8(); break;
    case 0x9F: {
      A.Kind = TFrameActionKind::GotoFrame2;
      uint8_t Flags = R.U8();
      A.Play = (Flags & 1) != 0;
      if (Flags & 2) A.SceneBias = R.U16();
      break;
    }
    default: A.Kind = TFrameActionKind::Unsupported; break;
    }
    const bool End = A.Kind == TFrameActionKind::End;
    List.push_back(std::move(A));
    if (End) break;
  }
  return List;
}

bool IsFSCommandURL(const std::string& Url, std::string& Command) {
  static const std::string Prefix = "FSCommand:";
  // The prefix is compared with SameText. Example: "FSCommand:quit" sets Command to "quit".
  if (Url.size() < Prefix.size() || !SameText(Url.substr(0, Prefix.size()), Prefix)) return false;
  Command = Url.substr(Prefix.size());
  return true;
}

void ExecuteFrameActions(const std::vector<TFrameAction>& Actions, TFrameActionHost& Host) {
  std::vector<TActionValue> Stack;
  std::vector<std::string> Pool;
  auto Pop = [&]() {
    // Popping an empty stack yields a default value instead of failing.
    if (Stack.empty()) return TActionValue{};
    TActionValue V = std::move(Stack.back());
    Stack.pop_back();
    return V;
  };
  for (const TFrameAction& A : Actions) {
    switch (A.Kind) {
    case TFrameActionKind::End: return;
    case TFrameActionKind::Stop: Host.Stop(); break;
    case TFrameActionKind::Play: Host.Play(); break;
    case TFrameActionKind::NextFrame:
      Host.GotoFrame(Host.CurrentFrame() + 1);
      Host.Stop();
      break;
    case TFrameActionKind::PreviousFrame:
      // At frame 0 PreviousFrame only stops.
      if (Host.CurrentFrame() > 0) Host.GotoFrame(Host.CurrentFrame() - 1);
      Host.Stop();
      break;
    case TFrameActionKind::GotoFrame: Host.GotoFrame(A.Frame); break;
    case TFrameActionKind::GoToLabel: Host.GotoLabel(A.Text); break;
    case TFrameActionKind::GotoFrame2: {
      TActionValue V = Pop();
      bool Went = false;
      if (V.Kind == TActionValue::TKind::String) {
        // "target:frame" addresses a clip's frame; only the main timeline exists here.
        std::string F = V.Str;
        size_t Colon = F.find_last_of(':');
        // Example: "clip:5" becomes "5". A label named "5" wins over frame 5.
        if (Colon != std::string::npos) F = F.substr(Colon + 1);
        Went = Host.GotoLabel(F);
        if (!Went) {
          char* End = nullptr;
          long N = std::strtol(F.c_str(), &End, 10);
          // Only a whole number of at least 1 is taken. Frames are 1-based here, so "3" with bias
          // 0 goes to frame 2.
          if (!F.empty() && End && *End == 0 && N >= 1) {
            Host.GotoFrame(static_cast<int>(N - 1 + A.SceneBias));
            Went = true;
          }
        }
      } else if (V.Kind == TActionValue::TKind::Number && V.Num >= 1 && V.Num <= 1e9) {
        Host.GotoFrame(static_cast<int>(V.Num) - 1 + A.SceneBias);
        Went = true;
      }
      // If no frame was found, the play state stays as it was.
      if (Went) {
        if (A.Play) Host.Play();
        else Host.Stop();
      }
      break;
    }
    case TFrameActionKind::GetURL: Host.GetURL(A.Text, A.Target); break;
    case TFrameActionKind::GetURL2: {
      // The target is on top of the stack, so it is popped before the URL.
      std::string Target = Pop().ToString();
      std::string Url = Pop().ToString();
      Host.GetURL(Url, Target);
      break;
    }
    case TFrameActionKind::ConstantPool: Pool = A.Pool; break;
    case TFrameActionKind::Push:
      for (const TPushItem& I : A.Values) {
        if (I.Constant < 0) {
          Stack.push_back(I.Value);
        } else {
          TActionValue V;
          // An index past the pool pushes a default value.
          if (static_cast<size_t>(I.Constant) < Pool.size()) {
            V.Kind = TActionValue::TKind::String;
            V.Str = Pool[static_cast<size_t>(I.Constant)];
          }
          Stack.push_back(std::move(V));
        }
      }
      break;
    case TFrameActionKind::Pop: Pop(); break;
    case TFrameActionKind::Unsupported: break;
    }
  }
}

} // namespace quire
