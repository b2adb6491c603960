#pragma once

// Movie files served from memory: a file that answers its path, and an opener
// over a name -> bytes table that records (and counts) what it was asked for.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/file_opener.h"

class NamedMemFile : public MemFile {
public:
    NamedMemFile(std::vector<uint8_t> bytes, std::string path) : MemFile(std::move(bytes)), Path(std::move(path)) {}
    const char* GetFilePath() override { return Path.c_str(); }
    std::string Path;
};

namespace moviefixture {

// Files by URL; each OpenFile counts.
class MemOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++Opens;
        Opened.push_back(url);
        auto it = Files.find(url);
        return it == Files.end() ? nullptr : new NamedMemFile(it->second, url);
    }
    int64_t GetFileModifyTime(const char* url) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        auto it = Times.find(url);
        return it == Times.end() ? 0 : it->second;
    }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    int OpensOf(const std::string& url)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        int n = 0;
        for (const std::string& u : Opened) n += u == url;
        return n;
    }

    std::mutex Mutex;
    std::map<std::string, std::vector<uint8_t>> Files;
    std::map<std::string, int64_t> Times;
    int Opens = 0;
    std::vector<std::string> Opened;
};

}  // namespace moviefixture
