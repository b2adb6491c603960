#pragma once

// A fresh virtual file system over a temporary real folder, mounted at the root.

#include <physfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_util.h"

namespace gfxtest {

class TempVfs {
public:
    TempVfs()
    {
        static int counter = 0;
        mRoot = std::filesystem::temp_directory_path() /
                ("drask_gfx_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        mOk = PHYSFS_init(nullptr) != 0 && Util::MountNoLowerFS(mRoot.c_str(), nullptr) != 0;
    }
    ~TempVfs()
    {
        PHYSFS_deinit();
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    TempVfs(const TempVfs&) = delete;
    TempVfs& operator=(const TempVfs&) = delete;

    bool Ok() const { return mOk; }
    void Write(const std::string& path, const void* data, size_t size)
    {
        std::filesystem::path p = mRoot / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(static_cast<const char*>(data), std::streamsize(size));
    }
    void Write(const std::string& path, const std::string& text) { Write(path, text.data(), text.size()); }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) { Write(path, bytes.data(), bytes.size()); }

private:
    std::filesystem::path mRoot;
    bool mOk = false;
};

}  // namespace gfxtest
