// Random bytes through the PNG decoding path (see library_kind_fuzz.h).
#include "fuzz/library_kind_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeAs(imaging::PictureKind::kPng, data, size);
  return 0;
}
