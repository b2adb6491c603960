#include "movieplayer/loader/image_tags.h"

#include "movieplayer/loader/resource_creators.h"

GMvResourceHandle GMv_CreateImageFileResourceHandle(GMvLoadProcess* process, uint32_t id, const char* url,
                                                    const char* exportName, unsigned format, unsigned targetWidth,
                                                    unsigned targetHeight)
{
    // Refused here, so a bad name never reaches the bind process or the
    // resource library's keys.
    if (!GMvURLBuilder::IsSafeRelativeName(url)) {
        process->LogError("Error: GMvLoader refused the file name '%s' from movie data\n", url ? url : "");
        return GMvResourceHandle();
    }
    GPtr<GMvImageFileInfo> info = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo);
    info->Path = url;
    info->ExportLabel = exportName ? exportName : "";
    info->FileFormat = format;
    info->ShownWidth = uint16_t(targetWidth);
    info->ShownHeight = uint16_t(targetHeight);
    const GMvExporterInfoImpl& exporter = process->GetLoadTaskData()->GetHeader().ExporterInfo;
    // The movie data outlives every binding made from it.
    info->Exporter = exporter.ImageFormat != 0 ? const_cast<GMvExporterInfoImpl*>(&exporter) : nullptr;
    info->ImageUse = (id & GMvResourceId::IdType_Mask) == GMvResourceId::IdType_FontImage ? 3 : 1;
    return process->AddDataResource(id, GMvCreateImageFileResourceData(info.GetPtr()));
}

namespace {

void ReadExternalImage(GMvLoadProcess* process, const GMvTagInfo& tagInfo, uint32_t id, const char* logName)
{
    GMvStream* in = process->GetStream();
    const unsigned format = in->ReadU16();
    const unsigned width = in->ReadU16();
    const unsigned height = in->ReadU16();
    GString exportName, url;
    in->ReadStringWithLength(&exportName);
    in->ReadStringWithLength(&url);
    process->LogParse("  %s: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', exp = '%s', w = %d, h = %d\n",
                      logName, tagInfo.TagType, id, format, url.ToCStr(), exportName.ToCStr(), width, height);
    GMv_CreateImageFileResourceHandle(process, id, url.ToCStr(), exportName.ToCStr(), format, width, height);
}

}  // namespace

void GMv_DefineExternalImageLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    const uint32_t id = process->GetStream()->ReadU16();
    ReadExternalImage(process, tagInfo, id, "DefineExternalImage");
}

void GMv_DefineExternalImageLoader2(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    // Index bits and id type bits 16 and 19 are kept.
    const uint32_t id = process->GetStream()->ReadU32() & 0x9FFFF;
    ReadExternalImage(process, tagInfo, id, "DefineExternalImage2");
}

void GMv_DefineExternalGradientImageLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    const uint32_t id = GMvResourceId::IdType_GradientImage | in->ReadU16();
    const unsigned format = in->ReadU16();
    const unsigned size = in->ReadU16();
    GString url;
    in->ReadStringWithLength(&url);
    process->LogParse("  DefineExternalGradientImage: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', "
                      "size = %d\n",
                      tagInfo.TagType, id, format, url.ToCStr(), size);
    GMv_CreateImageFileResourceHandle(process, id, url.ToCStr(), "", format, size, size);
}

void GMv_DefineSubImageLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint32_t id = in->ReadU16();
    const uint32_t imageId = in->ReadU16();
    const int left = in->ReadU16(), top = in->ReadU16(), right = in->ReadU16(), bottom = in->ReadU16();
    GPtr<GMvSubImageResourceInfo> info = GPtr<GMvSubImageResourceInfo>::Adopt(new GMvSubImageResourceInfo);
    info->BaseId = GMvResourceId::IdType_DynFontImage | imageId;
    info->Rect = GRect<int>(left, top, right, bottom);
    process->AddDataResource(id, GMvCreateSubImageResourceData(info.GetPtr()));
}
