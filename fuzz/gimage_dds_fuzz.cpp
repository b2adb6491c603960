// The DDS reader over arbitrary bytes, from a file and from memory: refused
// input gives no image, accepted input an image whose levels lie in its data.
#include "fuzz/mp_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    mpfuzz::InputFile* file = new mpfuzz::InputFile(data, size);
    GImage* fromFile = GImage::ReadDDS(file);
    GImage* fromMemory = GImage::ReadDDSFromMemory(data, unsigned(size));
    CHECK((fromFile == nullptr) == (fromMemory == nullptr));
    if (fromFile) CHECK(*fromFile == *fromMemory);
    mpfuzz::CheckImage(fromFile);
    mpfuzz::CheckImage(fromMemory);
    file->Release();
    return 0;
}
