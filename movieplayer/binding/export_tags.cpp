#include "movieplayer/binding/export_tags.h"
#include "movieplayer/binding/movie_def.h"

namespace {

// Every record is at least a 16-bit id and a terminating zero, so a count
// larger than the tag can hold is cut to what the tag can hold.
unsigned BoundRecordCount(GMvStream* in, unsigned count)
{
    const unsigned most = in->GetTagBytesLeft() / 3;
    return count < most ? count : most;
}

}  // namespace

void GMv_ExportLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    const unsigned given = in->ReadU16();
    process->LogParse("  export: count = %d\n", given);
    const unsigned count = BoundRecordCount(in, given);
    if (count < given) process->LogError("Error: export tag holds %u of %u records\n", count, given);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = in->ReadU16();
        GString name;
        in->ReadString(&name);
        process->LogParse("  export: id = %d, name = %s\n", int(id), name.ToCStr());
        GMvResourceHandle handle;
        if (data->GetResourceHandle(&handle, id))
            data->ExportResource(name.ToCStr(), id, handle);
        else
            process->LogError("Export error: don't know how to export GMvResource '%s'\n", name.ToCStr());
    }
}

void GMv_ImportLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    GString url;
    in->ReadString(&url);
    if (tagInfo.TagType == 71) {
        in->ReadU8();
        in->ReadU8();
    }
    const unsigned given = in->ReadU16();
    process->LogParse(tagInfo.TagType == 71 ? "  importAssets2: SourceUrl = %s, count = %d\n"
                                            : "  importAssets: SourceUrl = %s, count = %d\n",
                      url.ToCStr(), given);
    // A source that would leave the movie's folder is never loaded; its
    // symbols are not reserved either, so nothing waits for them.
    if (!GMvURLBuilder::IsSafeRelativeName(url.ToCStr())) {
        process->LogError("Error: GMvLoader refused the file name '%s' from movie data\n", url.ToCStr());
        return;
    }
    const unsigned count = BoundRecordCount(in, given);
    if (count < given) process->LogError("Error: import tag holds %u of %u records\n", count, given);

    GMvImportData* import = GMvDataAllocNew<GMvImportData>(process->GetAllocator());
    if (!import) return;
    import->Frame = data->GetLoadingFrame();
    import->SourceUrl = url.ToCStr();
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = in->ReadU16();
        GString name;
        in->ReadString(&name);
        process->LogParse("  import: id = %d, name = %s\n", int(id), name.ToCStr());
        const GMvResourceHandle handle = data->AddNewResourceHandle(id);
        GMvImportData::Symbol symbol;
        symbol.SymbolName = name.ToCStr();
        symbol.CharacterId = int(id);
        symbol.BindIndex = handle.GetBindIndex();
        import->Imports.push_back(std::move(symbol));
    }
    process->AddImportData(import);
    GMvInitImportActions* tag = GMvDataAllocNew<GMvInitImportActions>(process->GetAllocator(), import->ImportIndex);
    if (tag) process->AddInitAction(tag);
}
