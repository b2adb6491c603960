// The TGA reader over arbitrary bytes; the first byte picks the format asked for.
#include "fuzz/mp_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size < 1) return 0;
    static const GImageBase::ImageFormat formats[] = {GImageBase::Image_None,    GImageBase::Image_RGBA_8888,
                                                      GImageBase::Image_RGB_888, GImageBase::Image_A_8,
                                                      GImageBase::Image_P_8,     GImageBase::Image_L_8};
    mpfuzz::InputFile* file = new mpfuzz::InputFile(data + 1, size - 1);
    mpfuzz::CheckImage(GImage::ReadTga(file, formats[data[0] % 6]));
    file->Release();
    return 0;
}
