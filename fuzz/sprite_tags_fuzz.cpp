// A sprite read by the movie's tag loaders, then played: every place tag
// unpacked, its clip events attached to a clip, and executed; every frame
// range summarised by a snapshot both ways and applied. Input: an options
// byte (bit 0: a version 5 file, else 8; bit 1: the rest is the sprite's own
// tag stream, else one display-list tag body whose code bits 2-4 choose),
// the declared frame count, then the bytes. Everything a placement points at
// (name, filters, clip-event actions) must lie inside its tag's record, and
// the sprite never lists more frames than its tags could make.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/place_object.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/timeline_snapshot.h"
#include "movieplayer/loader/timeline_sprite.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

const int kPlaceCodes[] = {4, 26, 70, 5, 28, 9, 43, 1};

// Checks each call's placement against the record of the tag that made it.
class CheckingSprite : public GMvTimelineSprite {
public:
    GMvSprite* GetSprite() override { return nullptr; }
    std::vector<std::pair<const uint8_t*, const uint8_t*>> Records;

    void Check(const GMvPlaceObjectUnpackedData& d) const
    {
        auto inside = [this](const void* p, size_t n) {
            if (!p) return n == 0;
            const uint8_t* b = static_cast<const uint8_t*>(p);
            for (const auto& r : Records)
                if (b >= r.first && b + n <= r.second) return true;
            return false;
        };
        if (d.Name) {
            CHECK(inside(d.Name, 1));
            size_t n = 0;
            while (d.Name[n]) {
                ++n;
                CHECK(inside(d.Name, n + 1));
            }
        }
        CHECK(inside(d.pFilters, d.FiltersSize));
        if (d.EventHandlers)
            for (const GMvSwfEvent& e : *d.EventHandlers) CHECK(inside(e.pActions, e.ActionSize));
        CHECK(d.PlaceType >= 0 && d.PlaceType <= 2);
        if (d.Pos.Flags & GMvCharPosInfo::Flag_HasBlendMode) CHECK(d.Pos.BlendMode >= 1 && d.Pos.BlendMode <= 14);
    }
    void AddDisplayObject(const GMvPlaceObjectUnpackedData& d, unsigned, unsigned) override { Check(d); }
    void MoveDisplayObject(const GMvPlaceObjectUnpackedData& d) override { Check(d); }
    void ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& d) override { Check(d); }
    void RemoveDisplayObject(int depth, uint32_t) override { CHECK(depth >= 0 && depth <= 0xFFFF); }
    int GetLevel() const override { return 0; }
    bool IsTagBackgroundApplied() const override { return false; }
    void SetTagBackgroundApplied() override {}
    float GetBackgroundAlpha() const override { return 1; }
    void SetBackgroundColor(const GColor&) override {}
};

// The records attach to a clip as a placement attaches them: every record
// with code serves each event its bits name.
void AttachToClip(const GMvSwfEventArray& events)
{
    GPtr<GMvSprite> clip = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, nullptr, nullptr, 1));
    clip->SetClipEvents(&events);
    for (const GMvSwfEvent& e : events) {
        if (!e.pActions || e.ActionSize == 0 || e.pActions[0] == 0) continue;
        for (uint32_t bits = e.Event.Id; bits; bits &= bits - 1) {
            GMvEventId single = e.Event;
            single.Id = bits & (~bits + 1);
            CHECK(clip->GetClipEventHandlers(single) != nullptr);
        }
    }
}

using mpfuzz::Tag;
using mpfuzz::U16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    const uint8_t declared = data[1];
    const uint8_t version = (options & 1) ? 5 : 8;

    std::vector<uint8_t> sprite = {1, 0, declared, 0};
    if (options & 2) {
        sprite.insert(sprite.end(), data + 2, data + size);
    } else {
        const int code = kPlaceCodes[(options >> 2) & 7];
        Tag(sprite, code, data + 2, size - 2);
        sprite.insert(sprite.end(), {0x40, 0x00, 0x00, 0x00});  // show frame, end
    }
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    Tag(body, 39, sprite);
    body.insert(body.end(), {0x40, 0x00, 0x00, 0x00});

    std::vector<uint8_t> file = mpfuzz::MovieFile(body, version);
    {
        mpfuzz::LoadedMovie load(file, {.Tables = &GMvMovieTagLoaders()});
        if (!load.Loaded) return 0;
        GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
        GMvResourceHandle handle;
        if (!loaded->GetResourceHandle(&handle, 1)) return 0;
        auto* spriteDef = dynamic_cast<GMvSpriteDef*>(handle.GetResourcePtr());
        if (!spriteDef) return 0;
        CHECK(spriteDef->GetFrameCount() >= 1);
        // Each listed frame came from a ShowFrame tag (two bytes at least) or
        // the tags after the last one.
        CHECK(spriteDef->GetPlaylistSize() <= size / 2 + 1);
        CHECK(spriteDef->GetLoadingFrame() <= spriteDef->GetPlaylistSize());

        CheckingSprite target;
        const unsigned frames = spriteDef->GetPlaylistSize();
        for (unsigned f = 0; f < frames; ++f) {
            const GMvTimelineDef::Frame tags = spriteDef->GetPlaylist(f);
            for (unsigned i = 0; i < tags.GetTagCount(); ++i)
                if (auto* place = dynamic_cast<GMvPlaceObjectBase*>(tags.GetTag(i)))
                    if (place->GetData())
                        target.Records.emplace_back(place->GetData(), place->GetData() + place->GetDataSize());
        }
        for (unsigned f = 0; f < frames; ++f) {
            const GMvTimelineDef::Frame tags = spriteDef->GetPlaylist(f);
            for (unsigned i = 0; i < tags.GetTagCount(); ++i) {
                GASExecuteTag* tag = tags.GetTag(i);
                if (auto* place = dynamic_cast<GMvPlaceObjectBase*>(tag)) {
                    GMvPlaceObjectUnpackedData d;
                    place->Unpack(d);
                    target.Check(d);
                    const GMvSwfEventArray* events = place->UnpackEventHandlers();
                    CHECK(!d.EventHandlers || events == d.EventHandlers);
                    if (events) AttachToClip(*events);
                }
                tag->ExecuteOn(&target);
            }
        }
        for (auto direction : {GMvTimelineSnapshot::Forward, GMvTimelineSnapshot::Backward}) {
            GMvTimelineSnapshot snapshot(direction);
            snapshot.AddFrames(spriteDef, 0, frames + 1);
            unsigned listed = 0;
            for (const auto* e = snapshot.GetFirst(); e; e = e->pNext) ++listed;
            CHECK(listed == snapshot.GetElementCount());
            snapshot.Execute(&target);
        }
    }
    return 0;
}
