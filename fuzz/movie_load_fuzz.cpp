// A movie file read by the load process, tag by tag, into a movie data
// definition. The first input byte picks options: bit 0 routes some tags to
// loaders that leave execute tags, labels, exports and imports behind (as the
// real loaders do), bits 1-7 cancel the load after that many loader calls
// (0: never). The rest is the file. Refused headers are fine; a read must end
// in the finished, cancelled or error state, with no more frames than the
// header declares and one frame record per committed frame.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"

namespace {

using mpfuzz::QuietLog;

struct Tag : GASExecuteTag {};

unsigned gCalls = 0;
unsigned gCancelAfter = 0;

void Count(GMvLoadProcess* p)
{
    if (gCancelAfter && ++gCalls == gCancelAfter) p->GetLoadTaskData()->OnMovieDataDefRelease();
}

void ActionLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    Count(p);
    if (Tag* t = GMvDataAllocNew<Tag>(p->GetAllocator())) p->AddExecuteTag(t);
}

void InitLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    Count(p);
    if (Tag* t = GMvDataAllocNew<Tag>(p->GetAllocator())) p->AddInitAction(t);
}

void LabelLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    Count(p);
    GString label;
    p->GetStream()->ReadString(&label);
    p->GetLoadTaskData()->AddFrameName(label.ToCStr(), p->GetLog());
}

void ExportLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Count(p);
    GMvStream* s = p->GetStream();
    const unsigned count = s->ReadU16();
    for (unsigned i = 0; i < count && s->Tell() < s->GetTagEndPosition(); ++i) {
        const uint16_t id = s->ReadU16();
        GString name;
        s->ReadString(&name);
        p->GetLoadTaskData()->ExportResource(name.ToCStr(), id, p->GetLoadTaskData()->AddNewResourceHandle(id));
    }
    (void)tag;
}

void ImportLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    Count(p);
    if (GMvImportData* d = GMvDataAllocNew<GMvImportData>(p->GetAllocator())) p->AddImportData(d);
}

void Other(GMvLoadProcess* p, const GMvTagInfo&) { Count(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    gCalls = 0;
    gCancelAfter = options >> 1;

    GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
    if (options & 1) {
        for (auto& entry : tables.SWF)
            if (entry) entry = Other;
        tables.SWF[12] = ActionLoader;
        tables.SWF[26] = ActionLoader;
        tables.SWF[59] = InitLoader;
        tables.SWF[43] = LabelLoader;
        tables.SWF[56] = ExportLoader;
        tables.SWF[57] = ImportLoader;
    }
    {
        mpfuzz::LoadedMovie load(data + 1, size - 1, {.Tables = &tables, .SetStates = [](GMvLoaderImpl& impl) {
                                                          impl.SetState(
                                                              GMvState_ZlibSupport,
                                                              GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport).GetPtr());
                                                      }});
        if (load.Loaded) {
            GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
            GMvMovieDataDef* def = load.Def.GetPtr();
            CHECK(loaded->GetLoadingFrame() <= def->GetFrameCount());
            unsigned records = 0;
            for (GMvFrameBindData* r = loaded->GetFirstFrameBindData(); r; r = r->pNextFrame) {
                CHECK(r->Frame == records);
                ++records;
            }
            CHECK(records == loaded->GetLoadingFrame());
            CHECK(def->GetPlaylist(def->GetFrameCount()).GetTagCount() == 0);
        }
    }
    return 0;
}
