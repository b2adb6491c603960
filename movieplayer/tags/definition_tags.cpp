// Loaders of the character definition tags: each reads the id, makes the
// definition and leaves the body to the definition's own reader.
#include "movieplayer/binding/font_resource_creator.h"
#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/morph.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

// Definitions met inside a sprite are read to keep the stream in step and
// then dropped: only the main timeline defines characters.
void Register(GMvLoadProcess* process, uint32_t id, GMvResource* resource)
{
    if (process->IsLoadingSprite())
        resource->Release();
    else
        process->GetLoadTaskData()->AddResource(id, GMvResourceHandle::Adopt(resource));
}

}  // namespace

void GMv_DefineShapeLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    const uint32_t id = stream->ReadU16();
    stream->LogParse("  ShapeLoader: id = %d\n", int(id));

    GMvConstShapeCharacterDef* shape = new (data->GetHeap()) GMvConstShapeCharacterDef();
    GMvLoadProcessStyleReader reader(process);
    shape->Read(&reader, tagInfo.TagType, stream->GetTagBytesLeft(), true, &data->PathAllocator);
    stream->LogParse("  bound rect:");

    GMvMovieDefBindStates* bindStates = process->GetLoadStates() ? process->GetLoadStates()->GetBindStates() : nullptr;
    if (GMvPreprocessParams* params = bindStates ? bindStates->GetPreprocessParams() : nullptr) {
        // Tessellated now so that the first display finds its meshes.
        const GMvRenderConfig config(params->EdgeAA ? 0x10u : 0u, ~0u, ~0u);
        shape->PreTessellate(params->Scale, config);
    }
    Register(process, id, shape);
}

void GMv_DefineShapeMorphLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    const uint32_t id = stream->ReadU16();
    stream->LogParse("  ShapeMorphLoader: id = %d\n", int(id));
    GMvMorphCharacterDef* morph = new (process->GetLoadTaskData()->GetHeap()) GMvMorphCharacterDef();
    GMvLoadProcessStyleReader reader(process);
    morph->Read(&reader, tagInfo.TagType, stream->GetTagBytesLeft());
    Register(process, id, morph);
}

void GMv_SpriteLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    const uint32_t id = stream->ReadU16();
    stream->LogParse("  sprite\n  char id = %d\n", int(id));
    if (process->IsLoadingSprite()) {
        // One sprite timeline is read at a time.
        process->LogError("Error: sprite %d defines sprite inside itself; skipped\n", int(id));
        return;
    }
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    GMvSpriteDef* sprite = new (data->GetHeap()) GMvSpriteDef(process->GetDataDef());
    if (!sprite) {
        process->LogError("Error: no memory for sprite %d\n", int(id));
        return;
    }
    sprite->Read(process, id);
    sprite->SetId(id);
    data->AddResource(id, sprite);
    sprite->Release();
}

void GMv_DefineFontLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    const uint32_t id = stream->ReadU16();
    stream->LogParse("  Font: id = %d\n", int(id));

    GMemoryHeap* heap = data->GetHeap();
    GMvFont* font = nullptr;
    if (tagInfo.TagType == 1005) {
        auto* compacted = new (heap) GMvFontDataCompactedGmv();
        compacted->Read(process, tagInfo);
        font = compacted;
    } else if (tagInfo.TagType == 48 || tagInfo.TagType == 75) {
        // Files the exporter marked with flag 0x10 keep their fonts as they are.
        const GMvExporterInfoImpl& exporter = data->GetHeader().ExporterInfo;
        const bool exporterKeeps = exporter.ImageFormat != 0 && (exporter.ExporterFlags & 0x10) != 0;
        GMvMovieDefBindStates* bindStates =
            process->GetLoadStates() ? process->GetLoadStates()->GetBindStates() : nullptr;
        if (!exporterKeeps && bindStates &&
            dynamic_cast<GMvFontCompactionSettings*>(bindStates->GetFontCompactorParams())) {
            const int bodyStart = stream->Tell();
            auto* compacted = new (heap) GMvFontDataCompactedSwf();
            compacted->Read(process, tagInfo);
            if (compacted->CodesOutOfOrder()) {
                // Codes out of order defeat the compacted lookups: read it plainly.
                compacted->Release();
                stream->SetPosition(bodyStart);
            } else {
                font = compacted;
            }
        }
    }
    if (!font) {
        auto* plain = new (heap) GMvFontData();
        plain->Read(process, tagInfo);
        font = plain;
    }
    process->AddFontDataResource(id, GMvFontResourceCreator::MakeData(font));
    font->Release();
}

void GMv_DefineFontInfoLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* stream = process->GetStream();
    const uint32_t id = stream->ReadU16();
    GMvFontData* font = dynamic_cast<GMvFontData*>(process->GetLoadTaskData()->GetFontData(id));
    if (!font) {
        process->LogError("GMv_DefineFontInfoLoader: can't find GMvFontResource w/ id %d\n", int(id));
        return;
    }
    font->ReadFontInfo(stream, tagInfo.TagType);
}
