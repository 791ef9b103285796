/*
 * libFuzzer entry that feeds each input to FuzzActions.
 */
#include "FuzzTargets.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  quire::fuzz::FuzzActions(Data, Size);
  return 0;
}
