// The movie-player manager and its host objects without a graphics device:
// the host allocator under the real memory system, the file opener over the
// virtual file system, the UI log, the loader's configuration and the movie
// views the manager makes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_map.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/thread.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/movie/movie_root.h"
#include "platform/sound/sound_system.h"
#include "platform/sound_test_util.h"
#include "ui/gmv_host_fixture.h"
#include "ui/gmv_manager.h"
#include "ui/gmv_sys_alloc.h"
#include "ui/ui_log.h"
#include "movieplayer/vfs_file_opener.h"

namespace {

using gmvhost::MountedFolder;
using gmvhost::RecordingBag;
using test_support::LogCapture;

// Records every block the host hands out and takes back; refuses blocks
// once told to.
class CountingSysAlloc : public QuorGMvSysAlloc {
public:
    std::vector<unsigned> Sizes;
    unsigned Live = 0;
    bool Refuse = false;
    void* Alloc(unsigned size, unsigned align) override
    {
        void* p = QuorGMvSysAlloc::Alloc(size, align);
        if (p) {
            Sizes.push_back(size);
            ++Live;
        }
        return p;
    }
    bool Free(void* p, unsigned size, unsigned align) override
    {
        if (p) --Live;
        return QuorGMvSysAlloc::Free(p, size, align);
    }

protected:
    unsigned char* AllocateBlock(unsigned size) override
    {
        return Refuse ? nullptr : QuorGMvSysAlloc::AllocateBlock(size);
    }
};

GMemoryHeap::HeapDesc HostGlobalDesc()
{
    GMemoryHeap::HeapDesc desc;
    desc.MinAlign = 16;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    desc.Threshold = 0x40000;
    desc.HeapId = 1;
    return desc;
}

TEST(GMvSysAlloc, ReportsTheGamesFiguresAndLeavesTheRestZeroed)
{
    QuorGMvSysAlloc alloc;
    GSysAlloc::Info info;
    std::memset(&info, 0, sizeof info);
    info.HasRealloc = true;
    alloc.GetInfo(&info);
    EXPECT_EQ(info.MinAlign, 4u);
    EXPECT_EQ(info.MaxAlign, 0u);
    EXPECT_EQ(info.Granularity, 0x800000u);
    EXPECT_FALSE(info.HasRealloc);
    EXPECT_EQ(info.SysDirectThreshold, 0u);
    EXPECT_EQ(info.MaxHeapGranularity, 0u);
    EXPECT_FALSE(alloc.ReallocInPlace(nullptr, 16, 32, 4));
    EXPECT_EQ(alloc.AllocSysDirect(16, 4, nullptr, nullptr), nullptr);
    EXPECT_TRUE(alloc.Free(nullptr, 0, 0));
}

// Under the real memory system the host sees only whole multiples of 8 MiB,
// whatever the heaps are asked for, and gets every block back at the end.
TEST(GMvSysAlloc, TheHostSeesOnlyWholeGranulesAndGetsThemAllBack)
{
    CountingSysAlloc host;
    GSystem::Init(HostGlobalDesc(), &host);
    ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    std::vector<void*> blocks;
    for (unsigned size : {16u, 100u, 5000u, 1u << 20, 9u << 20, 300000u}) {
        void* p = GMemory::pGlobalHeap->Alloc(size);
        ASSERT_NE(p, nullptr) << size;
        std::memset(p, 0xAB, size);
        blocks.push_back(p);
    }
    for (void* p : blocks) GMemoryHeap::Free(p);
    GSystem::Destroy();
    ASSERT_FALSE(host.Sizes.empty());
    for (unsigned size : host.Sizes) EXPECT_EQ(size % 0x800000u, 0u) << size;
    EXPECT_EQ(host.Live, 0u);
}

// A host that cannot give memory: a null result and one report line on
// "GAME" naming the request, and the heaps fail cleanly.
TEST(GMvSysAlloc, AFailedBlockIsNullWithAReportOnTheGameChannel)
{
    LogCapture game(db::GAME_ID);
    CountingSysAlloc host;
    host.Refuse = true;
    EXPECT_EQ(host.Alloc(0x800000, 4096), nullptr);
    EXPECT_EQ(game.Count("could not give 8388608 bytes"), 1);

    host.Refuse = false;
    GSystem::Init(HostGlobalDesc(), &host);
    ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    host.Refuse = true;
    const size_t before = game.Count();
    EXPECT_EQ(GMemory::pGlobalHeap->Alloc(64u << 20), nullptr);
    EXPECT_GT(game.Count(), before);
    host.Refuse = false;
    GSystem::Destroy();
    EXPECT_EQ(host.Live, 0u);
}

// Every name that could leave the file system is refused; plain relative
// names pass.
TEST(GMvVfsOpener, RefusesNamesThatCouldLeaveTheFileSystem)
{
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"ui/title.gmv", true},      {"title.gmv", true},       {"ui/menu/a_b-c.gmv", true},
        {"../title.gmv", false},     {"ui/../../x.gmv", false}, {"ui/..", false},
        {"/etc/passwd", false},      {"ui\\title.gmv", false},  {"\\\\server\\x", false},
        {"c:/title.gmv", false},     {"file:///x.gmv", false},  {"http://x/y.gmv", false},
        {"", false},                 {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(GMvVfsFileOpener::IsAllowedName(c.name), c.allowed);
    }
}

