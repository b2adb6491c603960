#include "movieplayer/audio/sound_style.h"

#include <memory>

#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_fixture.h"
#include "tests/movieplayer/audio/sound_play_fixture.h"
#include "tools/movie/movie_writer.h"

namespace {

struct Point {
    uint32_t mark;
    uint16_t left, right;
};

// A SOUNDINFO record written field by field.
std::vector<uint8_t> SoundInfoBytes(bool stop, bool noMultiple, const uint32_t* in, const uint32_t* out,
                                    const uint16_t* loops, const std::vector<Point>* envelope, int claimed = -1)
{
    moviewriter::Writer w;
    w.UB(2, 0);
    w.UB(1, stop);
    w.UB(1, noMultiple);
    w.UB(1, envelope != nullptr);
    w.UB(1, loops != nullptr);
    w.UB(1, out != nullptr);
    w.UB(1, in != nullptr);
    if (in) w.U32(*in);
    if (out) w.U32(*out);
    if (loops) w.U16(*loops);
    if (envelope) {
        w.U8(claimed >= 0 ? unsigned(claimed) : unsigned(envelope->size()));
        for (const Point& p : *envelope) {
            w.U32(p.mark);
            w.U16(p.left);
            w.U16(p.right);
        }
    }
    return w.Take();
}

}  // namespace

class SoundInfoRecord : public StreamTestBase {};

TEST_F(SoundInfoRecord, ReadsEachFieldItsFlagAnnounces)
{
    const uint32_t in = 22050, out = 88200;
    const uint16_t loops = 3;
    const std::vector<Point> env = {{0, 32768, 0}, {44100, 0, 32768}};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool stop, noMultiple;
        uint32_t in, out;
        uint16_t loops;
        unsigned points;
    } cases[] = {
        {"stop only", SoundInfoBytes(true, false, nullptr, nullptr, nullptr, nullptr), true, false, 0, 0, 0, 0},
        {"no multiple", SoundInfoBytes(false, true, nullptr, nullptr, nullptr, nullptr), false, true, 0, 0, 0, 0},
        {"in point", SoundInfoBytes(false, false, &in, nullptr, nullptr, nullptr), false, false, in, 0, 0, 0},
        {"everything", SoundInfoBytes(false, false, &in, &out, &loops, &env), false, false, in, out, loops, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        const size_t recordSize = bytes.size();
        bytes.push_back(0xAB);  // what follows the record
        auto s = Open(StreamKind::Memory, bytes);
        GMvSoundStyle style;
        style.Envelopes.resize(5);  // a record without envelope empties it
        EXPECT_EQ(style.Read(s.get()), c.points);
        EXPECT_EQ(style.StopPlayback, c.stop);
        EXPECT_EQ(style.NoMultiple, c.noMultiple);
        EXPECT_EQ(style.InPoint, c.in);
        EXPECT_EQ(style.OutPoint, c.out);
        EXPECT_EQ(style.LoopCount, c.loops);
        EXPECT_EQ(style.Envelopes.size(), c.points);
        EXPECT_EQ(size_t(s->Tell()), recordSize);
        EXPECT_EQ(s->ReadU8(), 0xAB);
    }
    auto s = Open(StreamKind::Memory, cases[3].bytes);
    GMvSoundStyle style;
    style.Read(s.get());
    ASSERT_EQ(style.Envelopes.size(), 2u);
    EXPECT_EQ(style.Envelopes[1].Mark44, 44100u);
    EXPECT_EQ(style.Envelopes[1].Level0, 0);
    EXPECT_EQ(style.Envelopes[1].Level1, 32768);
}

TEST_F(SoundInfoRecord, AnEnvelopeLongerThanTheDataIsCut)
{
    const std::vector<Point> env = {{0, 1, 2}};
    auto s = Open(StreamKind::Memory, SoundInfoBytes(false, false, nullptr, nullptr, nullptr, &env, 200));
    GMvSoundStyle style;
    EXPECT_EQ(style.Read(s.get()), 1u);
    EXPECT_TRUE(Log.Has(16, "Error: SOUNDINFO envelope of 200 points, the tag holds 1\n"));
}

