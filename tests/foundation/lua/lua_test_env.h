#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <physfs.h>

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace luatest {

// Keeps every line written on the LUA5 channel, without the time stamp prefix.
class LineRecorder : public db::Logger {
public:
    explicit LineRecorder(std::vector<std::string>* lines) : mLines(lines) {}
    void HandleInput(const char* line) override
    {
        std::string text(line);
        const size_t body = text.find(") ");
        if (body != std::string::npos) text = text.substr(body + 2);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        mLines->push_back(text);
    }

private:
    std::vector<std::string>* mLines;
};

// A temporary folder mounted as the root and the write directory of the
// virtual file system, the log, the library manager and the file cache.
class LuaEnv : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask-lua-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_mount(mDir.c_str(), nullptr, 1), 0);
        ASSERT_NE(PHYSFS_setWriteDir(mDir.c_str()), 0);
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::LUA5_ID, new LineRecorder(&mLines), false);
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
    }

    void TearDown() override
    {
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        std::filesystem::remove_all(mDir);
    }

    void Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(mDir + "/" + name).parent_path());
        std::ofstream(mDir + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(mDir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A data state with the default libraries and `text` loaded as "t.lua".
    std::unique_ptr<LuaObject> Load(const std::string& text, const char* name = "t.lua")
    {
        Write(name, text);
        auto lua = std::make_unique<LuaObject>();
        EXPECT_TRUE(lua->LoadFile(name, DefaultLibTypes));
        return lua;
    }

    std::string mDir;
    std::vector<std::string> mLines;
};

}  // namespace luatest