// The movie player running over the game's allocator, for the objects the
// opener and the log make on its heaps.
class GMvHostHeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GSystem::Init(HostGlobalDesc(), &mHost);
        ASSERT_TRUE(mFolder.Ok());
    }
    void TearDown() override { GSystem::Destroy(); }

    LogCapture mUI{db::_UI__ID};
    QuorGMvSysAlloc mHost;
    MountedFolder mFolder;
};

TEST_F(GMvHostHeapTest, TheOpenerReadsFilesOfTheFileSystemWhole)
{
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    mFolder.Write("ui/data.bin", bytes);
    mFolder.Write("ui/empty.bin", {});
    GPtr<GMvVfsFileOpener> opener = GPtr<GMvVfsFileOpener>::Adopt(new GMvVfsFileOpener);
    ASSERT_TRUE(opener);

    GPtr<GFile> file = GPtr<GFile>::Adopt(opener->OpenFile("ui/data.bin", 0x21, 0666));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsValid());
    EXPECT_EQ(file->GetErrorCode(), 0);
    EXPECT_EQ(file->GetLength(), 70000);
    std::vector<uint8_t> read(bytes.size() + 10);
    // Odd-sized reads, a read past the end, then seeks from each origin.
    int32_t total = 0;
    for (int32_t chunk : {1, 999, 30000, 40000}) total += file->Read(read.data() + total, chunk);
    EXPECT_EQ(total, 70000);
    read.resize(size_t(total));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(file->Read(read.data(), 5), 0);
    EXPECT_EQ(file->Seek(-2, GFile::Seek_End), 69998);
    uint8_t two[2] = {};
    EXPECT_EQ(file->Read(two, 2), 2);
    EXPECT_EQ(two[1], bytes[69999]);
    EXPECT_EQ(file->Seek(-100, GFile::Seek_Set), 0);
    EXPECT_EQ(file->Seek(1000000, GFile::Seek_Cur), 70000);

    GPtr<GFile> empty = GPtr<GFile>::Adopt(opener->OpenFile("ui/empty.bin", 0x21, 0666));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(empty->Read(two, 2), 0);
}

