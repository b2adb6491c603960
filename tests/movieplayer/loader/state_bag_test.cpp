// State bags and the loader that fills them; the loaders are bare, since the
// loader itself is under test.
#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/loader/text_key_map.h"

namespace {

// A state of any type number, to count its references.
class TestState : public GMvState {
public:
    explicit TestState(unsigned type) : GMvState(GMvState::StateType(type)) {}
};

GPtr<TestState> MakeState(unsigned type) { return GPtr<TestState>::Adopt(new TestState(type)); }

// Stands in for the vector renderer's mesh cache; remembers the flag it got.
int MeshCacheMadeWith = -1;
GMvState* MakeMeshCacheState(bool debugHeap)
{
    MeshCacheMadeWith = debugHeap ? 1 : 0;
    return new TestState(GMvState_MeshCacheManager);
}

// The glyph cache lives with the fonts, above the loader: its maker too comes from the host.
int FontCacheMadeWith = -1;
GMvState* MakeFontCacheState(bool debugHeap)
{
    FontCacheMadeWith = debugHeap ? 1 : 0;
    return new TestState(GMvState_FontCacheManager);
}

class TestTaskManager : public GMvTaskManager {
public:
    std::vector<GMvTask*> Abandoned;
    bool AddTask(GMvTask*) override { return false; }
    bool AbandonTask(GMvTask* task) override
    {
        Abandoned.push_back(task);
        return true;
    }
};

class IdleTask : public GMvLoaderTask {
public:
    using GMvLoaderTask::GMvLoaderTask;
    void Execute() override {}
};

}  // namespace

class StateBagTest : public GameHeapTest {};

TEST_F(StateBagTest, StatesAreKeyedByTheirOwnType)
{
    GPtr<GMvStateBagImpl> bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    GPtr<TestState> log = MakeState(GMvState_Log);
    bag->SetState(GMvState_ImageLoader, log.GetPtr());
    EXPECT_EQ(GPtr<GMvState>::Adopt(bag->GetStateAddRef(GMvState_ImageLoader)).GetPtr(), nullptr);
    EXPECT_EQ(GPtr<GMvState>::Adopt(bag->GetStateAddRef(GMvState_Log)).GetPtr(), log.GetPtr());
    EXPECT_EQ(log->GetRefCount(), 2);  // ours and the bag's

    // Replacing releases the old state; removing an absent type does nothing.
    GPtr<TestState> other = MakeState(GMvState_Log);
    bag->SetState(GMvState_Log, other.GetPtr());
    EXPECT_EQ(log->GetRefCount(), 1);
    EXPECT_EQ(other->GetRefCount(), 2);
    bag->SetState(GMvState_ExternalInterface, nullptr);
    EXPECT_EQ(other->GetRefCount(), 2);
    bag->SetState(GMvState_Log, nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(bag->GetStateAddRef(GMvState_Log), nullptr);
}

TEST_F(StateBagTest, ChildFallsBackToParentAndBatchFillsOnlyEmptySlots)
{
    GPtr<GMvStateBagImpl> parent = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    GPtr<GMvStateBagImpl> child = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(parent.GetPtr()));
    GPtr<TestState> parentOpener = MakeState(GMvState_FileOpener), parentBuilder = MakeState(GMvState_URLBuilder),
                    childBuilder = MakeState(GMvState_URLBuilder), pre = MakeState(GMvState_ImageCreator),
                    parentCreator = MakeState(GMvState_ImageCreator);
    parent->SetState(GMvState_None, parentOpener.GetPtr());
    parent->SetState(GMvState_None, parentBuilder.GetPtr());
    parent->SetState(GMvState_None, parentCreator.GetPtr());
    child->SetState(GMvState_None, childBuilder.GetPtr());

    EXPECT_EQ(GPtr<GMvState>::Adopt(child->GetStateAddRef(GMvState_FileOpener)).GetPtr(), parentOpener.GetPtr());
    EXPECT_EQ(GPtr<GMvState>::Adopt(child->GetStateAddRef(GMvState_URLBuilder)).GetPtr(), childBuilder.GetPtr());

    GMvState* slots[4] = {nullptr, nullptr, pre.GetPtr(), nullptr};
    const unsigned types[4] = {GMvState_FileOpener, GMvState_URLBuilder, GMvState_ImageCreator, GMvState_ParseControl};
    child->GetStatesAddRef(slots, types, 4);
    EXPECT_EQ(slots[0], parentOpener.GetPtr());
    EXPECT_EQ(slots[1], childBuilder.GetPtr());
    EXPECT_EQ(slots[2], pre.GetPtr());  // left alone, no reference added
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_EQ(pre->GetRefCount(), 1);
    EXPECT_EQ(parentCreator->GetRefCount(), 2);
    slots[0]->Release();
    slots[1]->Release();
}

