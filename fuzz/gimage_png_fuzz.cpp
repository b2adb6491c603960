// The PNG reader over arbitrary bytes: libpng's errors end the read with no image.
#include "fuzz/mp_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    mpfuzz::InputFile* file = new mpfuzz::InputFile(data, size);
    mpfuzz::CheckImage(GImage::ReadPng(file));
    file->Release();
    return 0;
}