TEST_F(GMvHostHeapTest, TheOpenerFailsCleanlyOnMissingAndRefusedNames)
{
    mFolder.Write("secret.bin", {1, 2, 3});
    GPtr<GMvVfsFileOpener> opener = GPtr<GMvVfsFileOpener>::Adopt(new GMvVfsFileOpener);
    GPtr<UI::cUILog> log = GPtr<UI::cUILog>::Adopt(new UI::cUILog);
    ASSERT_TRUE(opener && log);
    EXPECT_EQ(opener->OpenFile("ui/none.bin", 0x21, 0666), nullptr);
    EXPECT_EQ(mUI.Count("refused"), 0);
    for (const char* bad : {"ui/../secret.bin", "/secret.bin", "ui\\secret.bin"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(opener->OpenFile(bad, 0x21, 0666), nullptr);
        EXPECT_EQ(mUI.Count(std::string("refused: '") + bad + "'"), 1);
    }
    // Through the loader's path a failure names the file on the load's log,
    // the refusal's reason too; a silent load hears nothing from the opener.
    EXPECT_EQ(opener->OpenFileEx("ui/none.bin", log.GetPtr(), 0x21, 0666), nullptr);
    EXPECT_EQ(mUI.Count("Error: GMvLoader failed to open 'ui/none.bin'"), 1);
    const unsigned reported = log->GetReportedCount();
    EXPECT_EQ(opener->OpenFileEx("ui/a..b", log.GetPtr(), 0x21, 0666), nullptr);
    EXPECT_EQ(log->GetReportedCount(), reported + 2);
    EXPECT_EQ(mUI.Count("refused: 'ui/a..b'"), 1);
    EXPECT_EQ(mUI.Count("Error: GMvLoader failed to open 'ui/a..b'"), 1);
    const size_t lines = mUI.Count();
    EXPECT_EQ(opener->OpenFileEx("ui\\a.bin", nullptr, 0x21, 0666), nullptr);
    EXPECT_EQ(mUI.Count(), lines);
}

// Errors and warnings, the scripts' too, reach "_UI_"; the rest is dropped.
TEST_F(GMvHostHeapTest, TheUILogKeepsErrorsAndWarnings)
{
    GPtr<UI::cUILog> log = GPtr<UI::cUILog>::Adopt(new UI::cUILog);
    ASSERT_TRUE(log);
    const struct {
        unsigned type;
        bool kept;
    } cases[] = {
        {GMvLog::Log_Error, true},          {GMvLog::Log_Warning, true},        {GMvLog::Log_ScriptError, true},
        {GMvLog::Log_ScriptWarning, true},  {GMvLog::Log_Message, false},       {GMvLog::Log_ScriptMessage, false},
        {GMvLog::Log_Parse, false},
    };
    unsigned expected = 0;
    for (const auto& c : cases) {
        const std::string text = "line of type " + std::to_string(c.type) + " %d";
        log->LogMessageByType(c.type, "%s\n", text.c_str());
        expected += c.kept;
        EXPECT_EQ(mUI.Count(text), c.kept ? 1 : 0) << c.type;
    }
    EXPECT_EQ(log->GetReportedCount(), expected);
}

// A manager whose FreeType does not start.
class NoFreeTypeManager : public cGMVManager {
protected:
    bool StartFreeType() override { return false; }
};

class GMvManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.Ok()); }
    LogCapture mUI{db::_UI__ID};
    MountedFolder mFolder;
};

TEST_F(GMvManagerTest, WithoutFreeTypeNothingStarts)
{
    NoFreeTypeManager manager;
    EXPECT_FALSE(manager.Initialize());
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(GMemory::pGlobalHeap, nullptr);
    EXPECT_EQ(manager.GetLoader(), nullptr);
    EXPECT_EQ(mUI.Count("FreeType could not be initialised"), 1);
    EXPECT_EQ(manager.CreateMovie("ui/masked.gmv").GetPtr(), nullptr);
    EXPECT_TRUE(manager.Finalize());
}