TEST_F(StateBagTest, LoaderInstallsDefaultsAndCopiesShareStates)
{
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener);
    GPtr<GMvZlibSupportBase> zlib = GPtr<GMvZlibSupportBase>::Adopt(new GMvZlibSupport);
    MeshCacheMadeWith = FontCacheMadeWith = -1;
    GMvLoader::LoaderConfig config;
    config.Opener = opener.GetPtr();
    config.Zlib = zlib.GetPtr();
    config.CreateMeshCacheManager = MakeMeshCacheState;
    config.CreateFontCacheManager = MakeFontCacheState;
    GMvLoader loader(config);
    EXPECT_EQ(MeshCacheMadeWith, 0);
    EXPECT_EQ(FontCacheMadeWith, 0);
    const unsigned present[] = {GMvState_Log,           GMvState_FileOpener,       GMvState_ImageCreator,
                                GMvState_ParseControl,  GMvState_MeshCacheManager, GMvState_FontCacheManager,
                                GMvState_TextClipboard, GMvState_TextKeyMap,       GMvState_ZlibSupport};
    for (unsigned type : present) {
        GPtr<GMvState> s = GPtr<GMvState>::Adopt(loader.GetStateAddRef(type));
        ASSERT_TRUE(s) << type;
        EXPECT_EQ(unsigned(s->GetStateType()), type);
    }
    EXPECT_EQ(loader.GetStateAddRef(GMvState_JpegSupport), nullptr);  // no JPEG support configured
    EXPECT_EQ(GPtr<GMvState>::Adopt(loader.GetStateAddRef(GMvState_FileOpener)).GetPtr(), opener.GetPtr());
    GPtr<GMvImageCreator> creator =
        GPtr<GMvImageCreator>::Adopt(static_cast<GMvImageCreator*>(loader.GetStateAddRef(GMvState_ImageCreator)));
    EXPECT_FALSE(creator->IsKeepingImageData());

    GMvLoader copy(loader);
    EXPECT_EQ(copy.GetResourceLib(), loader.GetResourceLib());
    EXPECT_NE(copy.GetLoaderImpl(), loader.GetLoaderImpl());
    EXPECT_EQ(GPtr<GMvState>::Adopt(copy.GetStateAddRef(GMvState_FileOpener)).GetPtr(), opener.GetPtr());
    GPtr<TestState> later = MakeState(GMvState_Translator);
    loader.SetState(GMvState_Translator, later.GetPtr());
    EXPECT_EQ(copy.GetStateAddRef(GMvState_Translator), nullptr);

    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    loader.SetResourceLib(lib.GetPtr());
    EXPECT_EQ(loader.GetResourceLib(), lib.GetPtr());
    EXPECT_EQ(loader.GetLoaderImpl()->GetWeakLib(), lib->GetWeakLib());
}

TEST_F(StateBagTest, CheckTagLoaderConsultsBothTables)
{
    GMvLoader loader(nullptr, nullptr, nullptr);
    const struct {
        int code;
        bool has;
    } cases[] = {{0, true}, {1, false}, {84, true}, {85, false}, {999, false}, {1000, true}, {1009, true},
                 {1010, false}, {-1, false}};
    for (const auto& c : cases) EXPECT_EQ(loader.CheckTagLoader(c.code), c.has) << c.code;
}

TEST_F(StateBagTest, MeshCacheStateComesFromTheHostsMakerWithTheHeapDebugFlag)
{
    GMvLoader::LoaderConfig config;
    config.DefaultLoadFlags = GMvLoader::LoadHeapDebugging;
    config.CreateMeshCacheManager = MakeMeshCacheState;
    config.CreateFontCacheManager = MakeFontCacheState;
    MeshCacheMadeWith = FontCacheMadeWith = -1;
    GMvLoader debugging(config);
    EXPECT_EQ(MeshCacheMadeWith, 1);
    EXPECT_EQ(FontCacheMadeWith, 1);
    GPtr<GMvState> made = GPtr<GMvState>::Adopt(debugging.GetStateAddRef(GMvState_MeshCacheManager));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRefCount(), 2) << "the loader holds one reference, this test the other";

    GMvLoader without(nullptr, nullptr, nullptr);
    EXPECT_EQ(without.GetStateAddRef(GMvState_MeshCacheManager), nullptr) << "no maker, no mesh cache";
    EXPECT_EQ(without.GetStateAddRef(GMvState_FontCacheManager), nullptr) << "no maker, no glyph cache";
}

