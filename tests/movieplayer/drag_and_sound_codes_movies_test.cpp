// The mouse drag and the movie's sounds as byte code drives them: EndDrag
// ends whichever drag the root has under way, and StopSounds silences level
// 0 and every clip under it, whatever the target.
#include <string>
#include <vector>

#include "movieplayer/asm_program_fixture.h"
#include "movieplayer/audio/audio.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

namespace {

// A movie of four frames with an empty clip "box" at the origin: frame 1
// runs start, frames 2 and 3 trace the box's x (frame 3 then runs end) and
// frame 4 traces it once more and stops. The mouse moves before frames 2, 3
// and 4.
class DragCodeMovies : public AsmProgramTest {
protected:
    Lines RunDrag(const std::string& start, const std::string& end)
    {
        swfasm::Movie m(6);
        m.Sprite(1, swfasm::Timeline().ShowFrame());
        m.Place(1, 1, "box");
        const std::string traceX = "push 'box', 0; getproperty; trace";
        m.Actions(start).ShowFrame();
        m.Actions(traceX).ShowFrame();
        m.Actions(traceX + "; " + end).ShowFrame();
        m.Actions(traceX + "; stop").ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        Log->Traces.clear();
        if (!PlayMovie("drag" + std::to_string(++Count) + ".swf", m.Finish())) return {};
        GViewport view;
        view.SurfaceWidth = view.ViewWidth = 550;
        view.SurfaceHeight = view.ViewHeight = 400;
        Root->SetViewport(view);
        for (float x : {30.0f, 70.0f, 110.0f}) {
            Root->NotifyMouseState(x, x + 10, 0);
            Root->Advance(1.0f / 12.0f, 0);
        }
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }
};

TEST_F(DragCodeMovies, EndDragLeavesTheClipWhereTheMouseLastTookIt)
{
    const std::string startCode = "push 0, 1, 'box'; startdrag";
    const std::string startMethod = "push true, 1, 'box'; getvariable; push 'startDrag'; callmethod; pop";
    struct Case {
        const char* name;
        std::string start, end;
        Lines trace;
    } cases[] = {
        {"the drag goes on without EndDrag", startCode, "", {"30", "70", "110"}},
        {"EndDrag after StartDrag", startCode, "enddrag", {"30", "70", "70"}},
        {"EndDrag after the clip's startDrag", startMethod, "enddrag", {"30", "70", "70"}},
        {"EndDrag run on the dragged clip", startCode, "settarget 'box'; enddrag; settarget ''", {"30", "70", "70"}},
        {"EndDrag with no valid target", startCode, "settarget 'nothing'; enddrag; settarget ''",
         {"30", "70", "70"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunDrag(c.start, c.end), c.trace) << c.name;
}

// Movies with a tiny sound "beep" (id 5, exported) played by the audio state
// over a recording renderer.
class SoundCodeMovies : public AsmProgramTest {
protected:
    void SetUp() override
    {
        AsmProgramTest::SetUp();
        Renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
        auto audio = GPtr<GMvAudio>::Adopt(new GMvAudio(Renderer.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_None));
        Impl->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        Impl->SetState(GMvAudioBase::StateTypeNumber, nullptr);
        Renderer = nullptr;
        AsmProgramTest::TearDown();
    }

    // DefineSound: uncompressed little-endian, 5.5 kHz, 16-bit mono, 64 silent
    // samples; then its export.
    static void DefineBeep(swfasm::Timeline& t)
    {
        swfasm::Bytes b;
        swfasm::U16(b, 5);
        swfasm::U8(b, (3 << 4) | (0 << 2) | (1 << 1) | 0);
        swfasm::U32(b, 64);
        b.insert(b.end(), 128, 0);
        t.Tag(14, b);
        swfasm::Bytes e;
        swfasm::U16(e, 1);
        swfasm::U16(e, 5);
        swfasm::Str(e, "beep");
        t.Tag(56, e);
    }
    // StartSound of the beep, no sound-info options.
    static void StartBeep(swfasm::Timeline& t)
    {
        swfasm::Bytes b;
        swfasm::U16(b, 5);
        swfasm::U8(b, 0);
        t.Tag(15, b);
    }

    enum Source { Level0Event, ClipEvent, SoundObject };

    // Frame 1 starts the beep as source says, with a clip "c" placed; frame 2
    // runs program and stops. Whether each channel started still plays.
    std::vector<bool> Playing(Source source, const std::string& program)
    {
        swfasm::Movie m(6);
        DefineBeep(m);
        swfasm::Timeline clip;
        if (source == ClipEvent) StartBeep(clip);
        clip.Actions("stop").ShowFrame();
        m.Sprite(1, clip);
        m.Place(1, 1, "c");
        if (source == Level0Event) StartBeep(m);
        if (source == SoundObject)
            m.Actions("push 's', 0, 'Sound'; newobject; setvariable;"
                      "push 'beep', 1, 's'; getvariable; push 'attachSound'; callmethod; pop;"
                      "push 0, 's'; getvariable; push 'start'; callmethod; pop");
        m.ShowFrame();
        m.Actions(program + "; stop").ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        Renderer->Channels.clear();
        std::vector<bool> playing;
        if (!PlayMovie("sound" + std::to_string(++Count) + ".swf", m.Finish())) return playing;
        Root->Advance(1.0f / 12.0f, 0);
        for (const auto& channel : Renderer->Channels) playing.push_back(channel->IsPlaying());
        Root = nullptr;
        Movie = nullptr;
        return playing;
    }

    GPtr<RecordingSoundRenderer> Renderer;
};

TEST_F(SoundCodeMovies, StopSoundsSilencesLevelZeroAndItsClipsWhateverTheTarget)
{
    struct Case {
        const char* name;
        Source source;
        std::string program;
        std::vector<bool> playing;
    } cases[] = {
        {"a sound plays on without StopSounds", Level0Event, "push 1; pop", {true}},
        {"an event sound of level 0", Level0Event, "stopsounds", {false}},
        {"an event sound of a clip", ClipEvent, "stopsounds", {false}},
        {"a Sound object's sound", SoundObject, "stopsounds", {false}},
        {"run on a clip, level 0's sound stops", Level0Event, "settarget 'c'; stopsounds; settarget ''", {false}},
        {"with no valid target", ClipEvent, "settarget 'nothing'; stopsounds; settarget ''", {false}},
    };
    for (const Case& c : cases) EXPECT_EQ(Playing(c.source, c.program), c.playing) << c.name;
}

}  // namespace