TEST_F(GMvManagerTest, StartAndStopBracketTheMemorySystem)
{
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    EXPECT_NE(GSystem::GetSysAlloc(), nullptr);
    EXPECT_NE(manager.GetLoader(), nullptr);
    // The game's global heap descriptor.
    GMemoryHeap::HeapInfo info{};
    GMemory::pGlobalHeap->GetHeapInfo(&info);
    EXPECT_EQ(info.Desc.Flags, 0u);
    EXPECT_EQ(info.Desc.MinAlign, 16u);
    EXPECT_EQ(info.Desc.Granularity, 0x4000u);
    EXPECT_EQ(info.Desc.Reserve, 0x4000u);
    EXPECT_EQ(info.Desc.Threshold, 0x40000u);
    EXPECT_EQ(info.Desc.Limit, 0u);
    EXPECT_EQ(info.Desc.HeapId, 1u);
    EXPECT_EQ(info.Desc.Arena, 0u);
    // No graphics device: the renderer waits for one, and no configuration is installed.
    EXPECT_EQ(manager.GetRenderConfig(), nullptr);
    EXPECT_TRUE(manager.Finalize());
    EXPECT_EQ(GMemory::pGlobalHeap, nullptr);
    EXPECT_EQ(GSystem::GetSysAlloc(), nullptr);
    // Again, as a restarted UI would.
    ASSERT_TRUE(manager.Initialize());
    EXPECT_NE(GMemory::pGlobalHeap, nullptr);
    EXPECT_TRUE(manager.Finalize());
    EXPECT_EQ(GMemory::pGlobalHeap, nullptr);
}

// A movie-player thread still running at the stop ends before the memory
// system goes.
TEST_F(GMvManagerTest, StopWaitsForTheMoviePlayersThreads)
{
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    static std::atomic<bool> finished;
    finished = false;
    auto slow = [](GThread*, void*) -> int {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
        return 0;
    };
    auto* thread = new GThread(slow, nullptr, 0x20000, -1, GThread::Running);
    ASSERT_NE(thread, nullptr);
    thread->Release();
    EXPECT_FALSE(finished.load());
    EXPECT_TRUE(manager.Finalize());
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(GMemory::pGlobalHeap, nullptr);
}

// The states go in in the game's order; audio only with a sound system, the
// render configuration only once the renderer is bound (see the GL test).
TEST_F(GMvManagerTest, TheLoaderIsConfiguredInTheGamesOrder)
{
    const std::vector<unsigned> silent = {33, 10, 26, 20, 21, 19, 3, 4};
    const std::vector<unsigned> withSound = {33, 10, 26, 20, 21, 19, 3, 34, 4};
    {
        cGMVManager manager;
        ASSERT_TRUE(manager.Initialize());
        RecordingBag bag;
        manager.ConfigureLoader(bag);
        EXPECT_EQ(bag.Types, silent);
        GPtr<GMvState> audio = GPtr<GMvState>::Adopt(manager.GetLoader()->GetStateAddRef(GMvState_Audio));
        EXPECT_FALSE(audio);
        audio = nullptr;
        manager.Finalize();
    }
    soundtest::FakeOutputScope output;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(8), snd::OK);
    {
        cGMVManager manager;
        manager.SetSoundSystem(system);
        ASSERT_TRUE(manager.Initialize());
        RecordingBag bag;
        manager.ConfigureLoader(bag);
        EXPECT_EQ(bag.Types, withSound);
        GPtr<GMvState> audio = GPtr<GMvState>::Adopt(manager.GetLoader()->GetStateAddRef(GMvState_Audio));
        EXPECT_TRUE(audio);
        audio = nullptr;
        manager.Finalize();
    }
    system->Release();
}

