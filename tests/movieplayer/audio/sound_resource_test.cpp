#include "movieplayer/audio/sound_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "movieplayer/loader/binding.h"
#include "movieplayer/binding/movie_fixture.h"

using moviefixture::MemOpener;

namespace {

GPtr<GMvSoundFileInfo> FileInfo(const char* name, uint32_t rate = 44100, uint32_t format = 1)
{
    GPtr<GMvSoundFileInfo> info = GPtr<GMvSoundFileInfo>::Adopt(new GMvSoundFileInfo);
    info->Path = name;
    info->FileFormat = format;
    info->SampleRate = rate;
    info->SampleCount = 4410;
    info->SeekSample = 12;
    info->ExportName = "music";
    return info;
}

}  // namespace

class SoundResourceTest : public GameHeapTest {
protected:
    // A loader with its own opener over the shared resource library, built
    // here: the audio library lies below the player's set-up.
    struct Loader {
        GPtr<GMvLoaderImpl> Impl;
        GPtr<MemOpener> Opener;
        GPtr<GMvLoadStates> States;
    };

    void SetUp() override
    {
        GameHeapTest::SetUp();
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        A = MakeLoader();
        B = MakeLoader();
    }
    void TearDown() override
    {
        A = Loader();
        B = Loader();
        Lib = nullptr;
        Log = nullptr;
        GameHeapTest::TearDown();
    }
    Loader MakeLoader()
    {
        Loader l;
        l.Impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        l.Impl->SetState(GMvState_Log, Log.GetPtr());
        l.Opener = GPtr<MemOpener>::Adopt(new MemOpener);
        l.Opener->Files["ui/sounds/a.wav"] = {1, 2, 3};
        l.Impl->SetState(GMvState_FileOpener, l.Opener.GetPtr());
        l.States = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(l.Impl.GetPtr()));
        l.States->RelativePath = "ui/";
        return l;
    }
    // Binds the file through a loader into fresh bind data; the resource, or null.
    GPtr<GMvResource> BindFile(const Loader& l, GMvSoundFileInfo* info, bool* ok = nullptr)
    {
        GMvResourceData data = GMvSoundFileResourceCreator::CreateSoundFileResourceData(info);
        GMvResourceBindData bind;
        const bool made = data.GetCreator()->CreateResource(data.GetPayload(), &bind, l.States.GetPtr(), Global);
        if (ok) *ok = made;
        EXPECT_EQ(made, bool(bind.pResource));
        return bind.pResource;
    }
    int CountLogged(const std::string& text) const
    {
        int n = 0;
        for (const auto& e : Log->Entries) n += e.Text == text;
        return n;
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<RecordingLog> Log;
    Loader A, B;
};

TEST_F(SoundResourceTest, EmbeddedSoundGetsOneResourcePerBindData)
{
    auto sound = GPtr<GSoundData>::Adopt(new GSoundData(0x102, 22050, 10, 20));
    GMvResourceData data = GMvSoundResourceCreator::CreateSoundResourceData(sound.GetPtr());
    EXPECT_EQ(data.GetCreator(), &GMvSoundResourceCreator::Instance);
    EXPECT_EQ(sound->GetRefCount(), 2);

    GMvResourceBindData bind;
    ASSERT_TRUE(data.GetCreator()->CreateResource(data.GetPayload(), &bind, A.States.GetPtr(), Global));
    auto* resource = dynamic_cast<GMvSoundResource*>(bind.pResource.GetPtr());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetResourceTypeCode(), 0x404u);
    EXPECT_EQ(resource->GetPlayingCount(), 0);
    EXPECT_EQ(resource->GetKey().GetKeyInterface(), nullptr);
    auto* info = dynamic_cast<GSoundInfo*>(resource->GetSoundInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetSoundData(), sound.GetPtr());

    // The same bind data keeps its first resource.
    ASSERT_TRUE(data.GetCreator()->CreateResource(data.GetPayload(), &bind, A.States.GetPtr(), Global));
    EXPECT_EQ(bind.pResource.GetPtr(), resource);

    // Another binding gets its own resource over the same data.
    GMvResourceBindData other;
    ASSERT_TRUE(data.GetCreator()->CreateResource(data.GetPayload(), &other, A.States.GetPtr(), Global));
    EXPECT_NE(other.pResource.GetPtr(), resource);
    EXPECT_EQ(static_cast<GSoundInfo*>(static_cast<GMvSoundResource*>(other.pResource.GetPtr())->GetSoundInfo())
                  ->GetSoundData(),
              sound.GetPtr());
}

