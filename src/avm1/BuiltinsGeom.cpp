// The flash.geom package: Point.
//
// Point keeps x and y as plain properties holding whatever script gave (a point made from an
// object shows that object); arithmetic takes them through the usual conversions.
#include <cmath>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

// The + of script: strings concatenate, the rest adds as numbers.
TValue AddValues(TAVM1& VM, const TValue& X, const TValue& Y) {
  // Both operands become primitives before the choice, so an object that converts to a string also
  // concatenates: "1" + 2 gives "12", while 1 + 2 gives 3.
  TValue PX = VM.ToPrimitive(X, false, true), PY = VM.ToPrimitive(Y, false, true);
  if (PX.IsString() || PY.IsString()) return TValue(VM.ToString(PX) + VM.ToString(PY));
  double A = VM.ToNumber(PX);
  return TValue(A + VM.ToNumber(PY));
}

TValue Member(TAVM1& VM, const TValue& O, const char* Name) { return VM.GetOnValue(O, Name); }

} // namespace

void TAVM1::InstallGeom() {
  TObject* Flash = NewObject();
  Define(Global, "flash", TValue(Flash));
  TObject* Geom = NewObject();
  Define(Flash, "geom", TValue(Geom), 0);

  TObject* PointProto = NewObject();
  // With no arguments both coordinates are 0. With one argument y is undefined, not 0. Called
  // without an object as this, it changes nothing.
  TFunction* Point = NewNative("Point", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    if (A.empty()) {
      VM.Set(This.Obj, "x", TValue(0));
      VM.Set(This.Obj, "y", TValue(0));
    } else {
      VM.Set(This.Obj, "x", A[0]);
      VM.Set(This.Obj, "y", Arg(A, 1));
    }
    return TValue();
  }, PointProto);
  Define(Geom, "Point", TValue(Point), 0);
  // Results go through Construct, so every point that add, subtract, clone, interpolate and polar
  // return is a real Point that inherits PointProto.
  auto Make = [Point](TAVM1& VM, const TValue& X, const TValue& Y) {
    TArgs A{X, Y};
    return VM.Construct(TValue(Point), A);
  };
  auto Num = [](TAVM1& VM, const TValue& O, const char* Name) { return VM.ToNumber(Member(VM, O, Name)); };

  Method(PointProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return TValue("(x=" + VM.ToString(Member(VM, This, "x")) + ", y=" + VM.ToString(Member(VM, This, "y")) + ")");
  });
  // Coordinates are converted to numbers first, so x=3, y="4" gives 5, and a non-numeric
  // coordinate gives NaN.
  DefineGetter(PointProto, "length", [Num](TAVM1& VM, TValue This, TArgs&) -> TValue {
    double X = Num(VM, This, "x"), Y = Num(VM, This, "y");
    return TValue(std::sqrt(X * X + Y * Y));
  });
  Method(PointProto, "add", [Make](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // add keeps the script meaning of +, so a string coordinate concatenates: x "1" plus x 2 gives
    // x "12". subtract, below, always works in numbers.
    TValue X = AddValues(VM, Member(VM, This, "x"), Member(VM, Arg(A, 0), "x"));
    TValue Y = AddValues(VM, Member(VM, This, "y"), Member(VM, Arg(A, 0), "y"));
    return Make(VM, X, Y);
  });
  Method(PointProto, "subtract", [Make, Num](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    double X = Num(VM, This, "x") - Num(VM, Arg(A, 0), "x");
    double Y = Num(VM, This, "y") - Num(VM, Arg(A, 0), "y");
    return Make(VM, TValue(X), TValue(Y));
  });
  Method(PointProto, "equals", [Point](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TValue O = Arg(A, 0);
    // Only a Point instance can be equal. Coordinates compare loosely, so x "1" equals x 1.
    if (!O.IsObject() || !VM.InstanceOf(O.Obj, Point)) return TValue(false);
    return TValue(VM.LooseEquals(Member(VM, O, "x"), Member(VM, This, "x")) &&
                  VM.LooseEquals(Member(VM, O, "y"), Member(VM, This, "y")));
  });
  Method(PointProto, "clone", [Make](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return Make(VM, Member(VM, This, "x"), Member(VM, This, "y"));
  });
  // Scales the point to the length given: (3,4) normalized to 10 has S = 10/5 = 2 and becomes
  // (6,8). A zero-length point is left as it is, which avoids dividing by zero.
  Method(PointProto, "normalize", [Num](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    double X = Num(VM, This, "x"), Y = Num(VM, This, "y");
    double Len = std::sqrt(X * X + Y * Y);
    if (Len > 0) {
      double S = VM.ToNumber(Arg(A, 0)) / Len;
      VM.Set(This.Obj, "x", TValue(X * S));
      VM.Set(This.Obj, "y", TValue(Y * S));
    }
    return TValue();
  });
  // Works in place: the coordinates are converted to numbers and stored back, so a string
  // coordinate becomes a number.
  Method(PointProto, "offset", [Num](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    double X = Num(VM, This, "x") + VM.ToNumber(Arg(A, 0));
    double Y = Num(VM, This, "y") + VM.ToNumber(Arg(A, 1));
    VM.Set(This.Obj, "x", TValue(X));
    VM.Set(This.Obj, "y", TValue(Y));
    return TValue();
  });
  // The subtract of the first argument is looked up by name, so the distance is the length of
  // first minus second: (3,4) and (0,0) give 5.
  Method(Point, "distance", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    TArgs S{Arg(A, 1)};
    TValue D = VM.CallMethod(Arg(A, 0), "subtract", S);
    return Member(VM, D, "length");
  });
  Method(Point, "interpolate", [Make, Num](TAVM1& VM, TValue, TArgs& A) -> TValue {
    double F = VM.ToNumber(Arg(A, 2));
    double X1 = Num(VM, Arg(A, 0), "x"), Y1 = Num(VM, Arg(A, 0), "y");
    double X2 = Num(VM, Arg(A, 1), "x"), Y2 = Num(VM, Arg(A, 1), "y");
    // F weights the first point: F=1 gives the first, F=0 the second, and F=0.25 between (10,0)
    // and (0,0) gives x = 0 + 0.25*10 = 2.5.
    return Make(VM, TValue(X2 + F * (X1 - X2)), TValue(Y2 + F * (Y1 - Y2)));
  });
  Method(Point, "polar", [Make](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // The angle is in radians: polar(2, 0) gives (2,0).
    double L = VM.ToNumber(Arg(A, 0)), Angle = VM.ToNumber(Arg(A, 1));
    return Make(VM, TValue(L * std::cos(Angle)), TValue(L * std::sin(Angle)));
  });
}

} // namespace quire::avm1