TEST_F(GMvManagerTest, TheFontMapSendsTheUIFontNamesToTheUIFace)
{
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(manager.GetLoader()->GetStateAddRef(GMvState_FontMap));
    auto* map = dynamic_cast<GMvFontMap*>(state.GetPtr());
    ASSERT_NE(map, nullptr);
    for (const char* name : {"UIFont", "uifont", "_sans"}) {
        GMvFontMap::MapEntry entry;
        ASSERT_TRUE(map->GetFontMapping(&entry, name)) << name;
        EXPECT_STREQ(entry.Name.ToCStr(), "DejaVu Sans") << name;
    }
    GMvFontMap::MapEntry entry;
    EXPECT_FALSE(map->GetFontMapping(&entry, "SomethingElse"));
    // The provider serves that name from the installed face.
    GPtr<GMvState> providerState = GPtr<GMvState>::Adopt(manager.GetLoader()->GetStateAddRef(GMvState_FontProvider));
    auto* provider = dynamic_cast<GMvFontProviderFT2*>(providerState.GetPtr());
    ASSERT_NE(provider, nullptr);
    GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(provider->CreateFont("DejaVu Sans", 0));
    ASSERT_TRUE(font);
    EXPECT_GT(font->GetAdvance(font->GetGlyphIndex('A')), 0.0f);
    EXPECT_NE(font->GetGlyphIndex('A'), font->GetGlyphIndex('B'));
    font = nullptr;
    providerState = nullptr;
    state = nullptr;
    manager.Finalize();
}

class PrefixTranslator : public GMvTranslator {
public:
    void Translate(TranslateInfo* info) override
    {
        if (info) info->SetResult(L"translated");
    }
};

TEST_F(GMvManagerTest, TheTranslatorIsTheBaseOneUntilTheGameSetsItsOwn)
{
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    auto translatorOnLoader = [&] {
        return GPtr<GMvState>::Adopt(manager.GetLoader()->GetStateAddRef(GMvState_Translator));
    };
    GPtr<GMvState> base = translatorOnLoader();
    ASSERT_TRUE(base);
    EXPECT_EQ(typeid(*base.GetPtr()), typeid(GMvTranslator));

    GPtr<GMvTranslator> own = GPtr<GMvTranslator>::Adopt(new PrefixTranslator);
    manager.SetTranslator(own);
    EXPECT_EQ(translatorOnLoader().GetPtr(), own.GetPtr());
    manager.SetTranslator(nullptr);
    GPtr<GMvState> back = translatorOnLoader();
    ASSERT_TRUE(back);
    EXPECT_EQ(typeid(*back.GetPtr()), typeid(GMvTranslator));
    base = nullptr;
    back = nullptr;
    own = nullptr;
    manager.Finalize();
}

// Records what the widget layer's handler would receive.
class RecordingSink : public UI::ExternalInterfaceSink {
public:
    void OnExternalInterface(GMvMovieView* view, const char* method, const GMvValue* args, unsigned count) override
    {
        Views.push_back(view);
        Methods.push_back(method ? method : "(null)");
        Counts.push_back(count);
        if (count > 0 && args && args[0].GetType() == GMvValue::VT_String) FirstArgs.push_back(args[0].GetString());
    }
    std::vector<GMvMovieView*> Views;
    std::vector<std::string> Methods, FirstArgs;
    std::vector<unsigned> Counts;
};