TEST_F(StateBagTest, CancelLoadingAbandonsRegisteredTasksOldestFirst)
{
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(impl.GetPtr()));
    GPtr<IdleTask> a = GPtr<IdleTask>::Adopt(new IdleTask(states.GetPtr(), GMvTask::Id_MovieDataLoad));
    GPtr<IdleTask> b = GPtr<IdleTask>::Adopt(new IdleTask(states.GetPtr(), GMvTask::Id_MovieDataLoad));
    EXPECT_EQ(impl->GetRegisteredTaskCount(), 2u);

    impl->CancelLoading();  // no task manager: nothing to abandon
    EXPECT_EQ(impl->GetRegisteredTaskCount(), 2u);

    GPtr<TestTaskManager> manager = GPtr<TestTaskManager>::Adopt(new TestTaskManager);
    impl->SetState(GMvState_TaskManager, manager.GetPtr());
    impl->CancelLoading();
    EXPECT_EQ(impl->GetRegisteredTaskCount(), 0u);
    ASSERT_EQ(manager->Abandoned.size(), 2u);
    EXPECT_EQ(manager->Abandoned[0], a.GetPtr());
    EXPECT_EQ(manager->Abandoned[1], b.GetPtr());
    a = nullptr;  // finds no node of its own: nothing happens
    b = nullptr;
    EXPECT_EQ(impl->GetRegisteredTaskCount(), 0u);
}

TEST_F(StateBagTest, BindStatesCaptureNineTypesThroughTheParentChain)
{
    GPtr<GMvStateBagImpl> parent = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    GPtr<GMvStateBagImpl> child = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(parent.GetPtr()));
    std::vector<GPtr<TestState>> states;
    for (unsigned i = 0; i < GMvMovieDefBindStates::StateCount; ++i) {
        states.push_back(MakeState(GMvMovieDefBindStates::StateTypes[i]));
        (i % 2 ? parent : child)->SetState(GMvState_None, states.back().GetPtr());
    }
    GPtr<TestState> unrelated = MakeState(GMvState_Log);
    child->SetState(GMvState_None, unrelated.GetPtr());
    GPtr<GMvMovieDefBindStates> a = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(child.GetPtr()));
    for (unsigned i = 0; i < GMvMovieDefBindStates::StateCount; ++i) EXPECT_EQ(a->GetState(i), states[i].GetPtr());
    GPtr<GMvMovieDefBindStates> copy = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(a.GetPtr()));
    EXPECT_TRUE(*copy == *a);
    EXPECT_EQ(copy->GetHashCode(), a->GetHashCode());
    EXPECT_EQ(states[0]->GetRefCount(), 4);  // ours, the bag's, two bind states

    // One different state makes a different binding.
    GPtr<TestState> other = MakeState(GMvState_PreprocessParams);
    child->SetState(GMvState_None, other.GetPtr());
    GPtr<GMvMovieDefBindStates> b = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(child.GetPtr()));
    EXPECT_FALSE(*b == *a);
    EXPECT_NE(b->GetHashCode(), a->GetHashCode());
}

TEST_F(StateBagTest, LoadStatesSnapshotSeesParentStatesAndKeepsThem)
{
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    GPtr<GMvParseControl> control = GPtr<GMvParseControl>::Adopt(new GMvParseControl(1));
    impl->SetState(GMvState_ParseControl, control.GetPtr());
    // A movie view's bag over the loader's.
    GPtr<GMvStateBagImpl> view = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(impl->GetOwnBag()));
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(impl.GetPtr(), view.GetPtr()));
    EXPECT_EQ(states->GetParseControl(), control.GetPtr());
    EXPECT_NE(states->GetLog(), nullptr);
    EXPECT_EQ(states->GetWeakLib(), lib->GetWeakLib());
    impl->SetState(GMvState_ParseControl, nullptr);
    EXPECT_EQ(states->GetParseControl(), control.GetPtr());  // a snapshot

    states->DeferTextures = true;
    states->RelativePath = "ui/";
    GPtr<GMvLoadStates> clone = GPtr<GMvLoadStates>::Adopt(states->CloneForImport());
    EXPECT_EQ(clone->GetLog(), states->GetLog());
    EXPECT_EQ(clone->GetParseControl(), control.GetPtr());
    EXPECT_NE(clone->GetBindStates(), states->GetBindStates());
    EXPECT_TRUE(*clone->GetBindStates() == *states->GetBindStates());
    EXPECT_FALSE(clone->DeferTextures);
    EXPECT_TRUE(clone->RelativePath.empty());
}
