/*
 * Checks the record wrapper classes through their setters. TSWFRect keeps each axis ordered min to
 * max. TSWFRGBA keeps its alpha value and alpha flag consistent across RGB and RGBA assignment.
 * TSWFColorTransform clamps its terms and raises flags as they are set. TXMLReadWriteSettings
 * builds data file names and directories.
 */
#include <gtest/gtest.h>

#include "swf/core/Records.h"

using namespace quire;

namespace {

TEST(TSWFRect, KeepsEdgesOrdered) {
  TSWFRect R;
  // SetRect swaps reversed edges, so x values 100 and 10 give Xmin 10 and Xmax 100.
  R.SetRect(TRect{100, 50, 10, 0});
  EXPECT_EQ(R.Xmin(), 10);
  EXPECT_EQ(R.Xmax(), 100);
  EXPECT_EQ(R.Ymin(), 0);
  EXPECT_EQ(R.Ymax(), 50);
  EXPECT_EQ(R.GetRect(), (TRect{10, 0, 100, 50}));
  // An edge setter normalises only its own axis.
  R.SetXmin(500);
  // Setting Xmin to 500 past Xmax 100 swaps the two, while Ymax stays untouched.
  EXPECT_EQ(R.Xmin(), 100);
  EXPECT_EQ(R.Xmax(), 500);
  EXPECT_EQ(R.Ymax(), 50);
}

TEST(TSWFRGBA, AlphaFlagRules) {
  // Without alpha a colour starts opaque at 255, while TSWFRGBA(true) starts with A at 0.
  TSWFRGBA C(false);
  EXPECT_EQ(C.A(), 255);
  EXPECT_FALSE(C.HasAlpha());
  C.SetRGBA({1, 2, 3, 128});
  EXPECT_TRUE(C.HasAlpha());
  // SetRGB resets A to 255 but leaves the alpha flag set.
  C.SetRGB({4, 5, 6});
  EXPECT_EQ(C.A(), 255);
  EXPECT_TRUE(C.HasAlpha()); // never cleared by the A setter
  C.SetHasAlpha(false);
  EXPECT_EQ(C.A(), 255);
  TSWFRGBA WithAlpha(true);
  EXPECT_EQ(WithAlpha.A(), 0);
  // From a plain RGB: alpha becomes opaque.
  TSWFRGB Plain;
  Plain.SetRGB({7, 8, 9});
  TSWFRGBA Target(true);
  Target.SetA(3);
  Target.Assign(Plain);
  EXPECT_EQ(Target.GetRGBA(), (TSWFRGBARec{7, 8, 9, 255}));
  // RGB assign through the base: virtual, so the target's alpha is reset too.
  TSWFRGB& AsBase = Target;
  Target.SetA(9);
  AsBase.Assign(Plain);
  EXPECT_EQ(Target.A(), 255);
}

TEST(TSWFColorTransform, ClampsAndFlags) {
  TSWFColorTransform T;
  // Multipliers clamp to at most 256 and add terms to -255, and each setter raises its own flag.
  // HasAlpha is raised only by an alpha term.
  T.SetMultR(300);
  EXPECT_EQ(T.MultR(), 256);
  EXPECT_TRUE(T.HasMult);
  T.SetAddG(-1000);
  EXPECT_EQ(T.AddG(), -255);
  EXPECT_TRUE(T.HasAdd);
  EXPECT_FALSE(T.HasAlpha);
  T.SetAddA(5);
  EXPECT_TRUE(T.HasAlpha);
  // SetRec without add terms clears the flag but keeps the terms.
  TSWFColorTransformRec R = T.GetRec();
  R.HasAdd = false;
  // SetRec with HasAdd false clears the flag but keeps the add values, so setting one add term
  // later brings back the old AddG.
  T.SetRec(R);
  EXPECT_FALSE(T.HasAdd);
  EXPECT_EQ(T.AddG(), -255);
  T.SetAddR(1);
  EXPECT_TRUE(T.HasAdd);
  EXPECT_EQ(T.AddG(), -255);
  // Values from a file pass through the clamping setters.
  TSWFColorTransformRec Wild;
  Wild.HasMult = true;
  Wild.MultR = 1000, Wild.MultG = -5, Wild.MultB = 10;
  TSWFColorTransform U;
  // SetRec clamps like the single setters: 1000 becomes 256 and -5 becomes 0.
  U.SetRec(Wild);
  EXPECT_EQ(U.MultR(), 256);
  EXPECT_EQ(U.MultG(), 0);
  EXPECT_EQ(U.MultB(), 10);
}

TEST(TXMLReadWriteSettings, FileNamesAndFolders) {
  TXMLReadWriteSettings S;
  // Names are prefix, kind, counter and ".dat", and the counter starts at 0 and advances on each
  // call, so 7 becomes 8.
  EXPECT_EQ(S.GetNextFileName(dkImage), "image0.dat");
  EXPECT_EQ(S.GetNextFileName(dkSound), "sound1.dat");
  S.FilePrefix = "m";
  S.FileCounter = 7;
  EXPECT_EQ(S.GetNextFileName(dkSound), "msound7.dat");
  EXPECT_EQ(S.FileCounter, 8);

  S.UseDataDir = false;
  S.ImageDir = "img";
  S.BaseDir = "/out";
  // A relative folder is joined to BaseDir. A folder starting with "/" or a drive letter is kept
  // as is. Either way a trailing "/" is added. dkNotIdent gives BaseDir itself.
  EXPECT_EQ(S.GetDataDir(dkImage), "/out/img/");
  S.ImageDir = "D:\\pics";
  EXPECT_EQ(S.GetDataDir(dkImage), "D:\\pics/");
  S.ImageDir = "/pics";
  EXPECT_EQ(S.GetDataDir(dkImage), "/pics/");
  EXPECT_EQ(S.GetDataDir(dkNotIdent), "/out/");

  S.UseDataDir = true;
  S.DataDir = "/out/data";
  EXPECT_EQ(S.GetDataDir(dkVideo), "/out/data/");
  // The BaseDir prefix is stripped when DataDir lies under it. Otherwise the full path is
  // returned.
  EXPECT_EQ(S.GetRelativeDataDir(dkVideo), "data/");
  S.DataDir = "/elsewhere/data";
  EXPECT_EQ(S.GetRelativeDataDir(dkVideo), "/elsewhere/data/");

  // Empty stays empty. Relative names join BaseDir even though UseDataDir is set, and absolute
  // names pass through unchanged.
  EXPECT_EQ(S.ExpandPath(dkImage, ""), "");
  EXPECT_EQ(S.ExpandPath(dkImage, "a/b.dat"), "/out/a/b.dat");
  EXPECT_EQ(S.ExpandPath(dkImage, "/abs/b.dat"), "/abs/b.dat");
  EXPECT_EQ(S.ExpandPath(dkImage, "C:\\x\\b.dat"), "C:\\x\\b.dat");
}

} // namespace
