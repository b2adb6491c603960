// Writes the seed inputs of the JPEG reader fuzz target: a colour and a grey
// image, a stream behind an end-of-image marker, a cut stream, and a small
// image whose frame header declares 16000 x 16000 pixels.
// Build and run: g++ -O1 tools/seeds/make_jpeg_seeds.cpp -ljpeg -o /tmp/seeds && /tmp/seeds fuzz/corpus/gimage_jpeg
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

static std::vector<unsigned char> Encode(unsigned w, unsigned h, bool grey, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(w * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < row.size(); ++x) row[x] = (unsigned char)(x * 7 + y * 13);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<unsigned char> b(out, out + size);
    free(out);
    return b;
}

static void Put(const std::string& dir, const char* name, const std::vector<unsigned char>& b)
{
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) exit(1);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "fuzz/corpus/gimage_jpeg";
    const auto colour = Encode(16, 8, false, 75);
    Put(dir, "colour_16x8", colour);
    Put(dir, "grey_9x5", Encode(9, 5, true, 50));
    std::vector<unsigned char> marked = {0xFF, 0xD9, 0xFF, 0xD8};
    marked.insert(marked.end(), colour.begin(), colour.end());
    Put(dir, "leading_end_marker", marked);
    Put(dir, "cut", std::vector<unsigned char>(colour.begin(), colour.begin() + colour.size() * 2 / 3));
    // Padded out with end markers, these few hundred bytes would decode into
    // 733 MiB of pixels; the readers must refuse them before allocating.
    auto huge = Encode(16, 16, false, 75);
    for (size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 16000 >> 8;
            huge[i + 6] = 16000 & 0xFF;
            huge[i + 7] = 16000 >> 8;
            huge[i + 8] = 16000 & 0xFF;
            break;
        }
    Put(dir, "declares_16000x16000", huge);
    return 0;
}