TEST_F(GMvManagerTest, MoviesComeWithTheHandlersAndTheTextFactories)
{
    mFolder.Write("ui/masked.gmv", gmvhost::MaskedSquareMovie(true));
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<GMvMovieView> first = manager.CreateMovie("ui/masked.gmv");
    GPtr<GMvMovieView> second = manager.CreateMovie("ui/masked.gmv");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->GetMovieDef()->GetWidth(), 320u);
    EXPECT_EQ(first->GetMovieDef()->GetHeight(), 180u);
    auto* root = dynamic_cast<GMvMovieRoot*>(first.GetPtr());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->GetCharacterFactory(), nullptr);
    EXPECT_NE(root->GetLevelMovie(0), nullptr);

    for (unsigned type : {8u, 9u}) {
        GPtr<GMvState> a = GPtr<GMvState>::Adopt(first->GetStateAddRef(type));
        GPtr<GMvState> b = GPtr<GMvState>::Adopt(second->GetStateAddRef(type));
        ASSERT_TRUE(a) << type;
        EXPECT_EQ(a.GetPtr(), b.GetPtr()) << type;
        EXPECT_EQ(unsigned(a->GetStateType()), type);
    }

    // External calls reach the sink, and the script gets undefined back.
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(first->GetStateAddRef(GMvState_ExternalInterface));
    auto* external = dynamic_cast<GMvExternalInterface*>(state.GetPtr());
    ASSERT_NE(external, nullptr);
    GMvValue args[2] = {GMvValue("ui_select"), GMvValue(2.0)};
    root->SetExternalInterfaceRetVal(GMvValue(5.0));
    external->Callback(first.GetPtr(), "playsound", args, 2);  // no sink: dropped
    EXPECT_TRUE(root->GetExternalInterfaceRetVal().IsUndefined());
    RecordingSink sink;
    manager.SetExternalInterfaceSink(&sink);
    root->SetExternalInterfaceRetVal(GMvValue(5.0));
    external->Callback(first.GetPtr(), "playsound", args, 2);
    external->Callback(first.GetPtr(), nullptr, nullptr, 0);
    ASSERT_EQ(sink.Methods.size(), 2u);
    EXPECT_EQ(sink.Views[0], first.GetPtr());
    EXPECT_EQ(sink.Methods[0], "playsound");
    EXPECT_EQ(sink.Counts[0], 2u);
    ASSERT_EQ(sink.FirstArgs.size(), 1u);
    EXPECT_EQ(sink.FirstArgs[0], "ui_select");
    EXPECT_EQ(sink.Methods[1], "(null)");
    EXPECT_TRUE(root->GetExternalInterfaceRetVal().IsUndefined());
    manager.SetExternalInterfaceSink(nullptr);

    // Host commands are logged with their text as data, never as a format.
    GPtr<GMvState> commandState = GPtr<GMvState>::Adopt(first->GetStateAddRef(GMvState_FSCommandHandler));
    auto* command = dynamic_cast<GMvFSCommandHandler*>(commandState.GetPtr());
    ASSERT_NE(command, nullptr);
    command->Callback(first.GetPtr(), "quit%s%n", "rm -rf /");
    EXPECT_EQ(mUI.Count("FSCommand ignored: 'quit%s%n' ('rm -rf /')"), 1);
    command->Callback(first.GetPtr(), nullptr, nullptr);

    state = nullptr;
    commandState = nullptr;
    first = nullptr;
    second = nullptr;
    manager.Finalize();
}

// A movie's own script reaches the sink on its first frame, and whatever
// the sink answered, the script sees undefined.
TEST_F(GMvManagerTest, AScriptsExternalCallReachesTheSinkOnTheFirstFrame)
{
    mFolder.Write("ui/call.gmv", gmvhost::ExternalCallMovie());
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    struct AnsweringSink : RecordingSink {
        void OnExternalInterface(GMvMovieView* view, const char* method, const GMvValue* args, unsigned count) override
        {
            RecordingSink::OnExternalInterface(view, method, args, count);
            view->SetExternalInterfaceRetVal(GMvValue("answered"));
        }
    } sink;
    manager.SetExternalInterfaceSink(&sink);
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/call.gmv");
    ASSERT_TRUE(view);
    ASSERT_EQ(sink.Methods.size(), 1u);
    EXPECT_EQ(sink.Methods[0], "playsound");
    EXPECT_EQ(sink.Counts[0], 2u);
    ASSERT_EQ(sink.FirstArgs.size(), 1u);
    EXPECT_EQ(sink.FirstArgs[0], "ui_select");
    EXPECT_EQ(sink.Views[0], view.GetPtr());
    GMvValue answer(1.0);
    ASSERT_TRUE(view->GetVariable(&answer, "answer"));
    EXPECT_TRUE(answer.IsUndefined()) << answer.GetType();
    view = nullptr;
    manager.SetExternalInterfaceSink(nullptr);
    manager.Finalize();
}