TEST_F(SoundResourceTest, SoundFileSharedPerOpenerAndResolvedName)
{
    GPtr<GMvResource> first = BindFile(A, FileInfo("sounds/a.wav").GetPtr());
    ASSERT_TRUE(first);
    auto* resource = static_cast<GMvSoundResource*>(first.GetPtr());
    EXPECT_EQ(resource->GetResourceTypeCode(), 0x404u);
    EXPECT_STREQ(resource->GetKey().GetFileURL(), "ui/sounds/a.wav");
    EXPECT_EQ(resource->GetKey().GetKeyType(), GMvResourceKey::Key_File);
    auto* file = dynamic_cast<GSoundFile*>(static_cast<GSoundInfo*>(resource->GetSoundInfo())->GetSoundData());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetFileName(), "ui/sounds/a.wav");
    EXPECT_EQ(file->GetFormat(), 0x2000u);
    EXPECT_EQ(file->GetRate(), 44100u);
    EXPECT_EQ(file->GetSampleCount(), 4410u);
    EXPECT_EQ(file->GetSeekSample(), 12u);
    EXPECT_EQ(A.Opener->OpensOf("ui/sounds/a.wav"), 1);

    // Same opener, same file, other numbers: the same resource, no new open.
    GPtr<GMvResource> again = BindFile(A, FileInfo("sounds/a.wav", 22050, 7).GetPtr());
    EXPECT_EQ(again.GetPtr(), first.GetPtr());
    EXPECT_EQ(A.Opener->OpensOf("ui/sounds/a.wav"), 1);

    // Another opener: a resource of its own.
    GPtr<GMvResource> other = BindFile(B, FileInfo("sounds/a.wav").GetPtr());
    ASSERT_TRUE(other);
    EXPECT_NE(other.GetPtr(), first.GetPtr());
    EXPECT_EQ(B.Opener->OpensOf("ui/sounds/a.wav"), 1);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(SoundResourceTest, MissingFileFailsEachAttempt)
{
    for (int attempt = 1; attempt <= 2; ++attempt) {
        bool ok = true;
        EXPECT_FALSE(BindFile(A, FileInfo("sounds/none.wav").GetPtr(), &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(CountLogged("Error: Failed to load sound 'ui/sounds/none.wav'\n"), attempt);
        EXPECT_EQ(A.Opener->OpensOf("ui/sounds/none.wav"), attempt);  // a failure is not kept
    }
}

TEST_F(SoundResourceTest, NamesLeavingTheMovieFolderAreRefused)
{
    for (const char* name : {"../secret.wav", "/etc/a.wav", "sounds/../../a.wav", "http://host/a.wav"}) {
        SCOPED_TRACE(name);
        Log->Entries.clear();
        const int opens = A.Opener->Opens;
        bool ok = true;
        EXPECT_FALSE(BindFile(A, FileInfo(name).GetPtr(), &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(A.Opener->Opens, opens);
        ASSERT_EQ(Log->Entries.size(), 1u);
        EXPECT_NE(Log->Entries[0].Text.find("refused the file name"), std::string::npos);
    }
}

TEST_F(SoundResourceTest, FileKeys)
{
    GPtr<GMvSoundFileInfo> a = FileInfo("ui/a.wav");
    GMvResourceKey key = GMvSoundResource::CreateSoundFileKey(a.GetPtr(), A.Opener.GetPtr());
    struct Case {
        const char* name;
        GPtr<GMvSoundFileInfo> info;
        GMvFileOpenerBase* opener;
        bool equal;
    } cases[] = {
        {"same name, other numbers and format", FileInfo("ui/a.wav", 11025, 9), A.Opener.GetPtr(), true},
        {"other opener", FileInfo("ui/a.wav"), B.Opener.GetPtr(), false},
        {"name differs in case", FileInfo("ui/A.wav"), A.Opener.GetPtr(), false},
        {"longer name", FileInfo("ui/a.wav2"), A.Opener.GetPtr(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvResourceKey other = GMvSoundResource::CreateSoundFileKey(c.info.GetPtr(), c.opener);
        EXPECT_EQ(key == other, c.equal);
        EXPECT_EQ(other == key, c.equal);
        if (c.equal) {
            EXPECT_EQ(key.GetHashCode(), other.GetHashCode());
        }
    }
    EXPECT_FALSE(key == GMvResourceKey());
    EXPECT_EQ(GMvSoundResource::CreateSoundFileKey(nullptr, A.Opener.GetPtr()).GetKeyInterface(), nullptr);
}

TEST_F(SoundResourceTest, BindingsOnTwoThreadsShareOneResolution)
{
    for (int round = 0; round < 20; ++round) {
        const std::string name = "sounds/t" + std::to_string(round) + ".wav";
        A.Opener->Files["ui/" + name] = {1};
        GPtr<GMvSoundFileInfo> info = FileInfo(name.c_str());
        GPtr<GMvResource> got[2];
        std::thread other([&] { got[1] = BindFile(A, info.GetPtr()); });
        got[0] = BindFile(A, info.GetPtr());
        other.join();
        ASSERT_TRUE(got[0]);
        EXPECT_EQ(got[0].GetPtr(), got[1].GetPtr());
        EXPECT_EQ(A.Opener->OpensOf("ui/" + name), 1);
    }
}