// Event sounds played for characters of the fixture's movie.
class EventSound : public SoundPlayTest {
protected:
    GPtr<GMvSoundResource> MakeSound(unsigned rate)
    {
        auto data = GPtr<GSoundData>::Adopt(new GSoundData(0x102, rate, 1000, 2000u));
        auto info = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(data.GetPtr()));
        return GPtr<GMvSoundResource>::Adopt(new GMvSoundResource(info.GetPtr()));
    }
    static GMvSoundInfo Info(GMvSoundResource* resource)
    {
        GMvSoundInfo info;
        info.ResourceHandle = GMvResourceHandle(static_cast<GMvResource*>(resource));
        return info;
    }
};

TEST_F(EventSound, PlaysWithTheSpritesVolumeAndRegistersTheChannel)
{
    auto sound = MakeSound(44100);
    GMvSprite* child = Child(Level0.GetPtr(), 1);
    Level0->SetSoundVolume(50);
    child->SetSoundVolume(50);
    GMvSoundInfo info = Info(sound.GetPtr());
    info.Play(child);
    ASSERT_EQ(Renderer->Channels.size(), 1u);
    const std::vector<std::string> calls = {"SetVolume(0.25)", "Pause(0)"};
    EXPECT_EQ(LastChannel()->Calls, calls);
    ASSERT_EQ(child->GetActiveSoundCount(), 1u);
    EXPECT_EQ(Level0->GetActiveSoundCount(), 0u);
    EXPECT_EQ(Audio->Held, std::vector<GMvSoundResource*>{sound.GetPtr()});
    EXPECT_EQ(sound->GetPlayingCount(), 1);
    child->StopActiveSounds();
    EXPECT_EQ(child->GetActiveSoundCount(), 0u);
    EXPECT_EQ(sound->GetPlayingCount(), 0);
}

TEST_F(EventSound, SyncStopStopsEveryInstanceUnderLevel0)
{
    auto sound = MakeSound(44100);
    auto other = MakeSound(44100);
    GMvSprite* child = Child(Level0.GetPtr(), 1);
    Info(sound.GetPtr()).Play(Level0.GetPtr());
    Info(sound.GetPtr()).Play(child);
    Info(other.GetPtr()).Play(child);
    ASSERT_EQ(Renderer->Channels.size(), 3u);

    // SOUNDINFO byte 0x20: stop, and nothing else follows.
    GMvSoundInfo stop = Info(sound.GetPtr());
    stop.Style.StopPlayback = true;
    stop.Play(child);
    EXPECT_EQ(Renderer->Channels.size(), 3u);
    EXPECT_FALSE(Renderer->Channels[0]->IsPlaying());
    EXPECT_FALSE(Renderer->Channels[1]->IsPlaying());
    EXPECT_TRUE(Renderer->Channels[2]->IsPlaying());
    EXPECT_EQ(sound->GetPlayingCount(), 0);
    EXPECT_EQ(other->GetPlayingCount(), 1);
    child->StopActiveSounds();
}

TEST_F(EventSound, NoMultipleWaitsUntilTheChannelIsDropped)
{
    auto sound = MakeSound(44100);
    GMvSoundInfo info = Info(sound.GetPtr());
    info.Style.NoMultiple = true;
    info.Play(Level0.GetPtr());
    info.Play(Level0.GetPtr());
    EXPECT_EQ(Renderer->Channels.size(), 1u);
    Renderer->Channels[0]->Playing = false;
    info.Play(Level0.GetPtr());  // ended but still registered
    EXPECT_EQ(Renderer->Channels.size(), 1u);
    Level0->CheckActiveSounds();
    info.Play(Level0.GetPtr());
    EXPECT_EQ(Renderer->Channels.size(), 2u);
}

