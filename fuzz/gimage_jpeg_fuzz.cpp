// The JPEG readers over arbitrary bytes: a plain file, a movie's self-contained
// and alpha-carrying bitmaps, and header-only reading from memory. libjpeg's
// errors end each read with no image. An image is only accepted when the
// input holds at least one bit for each 8 x 8 block of its pixels.
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/kernel/gjpeg.h"

namespace {
GImage* WithinInput(GImage* image, size_t size)
{
    if (image) CHECK((uint64_t((image->Width + 7) / 8) * ((image->Height + 7) / 8) + 7) / 8 <= size);
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    static GMvJpegSupport* support = new GMvJpegSupport;
    static GJPEGSystem* system = GJPEGSystem::CreateDefaultSystem();
    mpfuzz::InputFile* file = new mpfuzz::InputFile(data, size);
    mpfuzz::CheckImage(WithinInput(GImage::ReadJpeg(file, system), size));
    file->LSeek(0, GFile::Seek_Set);
    mpfuzz::CheckImage(WithinInput(support->ReadSwfJpeg2(file, nullptr), size));
    file->LSeek(0, GFile::Seek_Set);
    mpfuzz::CheckImage(WithinInput(support->ReadSwfJpeg3(file, nullptr), size));
    file->Release();
    GJPEGInput* in = system->CreateSwfJpeg2HeaderOnly(data, unsigned(size));
    if (in) {
        mpfuzz::CheckImage(WithinInput(support->ReadSwfJpeg2WithTables(in, nullptr), size));
        delete in;
    }
    return 0;
}
