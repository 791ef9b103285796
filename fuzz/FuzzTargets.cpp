#include "FuzzTargets.h"

#include "platform/Errors.h"
#include "platform/Xml.h"
#include "swf/reader/StreamReader.h"

namespace quire::fuzz {

namespace {
// Caps that keep one input's work proportional to its size.
constexpr uint64_t MaxInflate = 16u << 20;
} // namespace

void FuzzMovie(const uint8_t* Data, size_t Size) {
  try {
    TSWFStreamReader R;
    R.MaxInflatedSize = MaxInflate;
    TMemoryStream M;
    M.SetPointer(Data, static_cast<int64_t>(Size));
    R.LoadFromStream(M);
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

} // namespace quire::fuzz
