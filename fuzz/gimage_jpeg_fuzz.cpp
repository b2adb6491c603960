// The JPEG readers over arbitrary bytes: a plain file, a movie's self-contained
// and alpha-carrying bitmaps, and header-only reading from memory. libjpeg's
// errors end each read with no image.
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/kernel/gjpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    static GMvJpegSupport* support = new GMvJpegSupport;
    static GJPEGSystem* system = GJPEGSystem::CreateDefaultSystem();
    mpfuzz::InputFile* file = new mpfuzz::InputFile(data, size);
    mpfuzz::CheckImage(GImage::ReadJpeg(file, system));
    file->LSeek(0, GFile::Seek_Set);
    mpfuzz::CheckImage(support->ReadSwfJpeg2(file, nullptr));
    file->LSeek(0, GFile::Seek_Set);
    mpfuzz::CheckImage(support->ReadSwfJpeg3(file, nullptr));
    file->Release();
    GJPEGInput* in = system->CreateSwfJpeg2HeaderOnly(data, unsigned(size));
    if (in) {
        mpfuzz::CheckImage(support->ReadSwfJpeg2WithTables(in, nullptr));
        delete in;
    }
    return 0;
}