TEST_F(EventSound, EnvelopesBecomeTransforms)
{
    auto sound = MakeSound(44100);
    GMvSoundInfo info = Info(sound.GetPtr());
    info.Style.HasEnvelope = true;
    info.Style.Envelopes = {{44000, 32768, 16384}, {44100, 100, 65535}, {43, 328, 327}};
    info.Play(Level0.GetPtr());
    ASSERT_NE(LastChannel(), nullptr);
    const auto& t = LastChannel()->Transforms;
    ASSERT_EQ(t.size(), 3u);
    struct Expect {
        float position, left, right;
    } expect[] = {{1.0f, 1.0f, 0.5f}, {1.002f, 0.0f, 1.99f}, {0.0f, 0.01f, 0.0f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(t[i].Position, expect[i].position) << i;
        EXPECT_FLOAT_EQ(t[i].LeftVolume, expect[i].left) << i;
        EXPECT_FLOAT_EQ(t[i].RightVolume, expect[i].right) << i;
    }
    EXPECT_EQ(LastChannel()->Calls[1], "SetTransforms(3)");
}

TEST_F(EventSound, InOutPointsAndLoops)
{
    struct Case {
        const char* name;
        unsigned rate;
        bool hasIn, hasOut;
        uint32_t in, out;
        uint16_t loops;
        const char* loopCall;  // null: no Loop call
    } cases[] = {
        {"in point", 44100, true, false, 22050, 0, 0, "Loop(1, 0.5, 0)"},
        {"out point", 22050, false, true, 0, 11025, 0, "Loop(1, 0, 0.5)"},
        {"loops", 44100, false, false, 0, 0, 3, "Loop(3, 0, 0)"},
        {"loops with both points", 11025, true, true, 11025, 22050, 2, "Loop(2, 1, 2)"},
        {"plain", 44100, false, false, 0, 0, 0, nullptr},
        {"rate 0", 0, true, false, 22050, 0, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = MakeSound(c.rate);
        GMvSoundInfo info = Info(sound.GetPtr());
        info.Style.HasInPoint = c.hasIn;
        info.Style.HasOutPoint = c.hasOut;
        info.Style.InPoint = c.in;
        info.Style.OutPoint = c.out;
        info.Style.HasLoops = c.loops > 0;
        info.Style.LoopCount = c.loops;
        info.Play(Level0.GetPtr());
        ASSERT_NE(LastChannel(), nullptr);
        std::vector<std::string> calls = {"SetVolume(1)"};
        if (c.loopCall) calls.push_back(c.loopCall);
        calls.push_back("Pause(0)");
        EXPECT_EQ(LastChannel()->Calls, calls);
        Level0->StopActiveSounds();
    }
}

TEST_F(EventSound, ButtonsPlayTheirTransitionOnTheParentSprite)
{
    auto sound = MakeSound(44100);
    auto button = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, Root.GetPtr(), Level0.GetPtr(), 0));
    GMvButtonSoundDefImpl def;
    def.ButtonSounds[1] = Info(sound.GetPtr());  // entries 0, 2, 3 had sound id 0
    for (int index : {-1, 0, 2, 3, 4}) def.Play(button.GetPtr(), index);
    EXPECT_TRUE(Renderer->Channels.empty());
    def.Play(button.GetPtr(), 1);
    EXPECT_EQ(Renderer->Channels.size(), 1u);
    EXPECT_EQ(Level0->GetActiveSoundCount(), 1u);

    // A StartSound tag executed for the button plays on its parent too.
    GMvStartSoundTag tag;
    tag.Sound = Info(sound.GetPtr());
    tag.Sound.Play(button.GetPtr());
    EXPECT_EQ(Level0->GetActiveSoundCount(), 2u);
}

TEST_F(EventSound, MissingPiecesPlayNothing)
{
    auto sound = MakeSound(44100);
    GMvSoundInfo info = Info(sound.GetPtr());
    info.Play(nullptr);
    GMvSoundInfo none;  // no resource
    none.Play(Level0.GetPtr());
    auto orphan = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, Root.GetPtr(), nullptr, 0));
    info.Play(orphan.GetPtr());  // no sprite to play on
    auto shape = GPtr<GMvResource>::Adopt(new GMvButtonCharacterDef);
    GMvSoundInfo wrong;
    wrong.ResourceHandle = GMvResourceHandle(shape.GetPtr());
    wrong.Play(Level0.GetPtr());
    SetAudio(0.1f, 15, GMvAudioBase::Sync_ExtraFrames, false);
    info.Play(Level0.GetPtr());
    EXPECT_TRUE(Renderer->Channels.empty());
}
