#pragma once

// Sprites for the timeline tags to run on: a recorder of every call, and a
// small display-list model (one object per depth) that applies the calls the
// way a sprite's display list does, for comparing jumps with played frames.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/loader/place_object.h"
#include "movieplayer/loader/timeline_snapshot.h"
#include "movieplayer/loader/timeline_sprite.h"
#include "movieplayer/tags/tag_test_fixture.h"

namespace timelinetest {

struct Call {
    std::string Op;  // add, move, replace, remove, background
    GMvPlaceObjectUnpackedData Data;
    std::string Name;
    unsigned CreateFrame = 0;
    unsigned PlaceFlags = 0;
    int Depth = 0;
    uint32_t Id = 0;
    GColor Color;
};

class RecordingSprite : public GMvTimelineSprite {
public:
    GMvSprite* GetSprite() override { return nullptr; }
    void AddDisplayObject(const GMvPlaceObjectUnpackedData& d, unsigned createFrame, unsigned placeFlags) override
    {
        Calls.push_back({"add", d, d.Name ? d.Name : "", createFrame, placeFlags, d.Pos.Depth, d.Pos.Id, {}});
    }
    void MoveDisplayObject(const GMvPlaceObjectUnpackedData& d) override
    {
        Calls.push_back({"move", d, d.Name ? d.Name : "", 0, 0, d.Pos.Depth, d.Pos.Id, {}});
    }
    void ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& d) override
    {
        Calls.push_back({"replace", d, d.Name ? d.Name : "", 0, 0, d.Pos.Depth, d.Pos.Id, {}});
    }
    void RemoveDisplayObject(int depth, uint32_t id) override
    {
        Calls.push_back({"remove", {}, "", 0, 0, depth, id, {}});
    }
    int GetLevel() const override { return Level; }
    bool IsTagBackgroundApplied() const override { return BackgroundApplied; }
    void SetTagBackgroundApplied() override { BackgroundApplied = true; }
    float GetBackgroundAlpha() const override { return BackgroundAlpha; }
    void SetBackgroundColor(const GColor& color) override
    {
        Call c;
        c.Op = "background";
        c.Color = color;
        Calls.push_back(c);
    }

    std::vector<Call> Calls;
    int Level = 0;
    bool BackgroundApplied = false;
    float BackgroundAlpha = 1.0f;
};

// What a placed object shows; compared field by field.
struct ModelObject {
    uint32_t Id = GMvCharPosInfo::InvalidId;
    float Matrix[6] = {1, 0, 0, 0, 1, 0};
    float Cxform[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    float Ratio = 0;
    uint16_t ClipDepth = 0;
    uint8_t BlendMode = 0;
    std::string Name;
    const GMvSwfEventArray* Events = nullptr;

    bool operator==(const ModelObject& o) const
    {
        return Id == o.Id && std::memcmp(Matrix, o.Matrix, sizeof Matrix) == 0 &&
               std::memcmp(Cxform, o.Cxform, sizeof Cxform) == 0 && Ratio == o.Ratio && ClipDepth == o.ClipDepth &&
               BlendMode == o.BlendMode && Name == o.Name && Events == o.Events;
    }
};

inline std::string Describe(const std::map<int, ModelObject>& list)
{
    std::string s;
    for (const auto& [depth, o] : list)
        s += std::to_string(depth) + ":" + std::to_string(o.Id) + "/" + o.Name + "/" + std::to_string(o.Matrix[2]) +
             "," + std::to_string(o.Matrix[5]) + "/r" + std::to_string(o.Ratio) + " ";
    return s;
}

// One object per depth: an add creates it, a move or replace changes the
// properties the placement gives (a replace also its character), a remove
// takes it away and notes an object with an unload handler.
class ModelSprite : public GMvTimelineSprite {
public:
    GMvSprite* GetSprite() override { return nullptr; }
    void AddDisplayObject(const GMvPlaceObjectUnpackedData& d, unsigned, unsigned) override
    {
        ModelObject o;
        Apply(o, d, true);
        o.Name = d.Name ? d.Name : "";
        o.Events = d.EventHandlers;
        List[d.Pos.Depth] = o;
    }
    void MoveDisplayObject(const GMvPlaceObjectUnpackedData& d) override
    {
        auto it = List.find(d.Pos.Depth);
        if (it != List.end()) Apply(it->second, d, false);
    }
    void ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& d) override
    {
        auto it = List.find(d.Pos.Depth);
        if (it == List.end()) return;
        Apply(it->second, d, true);
    }
    void RemoveDisplayObject(int depth, uint32_t id) override
    {
        auto it = List.find(depth);
        if (it == List.end() || (id != GMvCharPosInfo::InvalidId && it->second.Id != id)) return;
        if (it->second.Events)
            for (const GMvSwfEvent& e : *it->second.Events)
                if (e.Event.Id & GMvEventId::Event_Unload) Unloaded.emplace_back(depth, it->second.Events);
        List.erase(it);
    }
    int GetLevel() const override { return 1; }
    bool IsTagBackgroundApplied() const override { return true; }
    void SetTagBackgroundApplied() override {}
    float GetBackgroundAlpha() const override { return 1; }
    void SetBackgroundColor(const GColor&) override {}

    std::map<int, ModelObject> List;
    // Depth and handlers of each object whose unload handler ran (a replace
    // keeps the handlers of the object it changes).
    std::vector<std::pair<int, const GMvSwfEventArray*>> Unloaded;

private:
    static void Apply(ModelObject& o, const GMvPlaceObjectUnpackedData& d, bool withId)
    {
        const GMvCharPosInfo& p = d.Pos;
        if (withId && (p.Flags & GMvCharPosInfo::Flag_HasId)) o.Id = p.Id;
        if (p.Flags & GMvCharPosInfo::Flag_HasMatrix) std::memcpy(o.Matrix, p.Matrix.M, sizeof o.Matrix);
        if (p.Flags & GMvCharPosInfo::Flag_HasCxform) std::memcpy(o.Cxform, p.Cxform.M, sizeof o.Cxform);
        if (p.Flags & GMvCharPosInfo::Flag_HasRatio) o.Ratio = p.Ratio;
        if (p.Flags & GMvCharPosInfo::Flag_HasClipDepth) o.ClipDepth = p.ClipDepth;
        if (p.Flags & GMvCharPosInfo::Flag_HasBlendMode) o.BlendMode = p.BlendMode;
    }
};

// Runs every tag of a frame on a sprite, as a playing sprite does.
inline void RunFrame(const GMvTimelineDef* def, unsigned frame, GMvTimelineSprite* sprite)
{
    const GMvTimelineDef::Frame tags = def->GetPlaylist(frame);
    for (unsigned i = 0; i < tags.GetTagCount(); ++i) tags.GetTag(i)->ExecuteOn(sprite);
}

}  // namespace timelinetest

// Movies with one sprite (id 1) over the given nested tags.
class TimelineTest : public TagLoadTest {
protected:
    GMvSpriteDef* LoadSprite(moviewriter::Writer& nested, uint16_t frames, uint8_t version = 8)
    {
        nested.End();
        moviewriter::Writer w;
        w.DefineSprite(1, frames, nested.Take());
        w.ShowFrame();
        Load(Movie(w, version));
        return dynamic_cast<GMvSpriteDef*>(Resource(1));
    }
    unsigned CountErrors(const std::string& part) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Text.find(part) != std::string::npos;
        return n;
    }
};
