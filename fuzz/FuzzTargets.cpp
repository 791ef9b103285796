/*
 * Fuzz targets that push arbitrary bytes through binary movie loading, XML loading and action
 * lists. Each follows a full read, convert and write chain. Only EQuireError is caught, so any
 * other exception or a crash reaches the fuzzer.
 */
#include "FuzzTargets.h"

#include "platform/Errors.h"
#include "platform/Xml.h"
#include "swf/actions/Action.h"
#include "swf/reader/StreamReader.h"

namespace quire::fuzz {

namespace {
// Caps that keep one input's work proportional to its size.
constexpr uint64_t MaxInflate = 16u << 20;
} // namespace

void FuzzMovie(const uint8_t* Data, size_t Size) {
  try {
    TSWFStreamReader R;
    // Caps inflation at 16 << 20 bytes, that is 16 MiB, however large the input claims to be.
    R.MaxInflatedSize = MaxInflate;
    TMemoryStream M;
    M.SetPointer(Data, static_cast<int64_t>(Size));
    R.LoadFromStream(M);
    // Inputs without a valid header stop here, before any scan.
    if (!R.HeaderValid) return;
    TScanOptions O;
    O.CreateObjects = true;
    O.ParseActions = true;
    O.Strict = false;
    R.ScanBody(O);
    R.XMLSettings.ExternalKinds.clear();
    TXMLDocument D;
    TXMLNode Root = D.DocumentNode();
    R.SaveToXML(Root);
    R.RebuildBody();
    TMemoryStream Out;
    R.SaveToStream(Out);
  } catch (const EQuireError&) {
    // Rejected with a clear error: the expected outcome for most inputs.
  }
}

void FuzzXML(const uint8_t* Data, size_t Size) {
  try {
    TXMLDocument D;
    D.LoadFromBuffer(Data, Size);
    TSWFStreamReader R;
    R.XMLSettings.ExternalKinds.clear();
    R.XMLSettings.BaseDir = "/nonexistent-quire-fuzz/"; // data files never resolve
    R.OnError = [](const std::string&) {};
    R.LoadFromXML(D.DocumentNode(), true);
    R.RebuildBody();
    TMemoryStream Out;
    R.SaveToStream(Out);
  } catch (const EQuireError&) {
  }
}

void FuzzActions(const uint8_t* Data, size_t Size) {
  try {
    TMemoryStream M;
    M.SetPointer(Data, static_cast<int64_t>(Size));
    TBitsEngine BE(M);
    FindActionListEnd(BE);
    TSWFActionList List;
    // Reads at most Size bytes of actions into List.
    ReadActionList(BE, List, static_cast<int64_t>(Size));
    TMemoryStream Out;
    TBitsEngine W(Out);
    WriteActionList(W, List);
    TSWFActionList Copy;
    // Copies the parsed list; the copy is not used further.
    CopyActionList(List, Copy);
    TXMLDocument D;
    TXMLNode Root = D.AddRoot("DoAction");
    TXMLReadWriteSettings S;
    S.ExternalKinds.clear();
    WriteActionListToXML(Root, List, S);
    TXMLDocument D2;
    // Saves the XML tree to text and parses it back, so the XML reader works on reparsed text.
    D2.LoadFromString(D.SaveToString(false));
    TSWFActionList Back;
    ReadActionListFromXML(D2.DocumentElement(), Back, S);
    TMemoryStream Out2;
    TBitsEngine W2(Out2);
    // Writes the list recovered from XML back to bytes, completing the loop.
    WriteActionList(W2, Back);
  } catch (const EQuireError&) {
  }
}

} // namespace quire::fuzz