// A view made with a handler of its own answers through it from its first
// frame on; the manager's handler and its sink hear nothing of that view,
// and the host-command handler stays the manager's.
TEST_F(GMvManagerTest, AViewMadeWithItsOwnHandlerAnswersThroughItFromTheFirstFrame)
{
    mFolder.Write("ui/call.gmv", gmvhost::ExternalCallMovie());
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    RecordingSink sink;
    manager.SetExternalInterfaceSink(&sink);
    struct OwnHandler : GMvExternalInterface {
        void Callback(GMvMovieView* view, const char* method, const GMvValue*, unsigned) override
        {
            Methods.push_back(method ? method : "(null)");
            view->SetExternalInterfaceRetVal(GMvValue("own"));
        }
        std::vector<std::string> Methods;
    };
    GPtr<OwnHandler> own = GPtr<OwnHandler>::Adopt(new OwnHandler);
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/call.gmv", own.GetPtr());
    ASSERT_TRUE(view);
    EXPECT_EQ(own->Methods, std::vector<std::string>{"playsound"});
    EXPECT_TRUE(sink.Methods.empty());
    GMvValue answer;
    ASSERT_TRUE(view->GetVariable(&answer, "answer"));
    ASSERT_EQ(answer.GetType(), GMvValue::VT_String);
    EXPECT_STREQ(answer.GetString(), "own");

    // A view made without one still goes to the manager's handler.
    GPtr<GMvMovieView> plain = manager.CreateMovie("ui/call.gmv");
    ASSERT_TRUE(plain);
    EXPECT_EQ(sink.Methods.size(), 1u);
    EXPECT_EQ(own->Methods.size(), 1u);
    GPtr<GMvState> calls = GPtr<GMvState>::Adopt(view->GetStateAddRef(GMvState_ExternalInterface));
    EXPECT_EQ(calls.GetPtr(), own.GetPtr());
    GPtr<GMvState> command = GPtr<GMvState>::Adopt(view->GetStateAddRef(GMvState_FSCommandHandler));
    GPtr<GMvState> plainCommand = GPtr<GMvState>::Adopt(plain->GetStateAddRef(GMvState_FSCommandHandler));
    ASSERT_TRUE(command);
    EXPECT_EQ(command.GetPtr(), plainCommand.GetPtr());

    calls = nullptr;
    command = nullptr;
    plainCommand = nullptr;
    view = nullptr;
    plain = nullptr;
    own = nullptr;
    manager.SetExternalInterfaceSink(nullptr);
    manager.Finalize();
}

// The flags require the game's own movie format, and the opener keeps to the
// file system: each failure is a null view and a line on "_UI_".
TEST_F(GMvManagerTest, MoviesThatCannotBeMadeAreNullWithALine)
{
    mFolder.Write("ui/plain.swf", gmvhost::MaskedSquareMovie(false));
    mFolder.Write("ui/garbage.gmv", std::vector<uint8_t>(64, 0x5A));
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    const char* const urls[] = {"ui/plain.swf", "ui/missing.gmv", "ui/garbage.gmv", "../ui/masked.gmv", "", nullptr};
    for (const char* url : urls) {
        SCOPED_TRACE(url ? url : "(null)");
        const size_t before = mUI.Count();
        EXPECT_FALSE(manager.CreateMovie(url));
        EXPECT_GT(mUI.Count(), before);
    }
    EXPECT_EQ(mUI.Count("movie 'ui/plain.swf' could not be loaded"), 1);
    EXPECT_EQ(mUI.Count("GMvLoader failed to open \"ui/missing.gmv\""), 1);
    EXPECT_EQ(mUI.Count("GMV file format expected"), 1);
    EXPECT_GT(manager.GetLog()->GetReportedCount(), 0u);
    manager.Finalize();
}

}  // namespace
