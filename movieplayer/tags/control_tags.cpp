// Loaders of the control and metadata tags.
#include <cstring>
#include <vector>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/tags/tag_loaders.h"

void GMv_ExporterInfoLoader(GMvLoadProcess*, const GMvTagInfo&)
{
    // Read with the file header.
}

void GMv_FileAttributesLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    // Only the low half of the flags is used; CloseTag skips the rest.
    process->GetLoadTaskData()->FileAttributes = process->GetStream()->ReadU16();
}

void GMv_MetadataLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    const int left = int(stream->GetTagBytesLeft());
    if (left <= 0) return;
    // The tag's length is only a claim: the block grows with the bytes that
    // actually arrive.
    std::vector<uint8_t> bytes;
    unsigned remaining = unsigned(left);
    while (remaining > 0) {
        const unsigned chunk = remaining < 65536u ? remaining : 65536u;
        const size_t at = bytes.size();
        bytes.resize(at + chunk);
        const unsigned got = stream->ReadToBuffer(bytes.data() + at, chunk);
        bytes.resize(at + got);
        if (got < chunk) break;
        remaining -= chunk;
    }
    if (bytes.empty()) return;
    process->GetLoadTaskData()->SetMetadata(bytes.data(), unsigned(bytes.size()));

    const size_t shown = bytes.size() < 255 ? bytes.size() : 255;
    std::string text(reinterpret_cast<const char*>(bytes.data()), shown);
    stream->LogParse("  metadata: %s\n", text.c_str());
}

void GMv_FrameLabelLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GString name;
    process->GetStream()->ReadString(&name);
    if (GMvSpriteDef* sprite = process->IsLoadingSprite() ? process->GetLoadingSprite() : nullptr)
        sprite->AddFrameName(name.ToCStr(), process->GetLog());
    else
        process->GetLoadTaskData()->AddFrameName(name.ToCStr(), process->GetLog());
}

void GMv_SetTabIndexLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    stream->ReadU16();  // depth
    stream->ReadU16();  // tab index
    stream->LogParse("SetTabIndex (unused) \n");
}

void GMv_DefineVideoStream(GMvLoadProcess* process, const GMvTagInfo&)
{
    // No video library exists here; the tag is skipped either way.
    process->GetStream()->LogParse("GMv_DefineVideoStream: Video libarary is not set.\n");
}

void GMv_DefineGradientMapLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    process->LogWarning("Deprecated tag 1004 - DefineGradientMapLoader encountered, ignored\n");
}

void GMv_Scale9GridLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    const uint32_t id = stream->ReadU16();
    GRect<float> rect;
    stream->ReadRect(&rect);
    stream->LogParse("Scale9GridLoader, id=%d, x=%d, y=%d, w=%d, h=%d\n", int(id), int(rect.Left), int(rect.Top),
                     int(rect.Right - rect.Left), int(rect.Bottom - rect.Top));
    if (!(rect.Left < rect.Right)) {
        process->LogWarning("Scale9Grid has negative width %f\n", double(rect.Right - rect.Left) / 20.0);
        return;
    }
    if (!(rect.Top < rect.Bottom)) {
        process->LogWarning("Scale9Grid has negative height %f\n", double(rect.Bottom - rect.Top) / 20.0);
        return;
    }

    GMvResourceHandle handle;
    if (!process->GetLoadTaskData()->GetResourceHandle(&handle, id)) return;
    GMvResource* resource = handle.GetResourcePtr();
    if (!resource) return;

    std::unique_ptr<GMvScale9Grid>* slot = nullptr;
    switch (resource->GetResourceTypeCode() >> 8) {
        case GMvResource::RT_SpriteDef:
            slot = &static_cast<GMvSpriteDef*>(resource)->pScale9Grid;
            break;
        case GMvResource::RT_ButtonDef:
            slot = &static_cast<GMvButtonCharacterDef*>(resource)->pScale9Grid;
            break;
        default:
            return;  // shapes and other characters have no grid of their own
    }
    if (!*slot) *slot = std::make_unique<GMvScale9Grid>();
    GMvScale9Grid& grid = **slot;
    grid.x = rect.Left;
    grid.y = rect.Top;
    grid.Width = rect.Right - rect.Left;
    grid.Height = rect.Bottom - rect.Top;
}
