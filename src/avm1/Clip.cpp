// Movie clips as script objects: handles on display objects, target paths, the display
// properties (_x, _alpha, _currentframe, ...) and bounds.
#include <cmath>
#include <cstring>

#include "avm1/AVM1.h"
#include "platform/Streams.h"

namespace quire::avm1 {

namespace {

// Compares two names as script identifiers. When case matters, the bytes must match exactly. If
// either name has a byte of 0x80 or above, a throwaway property map holding A is asked for B
// without regard to case, so such names compare as property lookups do. Otherwise the names match
// when they are the same length and equal letter by letter under ASCII tolower.
bool SameName(const std::string& A, const std::string& B, bool CaseSensitive) {
  if (CaseSensitive) return A == B;
  auto Wide = [](const std::string& S) {
    for (char C : S)
      if (static_cast<unsigned char>(C) & 0x80) return true;
    return false;
  };
  if (Wide(A) || Wide(B)) { // letters beyond ASCII match as property names do
    TPropertyMap M;
    M.Add(A, false);
    return M.Find(B, false) != nullptr;
  }
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

// The order is the property index that ClipPropertyIndex returns and that GetClipProperty and
// SetClipProperty switch on, so _x is 0, _alpha is 6 and _name is 13. Adding or moving an entry
// would shift every case after it, and ClipPropertyIndex loops over exactly 22 entries.
const char* const PropertyNames[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
                                     "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name",
                                     "_droptarget", "_url", "_highquality", "_focusrect", "_soundbuftime", "_quality",
                                     "_xmouse", "_ymouse"};

// The RECT right after the character id (DefineText, DefineEditText, DefineButton has none).
TSWFRectRec BodyRect(const TCharacter* C, size_t Skip = 2) {
  TSWFRectRec R{};
  // A missing body, or one no longer than the skipped id, gives an all-zero rectangle instead of a
  // read past the end.
  if (!C || !C->Body || C->BodySize <= Skip) return R;
  TMemoryStream S;
  S.SetPointer(C->Body + Skip, static_cast<int64_t>(C->BodySize - Skip));
  TBitsEngine BE(S);
  TRect T = BE.ReadRect();
  // TRect's Left/Right/Top/Bottom map onto the record's X and Y minimum and maximum fields.
  R.Xmin = T.Left, R.Xmax = T.Right, R.Ymin = T.Top, R.Ymax = T.Bottom;
  return R;
}

// An axis-aligned extent that grows point by point. Empty stays true until the first point, so a
// box that nothing reached can be told apart from one that holds a single point at the origin.
struct TBox {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty = true;
  void Add(double X, double Y) {
    if (Empty) X0 = X1 = X, Y0 = Y1 = Y, Empty = false;
    else X0 = std::min(X0, X), X1 = std::max(X1, X), Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
  }
  // Transforms all four corners, not just two, so a turned rectangle yields the box around its
  // turned outline. For example, 0..10 by 0..10 turned a quarter turn gives corners at x = 0 and
  // -10, so X0 = -10 and X1 = 0.
  void AddRect(double A0, double B0, double A1, double B1, const TMatrix2D& M) {
    double Pts[4][2] = {{A0, B0}, {A1, B0}, {A0, B1}, {A1, B1}};
    for (auto& P : Pts) {
      double X = P[0], Y = P[1];
      M.Apply(X, Y);
      Add(X, Y);
    }
  }
};

// Declared ahead because ObjectBounds and ContentBounds call each other for nested sprites and
// buttons.
void ContentBounds(TAVM1& VM, const TDisplayObject* D, const TTimeline* T, const TMatrix2D& M, TBox& B);

// Adds one display object's extent, in the space that M maps into, to B. Objects with no
// character, and kinds not listed below, add nothing.
void ObjectBounds(TAVM1& VM, const TDisplayObject& O, const TMatrix2D& M, TBox& B) {
  const TCharacter* C = O.Character;
  if (!C) return;
  switch (C->Kind) {
  case TCharacterKind::Shape:
    B.AddRect(C->Bounds.Xmin, C->Bounds.Ymin, C->Bounds.Xmax, C->Bounds.Ymax, M);
    break;
  case TCharacterKind::Morph:
  case TCharacterKind::Text:
  // A morph uses its stored bounds when they have a width, and falls back to the RECT in its tag
  // otherwise. Text and edit-text characters read the RECT from their tag, unless they have no
  // body.
  case TCharacterKind::EditText: {
    // a field made by script has no tag: its bounds are the character's own
    TSWFRectRec R = (C->Kind == TCharacterKind::Morph && C->Bounds.Xmax != C->Bounds.Xmin) || !C->Body ? C->Bounds : BodyRect(C);
    B.AddRect(R.Xmin, R.Ymin, R.Xmax, R.Ymax, M);
    break;
  }
  case TCharacterKind::Sprite:
  case TCharacterKind::Button:
    ContentBounds(VM, &O, O.Timeline.get(), M, B);
    break;
  default: break;
  }
}

// Adds a timeline's content to B: first the extent of any script drawing on the clip that D stands
// for (the root clip when D is null), then every placed object.
void ContentBounds(TAVM1& VM, const TDisplayObject* D, const TTimeline* T, const TMatrix2D& M, TBox& B) {
  if (TClipObject* C = D ? VM.FindClip(D) : VM.RootClip())
    if (C->Drawing.Any) B.AddRect(C->Drawing.X0, C->Drawing.Y0, C->Drawing.X1, C->Drawing.Y1, M);
  if (!T) return;
  // Each child's own matrix is applied after the parent's (M * child), so nested transforms reach
  // the outer space.
  for (auto& [Depth, O] : T->DisplayList) ObjectBounds(VM, *O, M * O->Matrix, B);
}

// Text without its HTML tags and with the usual entities decoded (paragraph ends become CR).
std::string PlainFromHtml(const std::string& H) {
  std::string R;
  for (size_t I = 0; I < H.size(); ++I) {
    char C = H[I];
    // Reads a tag up to the next '>'. A '<' with no closing '>' ends the conversion, dropping the
    // rest of the text.
    if (C == '<') {
      size_t E = H.find('>', I);
      if (E == std::string::npos) break;
      std::string Tag = H.substr(I + 1, E - I - 1);
      for (auto& T : Tag) T = static_cast<char>(std::tolower(static_cast<unsigned char>(T)));
      // Only paragraph ends and line breaks leave a mark (a CR); every other tag is removed
      // without trace.
      if (Tag == "/p" || Tag == "br" || Tag == "br/" || Tag == "br /") R += '\r';
      I = E;
    } else if (C == '&') {
      static const std::pair<const char*, char> Ents[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool Done = false;
      // Only these five entities are decoded. Any other '&' is copied as it stands, so "&nbsp;"
      // stays literal.
      for (auto& [N, V] : Ents)
        if (H.compare(I, std::strlen(N), N) == 0) {
          R += V;
          I += std::strlen(N) - 1;
          Done = true;
          break;
        }
      if (!Done) R += C;
    } else R += C;
  }
  // Drops one trailing CR so that a closing </p> adds no empty line: "<p>a</p><p>b</p>" becomes
  // "a\rb".
  if (!R.empty() && R.back() == '\r') R.pop_back();
  return R;
}

// Parses a DefineEditText body into F. The font fields and layout are read only to step over them.
void ReadEditText(const TCharacter* C, TClipObject::TTextField& F) {
  // Set before any check, so a field whose tag is missing or too short is not parsed again on
  // later calls and keeps its defaults.
  F.Ready = true;
  if (!C || !C->Body || C->BodySize < 3) return;
  TMemoryStream S;
  S.SetPointer(C->Body + 2, static_cast<int64_t>(C->BodySize - 2));
  TBitsEngine BE(S);
  BE.ReadRect();
  uint8_t F1 = BE.ReadByte(), F2 = BE.ReadByte();
  // Each flag byte is read once, and each bit goes to its own field. Later reads depend on these
  // flags, in the order the tag stores the optional parts.
  bool HasText = F1 & 0x80, HasColor = F1 & 0x04, HasMax = F1 & 0x02, HasFont = F1 & 0x01;
  bool HasClass = F2 & 0x80, HasLayout = F2 & 0x20;
  F.WordWrap = F1 & 0x40, F.Multiline = F1 & 0x20, F.Password = F1 & 0x10, F.ReadOnly = F1 & 0x08;
  F.AutoSize = F2 & 0x40, F.NoSelect = F2 & 0x10, F.Border = F2 & 0x08, F.IsHtml = F2 & 0x02, F.Outlines = F2 & 0x01;
  if (HasFont) BE.ReadWord();
  if (HasClass) BE.ReadString();
  if (HasFont) BE.ReadWord();
  if (HasColor) {
    uint32_t R = BE.ReadByte(), G = BE.ReadByte(), B = BE.ReadByte();
    BE.ReadByte();
    // The alpha byte was skipped. For example, bytes 0x12 0x34 0x56 give 0x123456, stored as a
    // number.
    F.TextColor = static_cast<double>((R << 16) | (G << 8) | B);
  }
  if (HasMax) F.MaxChars = BE.ReadWord();
  if (HasLayout) BE.ReadByte(), BE.ReadWord(), BE.ReadWord(), BE.ReadWord(), BE.ReadWord();
  // The variable name is always present. The initial text follows only when its flag is set.
  F.Variable = BE.ReadString();
  if (HasText) {
    std::string T = BE.ReadString();
    // HTML text is kept as given and also reduced to plain text for Text.
    if (F.IsHtml) F.Html = T, F.Text = PlainFromHtml(T);
    else F.Text = T;
  }
}

} // namespace

// ---- text fields ----

TClipObject::TTextField& TAVM1::TextFieldOf(TClipObject* C) {
  // Parses the tag lazily, on first use, and only once a display object is attached.
  if (!C->TextField.Ready && C->Display) ReadEditText(C->Display->Character, C->TextField);
  return C->TextField;
}

// The object and the name a text field's variable names, relative to the field's parent.
TObject* TAVM1::TextVariable(TClipObject* C, std::string& Name) {
  // Resolves a dotted or colon path against the field's parent, not against the field itself. A
  // field with no variable, or no parent, has no target.
  TClipObject::TTextField& F = TextFieldOf(C);
  if (F.Variable.empty()) return nullptr;
  TClipObject* P = ParentClip(C);
  if (!P) return nullptr;
  // The last ':' or '.' splits the path. For example, "a.b:c" gives the name "c" on the object
  // that "a.b" resolves to.
  size_t Sep = F.Variable.find_last_of(":.");
  if (Sep == std::string::npos) {
    Name = F.Variable;
    return P;
  }
  Name = F.Variable.substr(Sep + 1);
  return ResolveTarget(P, F.Variable.substr(0, Sep));
}

std::string TAVM1::TextOf(TClipObject* C) {
  std::string Var;
  // The variable's current value wins over the stored text, unless it is undefined.
  if (TObject* O = TextVariable(C, Var)) {
    TValue V = Get(O, Var);
    if (!V.IsUndefined()) return ToString(V);
  }
  return TextFieldOf(C).Text;
}

void TAVM1::BindTextField(TClipObject* C) {
  std::string Var;
  TObject* O = TextVariable(C, Var);
  // A variable that already exists keeps its value, and the field will show that value instead.
  if (O && !HasProperty(O, Var)) Set(O, Var, TValue(TextFieldOf(C).Text)); // the field's text starts the variable
}

// ---- clips ----

TClipObject* TAVM1::RootClip() {
  // The root's script object is made once and then reused, so every reference to _root or _level0
  // is the same object.
  if (!FRootClip) {
    FRootClip = New<TClipObject>();
    FRootClip->IsRoot = true;
    FRootClip->SetProto(MovieClipProto);
  }
  // The timeline is set again on every call, so it follows the player even when the player was
  // attached after the clip was made.
  if (Player) FRootClip->Timeline = &Player->Root();
  return FRootClip;
}

TClipObject* TAVM1::FindClip(const TDisplayObject* D) const {
  // Only looks in the cache of live clips; unlike ClipOf, it never creates an entry.
  auto It = FClips.find(const_cast<TDisplayObject*>(D));
  return It == FClips.end() ? nullptr : It->second;
}

// Returns the single script object for a display object, creating it and caching it on first
// request. A null object means the root.
TClipObject* TAVM1::ClipOf(TDisplayObject* D) {
  if (!D) return RootClip();
  auto It = FClips.find(D);
  if (It != FClips.end()) return It->second;
  // An object without a parent was taken off the stage. It is served from the removed map, so
  // handlers see the same object and its properties.
  if (!D->Parent) { // removed in this frame: its unload handlers still see it
    auto Gone = FRemovedClips.find(D);
    if (Gone != FRemovedClips.end()) return Gone->second;
  }
  TClipObject* C = New<TClipObject>();
  C->Display = D;
  C->Timeline = D->IsSprite() ? D->Timeline.get() : nullptr;
  TObject* Proto = MovieClipProto;
  if (D->Character) {
    // Buttons and edit-text fields take their own prototypes when those exist. Any other sprite
    // may take a registered class's prototype.
    if (D->Character->Kind == TCharacterKind::Button && ButtonProto) Proto = ButtonProto;
    else if (D->Character->Kind == TCharacterKind::EditText && TextFieldProto) Proto = TextFieldProto;
    else if (D->IsSprite()) {
      // A symbol registered with a class (Object.registerClass) gets that class's prototype.
      for (auto& [Name, ID] : Movie.Exports)
        if (ID == D->Character->ID) {
          // The loop does not stop at the first match. If several export names share the character
          // id and have registered classes, the last one in Exports decides.
          auto R = RegisteredClasses.find(Name);
          if (R != RegisteredClasses.end()) {
            TValue P = Get(R->second, "prototype");
            if (P.IsObject()) Proto = P.Obj;
          }
        }
    }
  }
  C->SetProto(Proto);
  // Cached before returning, so the next lookup for D yields this same object.
  FClips.emplace(D, C);
  return C;
}

void TAVM1::ObjectRemoved(TDisplayObject& Object) {
  auto It = FClips.find(&Object);
  if (It == FClips.end()) return;
  TClipObject* C = It->second;
  // The path has to be taken while Display still links to the parent chain; the next lines cut
  // that link.
  C->RemovedPath = TargetPath(C);
  C->Removed = true;
  C->Display = nullptr;
  C->Timeline = nullptr;
  FClips.erase(It);
  // Kept under the old display object's address, which is where ClipOf looks for objects that have
  // no parent.
  FRemovedClips[&Object] = C;
}

// Maps a removed clip to whatever clip now stands at the path it had, so a script that holds an
// old reference reaches a clip placed again under the same name. If none is found, C itself is
// returned.
TClipObject* TAVM1::ResolveClip(TClipObject* C) {
  if (!C || !C->Removed) return C;
  if (C->RemovedPath.empty()) return C;
  std::string P = C->RemovedPath;
  // "_level0.a.b" -> walk from the root
  TObject* O = RootClip();
  size_t I = P.find('.');
  // Only dot paths rooted at _level0 are followed again; any other form leaves C as it is.
  if (P.compare(0, 7, "_level0") != 0) return C;
  while (I != std::string::npos && O) {
    size_t J = P.find('.', I + 1);
    std::string Name = P.substr(I + 1, J == std::string::npos ? std::string::npos : J - I - 1);
    O = ChildClip(static_cast<TClipObject*>(O), Name);
    I = J;
  }
  return O && O != C ? static_cast<TClipObject*>(O) : C;
}

TTimeline* TAVM1::TimelineOf(TClipObject* C) {
  if (!C) return nullptr;
  // The root is checked before and after resolving, because a removed clip can resolve to the
  // root.
  if (C->IsRoot) return Player ? &Player->Root() : nullptr;
  C = ResolveClip(C);
  if (C->IsRoot) return Player ? &Player->Root() : nullptr;
  if (!C->Display) return nullptr;
  return C->Display->Timeline.get();
}

TDisplayObject* TAVM1::DisplayOf(TClipObject* C) {
  if (!C) return nullptr;
  C = ResolveClip(C);
  return C->Display;
}

TClipObject* TAVM1::ParentClip(TClipObject* C) {
  C = ResolveClip(C);
  if (!C || C->IsRoot || !C->Display || !C->Display->Parent) return nullptr;
  TTimeline* P = C->Display->Parent;
  // A parent timeline with no owner object is the main timeline, so its clip is the root.
  return P->Owner ? ClipOf(P->Owner) : RootClip();
}

TClipObject* TAVM1::ChildClip(TClipObject* C, const std::string& Name) {
  TTimeline* T = TimelineOf(C);
  // If resolving found no timeline, the clip's own display object is asked for one directly.
  if (!T && C && C->Display && C->Display->Timeline) T = C->Display->Timeline.get();
  if (!T) return nullptr;
  for (auto& [Depth, O] : T->DisplayList)
    if (!O->Name.empty() && SameName(O->Name, Name, CaseSensitive())) {
      TCharacterKind K = O->Character ? O->Character->Kind : TCharacterKind::Other;
      // A named shape (or other object script cannot hold) stands for the clip that holds it.
      if (K != TCharacterKind::Sprite && K != TCharacterKind::Button && K != TCharacterKind::EditText)
        return C ? ResolveClip(C) : RootClip();
      // Sprites, buttons and edit-text fields get their own clip objects. Any other named object
      // answers with the clip that holds it, or with the root when C is null.
      return ClipOf(O.get());
    }
  return nullptr;
}

// Builds the path from the clip up to the root. The slash form gives "/a/b" and the dot form gives
// "_level0.a.b".
std::string TAVM1::TargetPath(TClipObject* C, bool Slash) {
  C = ResolveClip(C);
  if (!C) return "";
  if (C->IsRoot) return Slash ? "/" : "_level0";
  // A removed clip has no display chain left, so the path saved at removal is returned.
  if (C->Removed) return C->RemovedPath;
  std::vector<std::string> Names;
  TDisplayObject* D = C->Display;
  while (D) {
    Names.push_back(D->Name);
    TTimeline* P = D->Parent;
    D = P ? P->Owner : nullptr;
  }
  std::string R = Slash ? "" : "_level0";
  for (auto It = Names.rbegin(); It != Names.rend(); ++It) R += (Slash ? "/" : ".") + *It;
  return R;
}

// Walks a target path from Start. A leading '/' starts at the root, ".." steps to the parent, and
// each name is first looked up as a child clip and then as a property holding an object. Anything
// that cannot be followed yields null.
TObject* TAVM1::ResolveTarget(TObject* Start, const std::string& Path, bool) {
  if (Path.empty()) return Start;
  TObject* O = Start;
  size_t I = 0, N = Path.size();
  bool Slash = false;
  if (Path[0] == '/') {
    O = RootClip();
    I = 1;
    Slash = true;
  }
  while (I < N && O) {
    // ".." counts only when it stands alone or is followed by a separator, so "..x" is read as a
    // name.
    if (Path.compare(I, 2, "..") == 0 && (I + 2 == N || Path[I + 2] == '/' || Path[I + 2] == ':' || Path[I + 2] == '.')) {
      if (!O->IsClip()) return nullptr;
      O = ParentClip(static_cast<TClipObject*>(O));
      I += 2;
      if (I < N) {
        if (Path[I] == '/') Slash = true;
        // Skips the separator after ".."; a '/' there turns the rest into a slash path.
        ++I;
      }
      continue;
    }
    // '/' and ':' always separate names; '.' does until a '/' made it a slash path.
    size_t J = Path.find_first_of(Slash ? "/:" : "/.:", I);
    if (J == std::string::npos) J = N;
    std::string Name = Path.substr(I, J - I);
    if (J < N && Path[J] == '/') Slash = true;
    // An empty name before '/' (as in "a//b") fails the whole path. Empty names before '.' or ':'
    // are skipped instead.
    if (Name.empty() && J < N && Path[J] == '/') return nullptr; // "//" names nothing
    I = J < N ? J + 1 : N;
    if (Name.empty()) continue;
    // A child clip hides a property of the same name.
    if (O->IsClip())
      if (TClipObject* Child = ChildClip(static_cast<TClipObject*>(O), Name)) {
        O = Child;
        continue;
      }
    TValue V = Get(O, Name);
    if (!V.IsObject()) return nullptr;
    O = V.Obj;
  }
  return O;
}

int TAVM1::ClipPropertyIndex(const std::string& Name) const {
  // Rejects at once any name that does not start with '_'. The 22 names then match without regard
  // to case, whatever the movie's rule.
  if (Name.empty() || Name[0] != '_') return -1;
  for (int I = 0; I < 22; ++I)
    if (SameName(Name, PropertyNames[I], false)) return I;
  return -1;
}

// Returns the clip's extent in pixels as seen from Space. When Space is C, the matrix stays
// identity and the box is local. When Space is null, the box is in world coordinates.
void TAVM1::GetBounds(TClipObject* C, double& X0, double& Y0, double& X1, double& Y1, TClipObject* Space) {
  C = ResolveClip(C);
  TBox B;
  TDisplayObject* D = C ? C->Display : nullptr;
  TMatrix2D ToWorld = D ? D->WorldMatrix() : TMatrix2D();
  TMatrix2D M;
  if (Space != C) {
    TDisplayObject* SD = Space ? ResolveClip(Space)->Display : nullptr;
    TMatrix2D SpaceWorld = SD ? SD->WorldMatrix() : TMatrix2D();
    // Maps C's space to the world and then back into Space.
    M = SpaceWorld.Inverted() * ToWorld;
  }
  if (D) {
    if (D->IsSprite() || D->IsButton()) ContentBounds(*this, D, D->Timeline.get(), M, B);
    else ObjectBounds(*this, *D, M, B);
  } else if (C && C->IsRoot && Player) ContentBounds(*this, nullptr, &Player->Root(), M, B);
  // A clip with nothing to measure reports all four edges as 0.
  if (B.Empty) {
    X0 = Y0 = X1 = Y1 = 0;
    return;
  }
  X0 = B.X0 / 20, Y0 = B.Y0 / 20, X1 = B.X1 / 20, Y1 = B.Y1 / 20;
}

namespace {
// Truncates toward zero rather than rounding: 10.57 pixels gives 211.4 and then 211 twips.
double RoundTwips(double Pixels) { return std::trunc(Pixels * 20); }
} // namespace

TValue TAVM1::GetClipProperty(TClipObject* C, int Index) {
  C = ResolveClip(C);
  if (!C) return {};
  // The root has no display object; its properties live on FRootProps in the machine.
  TDisplayObject* D = C->IsRoot ? &FRootProps : C->Display;
  if (C->Removed && !D) return {};
  TMatrix2D M = D ? D->Matrix : TMatrix2D();
  TTimeline* T = TimelineOf(C);
  switch (Index) {
  case 0: return TValue(M.TX / 20);
  case 1: return TValue(M.TY / 20);
  case 2:
    // After a script has set the scale or rotation, the cached values are returned as given, not
    // recomputed from the matrix.
    if (C->TransformCached) return TValue(C->XScale);
    return TValue(std::sqrt(M.A * M.A + M.B * M.B) * 100);
  case 3:
    if (C->TransformCached) return TValue(C->YScale);
    return TValue(std::sqrt(M.C * M.C + M.D * M.D) * 100);
  // A frame below 0 is reported as frame 1, and frames are counted from 1.
  case 4: return TValue(T ? static_cast<double>(std::max(T->CurrentFrame, 0) + 1) : 1.0);
  case 5:
  // _framesloaded reports the same count as _totalframes.
  case 12: return TValue(T ? static_cast<double>(T->FrameCount()) : 1.0);
  case 6: return TValue(D ? static_cast<double>(D->ColorTransform.AM) * 100 : 100.0);
  case 7: return TValue(D ? D->Visible : true);
  case 8:
  case 9: {
    double X0, Y0, X1, Y1;
    GetBounds(C, X0, Y0, X1, Y1, ParentClip(C));
    // The root has no parent, so it is measured in its own space, which overwrites the first
    // result.
    if (C->IsRoot) GetBounds(C, X0, Y0, X1, Y1, C);
    // the player measures in whole twips
    return TValue(std::round((Index == 8 ? (X1 - X0) : (Y1 - Y0)) * 20) / 20);
  }
  case 10: {
    if (C->TransformCached) return TValue(C->Rotation);
    double R = std::atan2(M.B, M.A) * 180 / M_PI;
    return TValue(R);
  }
  // _target is always returned in the slash form.
  case 11: return TValue(TargetPath(C, true));
  case 13: return TValue(D ? D->Name : std::string());
  // The properties from here on return fixed values or machine-wide settings.
  case 14: return TValue("");
  case 15: return TValue(MovieURL);
  case 16: return TValue(1.0);
  case 17: return TValue(FocusRect);
  case 18: return TValue(SoundBufTime);
  case 19: return TValue("HIGH");
  case 20:
  case 21: return TValue(0.0);
  default: return {};
  }
}

void TAVM1::SetClipProperty(TClipObject* C, int Index, const TValue& V) {
  C = ResolveClip(C);
  if (!C) return;
  // Writes go straight into the display object's matrix, so the renderer sees them.
  TDisplayObject* D = C->IsRoot ? &FRootProps : C->Display; // the root keeps its own in the machine
  auto NumArg = [&](double& Out) {
    double N = ToNumber(V);
    if (!std::isfinite(N)) return false;
    Out = N;
    return true;
  };
  double N = 0;
  switch (Index) {
  // _focusrect and _soundbuftime belong to the machine, not to the clip, so they are handled
  // before the check that the clip has a display object.
  case 17: FocusRect = V; return;
  case 18:
    if (NumArg(N)) SoundBufTime = N;
    return;
  default: break;
  }
  if (!D) return;
  TMatrix2D& M = D->Matrix;
  // Takes the scale and rotation from the matrix once and keeps them on the script object. From
  // then on, each change edits these values and rebuilds the matrix, so one property can change
  // without the others drifting.
  auto CacheTransform = [&]() {
    if (C->TransformCached) return;
    C->XScale = std::sqrt(M.A * M.A + M.B * M.B) * 100;
    C->YScale = std::sqrt(M.C * M.C + M.D * M.D) * 100;
    C->Rotation = std::atan2(M.B, M.A) * 180 / M_PI;
    C->TransformCached = true;
  };
  // Composes the matrix from the cached values. Any skew the matrix had is lost. For example,
  // XScale 200 with Rotation 90 gives A = 0 and B = 2.
  auto Rebuild = [&]() {
    double R = C->Rotation * M_PI / 180;
    double SX = C->XScale / 100, SY = C->YScale / 100;
    M.A = SX * std::cos(R), M.B = SX * std::sin(R);
    M.C = -SY * std::sin(R), M.D = SY * std::cos(R);
    D->ScriptTransformed = true;
  };
  switch (Index) {
  case 0:
    // Pixels become twips with truncation, and a non-number leaves the position unchanged.
    if (NumArg(N)) M.TX = RoundTwips(N), D->ScriptTransformed = true;
    break;
  case 1:
    if (NumArg(N)) M.TY = RoundTwips(N), D->ScriptTransformed = true;
    break;
  case 2:
    if (NumArg(N)) CacheTransform(), C->XScale = N, Rebuild();
    break;
  case 3:
    if (NumArg(N)) CacheTransform(), C->YScale = N, Rebuild();
    break;
  case 6:
    if (NumArg(N)) D->ColorTransform.AM = static_cast<float>(N / 100), D->ScriptTransformed = true;
    break;
  case 7:
    if (V.IsBool()) D->Visible = V.Bool;
    else if (NumArg(N)) D->Visible = N != 0;
    break;
  case 8:
  case 9: {
    // Negative sizes and non-numbers are ignored.
    if (!NumArg(N) || N < 0) break;
    double X0, Y0, X1, Y1;
    // Measured in the clip's own space, so the size is the unscaled one that the new scale
    // multiplies. Setting 50 on a clip 100 pixels wide gives XScale 50.
    GetBounds(C, X0, Y0, X1, Y1, C);
    double Size = std::round((Index == 8 ? X1 - X0 : Y1 - Y0) * 20) / 20; // whole twips
    // A clip with no extent cannot be scaled to a size, which also avoids dividing by zero.
    if (!(Size > 0)) break;
    CacheTransform();
    if (Index == 8) C->XScale = N / Size * 100;
    else C->YScale = N / Size * 100;
    Rebuild();
    break;
  }
  case 10:
    if (NumArg(N)) {
      CacheTransform();
      // Brings the angle into the range -180..180: 270 becomes -90, and -450 becomes -90.
      N = std::fmod(N, 360);
      if (N > 180) N -= 360;
      else if (N < -180) N += 360;
      C->Rotation = N;
      Rebuild();
    }
    break;
  case 13: D->Name = ToString(V); break;
  default: break;
  }
}

namespace {

// Reads the text-field properties. It returns false for any other name, so the caller can try the
// general clip properties next.
bool TextGet(TAVM1& VM, TClipObject* C, const std::string& Name, TValue& Out) {
  bool CS = VM.CaseSensitive();
  TClipObject::TTextField& F = VM.TextFieldOf(C);
  auto Is = [&](const char* N) { return SameName(Name, N, CS); };
  // "length" counts UTF-16 units of the shown text; the flag passed depends on whether the movie
  // version is 6 or later.
  if (Is("text")) Out = TValue(VM.TextOf(C));
  else if (Is("htmlText")) Out = TValue(F.IsHtml && !F.Html.empty() ? F.Html : VM.TextOf(C));
  else if (Is("variable")) Out = F.Variable.empty() ? TValue::Null() : TValue(F.Variable);
  else if (Is("length")) Out = TValue(static_cast<double>(ToUTF16(VM.TextOf(C), VM.Version >= 6).size()));
  else if (Is("multiline")) Out = TValue(F.Multiline);
  else if (Is("wordWrap")) Out = TValue(F.WordWrap);
  else if (Is("password")) Out = TValue(F.Password);
  else if (Is("html")) Out = TValue(F.IsHtml);
  else if (Is("border")) Out = TValue(F.Border);
  else if (Is("selectable")) Out = TValue(!F.NoSelect);
  else if (Is("embedFonts")) Out = TValue(F.Outlines);
  else if (Is("mouseWheelEnabled")) Out = TValue(F.MouseWheelEnabled);
  else if (Is("type")) Out = TValue(F.ReadOnly ? "dynamic" : "input");
  else if (Is("maxChars")) Out = F.MaxChars ? TValue(static_cast<double>(F.MaxChars)) : TValue::Null();
  else if (Is("textColor")) Out = TValue(F.TextColor);
  else return false;
  return true;
}

// Writes the text-field properties. It returns false for names it does not know, so they fall
// through to the general clip properties.
bool TextSet(TAVM1& VM, TClipObject* C, const std::string& Name, const TValue& V) {
  bool CS = VM.CaseSensitive();
  TClipObject::TTextField& F = VM.TextFieldOf(C);
  auto Is = [&](const char* N) { return SameName(Name, N, CS); };
  if (Is("text") || Is("htmlText")) {
    std::string S = VM.ToString(V);
    // Only htmlText on an HTML field keeps the markup. Any other text write clears the stored
    // HTML.
    if (Is("htmlText") && F.IsHtml) F.Html = S, S = PlainFromHtml(S);
    else F.Html.clear();
    F.Text = S;
    std::string Var;
    // Writes through to the bound variable, so TextOf reads back the new text.
    if (TObject* O = VM.TextVariable(C, Var)) VM.Set(O, Var, TValue(S));
  } else if (Is("variable")) {
    // The text shown before the change is kept and becomes the initial value of the new variable.
    // BindTextField writes it only when that variable does not exist yet.
    F.Text = VM.TextOf(C); // the text shown so far starts a new variable
    F.Variable = V.IsNullish() ? std::string() : VM.ToString(V);
    VM.BindTextField(C);
  }
  else if (Is("multiline")) F.Multiline = VM.ToBoolean(V);
  else if (Is("wordWrap")) F.WordWrap = VM.ToBoolean(V);
  else if (Is("password")) F.Password = VM.ToBoolean(V);
  else if (Is("html")) F.IsHtml = VM.ToBoolean(V);
  else if (Is("border")) F.Border = VM.ToBoolean(V);
  else if (Is("selectable")) F.NoSelect = !VM.ToBoolean(V);
  else if (Is("embedFonts")) F.Outlines = VM.ToBoolean(V);
  else if (Is("mouseWheelEnabled")) F.MouseWheelEnabled = VM.ToBoolean(V);
  else if (Is("type")) {
    std::string T = VM.ToString(V);
    // Any value other than "input" or "dynamic" leaves the type unchanged.
    if (SameName(T, "input", false)) F.ReadOnly = false;
    else if (SameName(T, "dynamic", false)) F.ReadOnly = true;
  } else if (Is("maxChars")) {
    double N = VM.ToNumber(V);
    // A value that is zero, negative or not a number stores 0, which reads back as null. Large
    // values are capped at 1e9 before the conversion to int.
    F.MaxChars = std::isfinite(N) && N > 0 ? static_cast<int>(std::min(N, 1e9)) : 0;
  } else if (Is("textColor")) {
    double N = VM.ToNumber(V);
    // Only the low 24 bits of the int32 value are kept. For example, -1 gives 0xFFFFFF.
    if (std::isfinite(N)) F.TextColor = static_cast<double>(static_cast<uint32_t>(TAVM1::DoubleToInt32(N)) & 0xFFFFFF);
  } else if (Is("length"))
    return true; // read-only
  else return false;
  return true;
}

} // namespace

namespace {

// blendMode by name (index = the display object's mode; 0 and 1 are both normal).
const char* const BlendModes[] = {"normal", "normal",     "layer", "multiply", "screen", "lighten",  "darken",  "difference",
                                  "add",    "subtract",   "invert", "alpha",   "erase",  "overlay", "hardlight"};

bool IsBlendMode(TAVM1& VM, TClipObject* C, const std::string& Name) {
  // blendMode exists only from version 8, and only on clips that still have a display object.
  return VM.Version >= 8 && SameName(Name, "blendMode", VM.CaseSensitive()) && VM.ResolveClip(C)->Display;
}

} // namespace

// Looks up the names that a clip answers itself, in this order: blendMode, the _root, _parent,
// _global and _level names, child clips, text-field properties and display properties.
bool ClipGetSpecial(TAVM1& VM, TClipObject* C, const std::string& Name, TValue& Out) {
  if (Name.empty()) return false;
  if (IsBlendMode(VM, C, Name)) {
    uint8_t M = VM.ResolveClip(C)->Display->BlendMode;
    // A mode number of 15 or more reads back as "normal".
    Out = TValue(BlendModes[M < 15 ? M : 1]);
    return true;
  }
  bool CS = VM.CaseSensitive();
  if (Name[0] == '_') {
    if (SameName(Name, "_root", CS)) {
      Out = TValue(VM.RootClip());
      return true;
    }
    if (SameName(Name, "_parent", CS)) {
      TClipObject* P = VM.ParentClip(C);
      Out = P ? TValue(P) : TValue(); // the root has none, whatever the prototypes say
      return true;
    }
    if (VM.Version >= 6 && SameName(Name, "_global", CS)) {
      Out = TValue(VM.Global);
      return true;
    }
    if (Name.size() > 6 && SameName(Name.substr(0, 6), "_level", CS)) {
      std::string Num = Name.substr(6);
      // Only a level with a number of value 0 ("_level0", "_level00") means the root. Any other
      // level is not found.
      if (Num.find_first_not_of("0123456789") == std::string::npos && std::atoi(Num.c_str()) == 0) {
        Out = TValue(VM.RootClip());
        return true;
      }
      return false;
    }
  }
  C = VM.ResolveClip(C);
  // A child clip takes precedence over text-field and display properties of the same name.
  if (TClipObject* Child = VM.ChildClip(C, Name)) {
    Out = TValue(Child);
    return true;
  }
  if (C->Display && C->Display->Character && C->Display->Character->Kind == TCharacterKind::EditText &&
      TextGet(VM, C, Name, Out))
    return true;
  int I = VM.ClipPropertyIndex(Name);
  if (I >= 0) {
    // A removed clip with no display object reports its properties as absent rather than as
    // defaults.
    if (C->Removed && !C->Display) return false;
    Out = VM.GetClipProperty(C, I);
    return true;
  }
  return false;
}

bool ClipSetSpecial(TAVM1& VM, TClipObject* C, const std::string& Name, const TValue& V) {
  TClipObject* R = VM.ResolveClip(C);
  if (IsBlendMode(VM, C, Name)) {
    // a mode's name (exactly) or number (its low byte); null and undefined are normal; the rest is ignored
    int M = -1;
    if (V.IsNullish()) M = 1;
    else if (V.IsNumber()) {
      // A number uses its low byte: 259 gives 3, "multiply". Mode 0, and modes of 15 or more, are
      // ignored.
      int N = VM.ToInt32(V) & 0xFF;
      if (N >= 1 && N < 15) M = N;
    } else if (V.IsString())
      for (int I = 1; I < 15; ++I)
        if (V.Str == BlendModes[I]) M = I;
    // The write is reported as handled even when the value was ignored, so blendMode is never
    // stored as a plain property.
    if (M > 0) R->Display->BlendMode = static_cast<uint8_t>(M);
    return true;
  }
  // The text-field properties are tried on the resolved clip, before the display properties.
  if (R->Display && R->Display->Character && R->Display->Character->Kind == TCharacterKind::EditText &&
      TextSet(VM, R, Name, V))
    return true;
  int I = VM.ClipPropertyIndex(Name);
  if (I < 0) return false;
  VM.SetClipProperty(C, I, V);
  return true;
}

void TAVM1::GetURL(const std::string& URL, const std::string& Target, TClipObject* Clip, int Method) {
  (void)Clip, (void)Method;
  // A "FSCommand:" prefix, in any case, sends the rest of the string as the command, together with
  // the target, to the FSCommand handler instead of the URL handler.
  if (URL.size() >= 10 && SameName(URL.substr(0, 10), "FSCommand:", false)) {
    if (OnFSCommand) OnFSCommand(URL.substr(10), Target);
    return;
  }
  if (OnGetURL) OnGetURL(URL, Target);
}

void TAVM1::LoadMovie(TClipObject* Target, const std::string& URL) { (void)Target, (void)URL; }

} // namespace quire::avm1
