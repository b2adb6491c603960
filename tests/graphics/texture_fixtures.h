#pragma once

// Small DDS images and a writable folder mounted beside the boot data, for the
// texture bank and tile-bin tests.

#include <physfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gfxtest {

// An uncompressed BGRA image of one colour with its full mip chain, padded
// with zero bytes up to `totalSize` when that is larger.
inline std::vector<char> SolidDds(uint32_t size, const uint8_t bgra[4], size_t totalSize = 0)
{
    uint32_t levels = 0;
    for (uint32_t s = size; s; s >>= 1) ++levels;
    auto put = [](std::vector<char>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::vector<char> out = {'D', 'D', 'S', ' '};
    const uint32_t head[7] = {124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | 0x20000, size, size, size * 4, 0, levels};
    for (uint32_t v : head) put(out, v);
    out.resize(out.size() + 44, 0);
    const uint32_t pf[8] = {32, 0x40 | 0x1, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    for (uint32_t v : pf) put(out, v);
    const uint32_t caps[5] = {0x1000 | 0x400000 | 0x8, 0, 0, 0, 0};
    for (uint32_t v : caps) put(out, v);
    for (uint32_t s = size; s; s >>= 1)
        for (uint32_t i = 0; i < s * s; ++i) out.insert(out.end(), bgra, bgra + 4);
    if (out.size() < totalSize) out.resize(totalSize, 0);
    return out;
}

// A real folder appended to the mounted file system for the test's lifetime.
class MountedFolder {
public:
    MountedFolder()
    {
        static int counter = 0;
        mRoot = std::filesystem::temp_directory_path() /
                ("drask_tex_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
    }
    ~MountedFolder()
    {
        if (mMounted) PHYSFS_unmount(mRoot.c_str());
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool Mount()
    {
        mMounted = PHYSFS_mount(mRoot.c_str(), nullptr, 1) != 0;
        return mMounted;
    }
    void Write(const std::string& path, const std::vector<char>& bytes)
    {
        std::filesystem::path p = mRoot / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void Write(const std::string& path, const std::string& text) { Write(path, std::vector<char>(text.begin(), text.end())); }

private:
    std::filesystem::path mRoot;
    bool mMounted = false;
};

}  // namespace gfxtest
