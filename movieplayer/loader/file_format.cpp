#include "movieplayer/loader/file_format.h"

#include <cctype>
#include <cstring>

#include "movieplayer/loader/zlib_support.h"

int GMvDetectFileFormat(GFile* file)
{
    if (!file) return GMvFileConstants::File_Unopened;
    const int64_t position = file->LTell();
    uint8_t b[4] = {};
    const int32_t got = file->Read(b, 4);
    file->LSeek(position, GFileConstants::Seek_Set);
    if (got <= 0) return GMvFileConstants::File_Unknown;

    const bool cf = b[0] == 'C' || b[0] == 'F';
    if (cf && b[1] == 'W' && b[2] == 'S') return GMvFileConstants::File_SWF;
    if (cf && b[1] == 'M' && b[2] == 'V') return GMvFileConstants::File_GMV;
    if (b[0] == 'D' && b[1] == 'D' && b[2] == 'S') return GMvFileConstants::File_DDS;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') return GMvFileConstants::File_GIF;
    if (b[0] == 'G' && b[1] == 'M' && b[2] == 'V') return GMvFileConstants::File_GMV;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return GMvFileConstants::File_PNG;
    if (b[0] == 0xFF && b[1] == 0xD8) return GMvFileConstants::File_JPEG;

    const char* path = file->GetFilePath();
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (dot && strcasecmp(dot, ".tga") == 0) return GMvFileConstants::File_TGA;
    return GMvFileConstants::File_Unknown;
}

void GMvExporterInfoImpl::ReadExporterInfoTag(GMvStream* stream, int)
{
    const uint16_t version = stream->ReadU16();
    const uint32_t flags = version >= 0x10A ? stream->ReadU32() : 0;
    const uint16_t format = stream->ReadU16();
    GString prefix, swfName;
    stream->ReadStringWithLength(&prefix);
    stream->ReadStringWithLength(&swfName);
    SetData(version, format, prefix.ToCStr(), swfName.ToCStr(), flags);
}

void GMvExporterInfoImpl::SetData(uint16_t version, uint32_t format, const char* prefix, const char* swfName,
                                  uint32_t flags)
{
    ToolVersion = version;
    ImageFormat = format;
    Prefix = prefix ? prefix : "";
    SWFName = swfName ? swfName : "";
    ExporterFlags = flags;
}

GMvSWFProcessInfo::GMvSWFProcessInfo() : TagStream(static_cast<GFile*>(nullptr), nullptr, nullptr, nullptr) {}

bool GMvSWFProcessInfo::Initialize(GFile* file, GMvLog* log, GMvZlibSupportBase* zlibSupport,
                                   GMvParseControl* parseControl, bool parseMessages)
{
    if (!file) return false;
    const int64_t start = file->LTell();
    HeaderPos = uint32_t(start < 0 ? 0 : start);
    uint8_t head[8] = {};
    const int32_t got = file->Read(head, 8);
    const uint32_t length = uint32_t(head[4]) | (uint32_t(head[5]) << 8) | (uint32_t(head[6]) << 16) |
                            (uint32_t(head[7]) << 24);
    FileLength = length;
    FileVersion = head[3];
    BodyEnd = HeaderPos + length;
    HeaderFlags = 0;

    const bool known = got >= 3 && ((head[0] == 'F' && head[1] == 'W' && head[2] == 'S') ||
                                    (head[0] == 'C' && head[1] == 'W' && head[2] == 'S') ||
                                    (head[0] == 'G' && head[1] == 'M' && head[2] == 'V') ||
                                    (head[0] == 'C' && head[1] == 'M' && head[2] == 'V'));
    if (!known) {
        if (log) log->LogError("Error: GMvLoader read failed - file does not start with a SWF header\n");
        return false;
    }
    if (head[2] == 'V') HeaderFlags = GMvFileConstants::Header_GMV;
    if (head[0] == 'C') HeaderFlags |= GMvFileConstants::Header_Compressed;

    const bool messages = parseMessages && log && parseControl &&
                          (parseControl->GetParseFlags() & GMvParseControl::Parse_Verbose);
    if (messages)
        log->LogMessageByType(GMvLogConstants::Log_Parse, "SWF File version = %d, File length = %d\n",
                              int(FileVersion), int(length));

    GPtr<GFile> body(file);
    if (HeaderFlags & GMvFileConstants::Header_Compressed) {
        if (!zlibSupport) {
            if (log)
                log->LogError("Error: GMvLoader - unable to read compressed SWF data; GMvZlibState is not set.\n");
            return false;
        }
        if (messages) log->LogMessageByType(GMvLogConstants::Log_Parse, "SWF file is compressed.\n");
        body = GPtr<GFile>::Adopt(zlibSupport->CreateZlibFile(file));
        if (!body) {
            if (log) log->LogError("Error: GMvLoader - unable to read compressed SWF data\n");
            return false;
        }
        // Positions of the inflated stream count from the start of the body.
        BodyEnd = length >= 8 ? length - 8 : 0;
    }

    TagStream.Initialize(body.GetPtr(), log, parseControl);
    TagStreamStart = TagStream.Tell();
    TagStream.ReadRect(&FrameSize);
    TagStream.Align();
    FrameRate = float(TagStream.ReadU16()) / 256.0f;
    FrameCount = TagStream.ReadU16();

    if ((HeaderFlags & GMvFileConstants::Header_GMV) && uint32_t(TagStream.Tell()) < BodyEnd) {
        GMvTagInfo info;
        const int code = TagStream.OpenTag(&info);
        if (code != 1000) {
            TagStream.CloseTag();
            if (log) log->LogError("Error: GMvLoader read failed - no ExporterInfo tag in GMV file header\n");
            return false;
        }
        Exporter.ReadExporterInfoTag(&TagStream, code);
        TagStream.CloseTag();
        if (Exporter.ToolVersion < 0x300 || Exporter.ToolVersion > 0x4FF) {
            if (log) log->LogError("Error: GMvLoader read failed - incompatible GMV file, version 3-4.x expected\n");
            return false;
        }
    }
    return true;
}

void GMv_EndLoader(GMvLoadProcess*, const GMvTagInfo&) {}
void GMv_NullLoader(GMvLoadProcess*, const GMvTagInfo&) {}

namespace {

// Placeholders: the tag is skipped by the read loop's CloseTag.
#define GMV_PLACEHOLDER_LOADER(name) \
    void name(GMvLoadProcess*, const GMvTagInfo&) {}
GMV_PLACEHOLDER_LOADER(GMv_DefineShapeLoader)
GMV_PLACEHOLDER_LOADER(GMv_PlaceObjectLoader)
GMV_PLACEHOLDER_LOADER(GMv_RemoveObjectLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineBitsJpegLoader)
GMV_PLACEHOLDER_LOADER(GMv_ButtonCharacterLoader)
GMV_PLACEHOLDER_LOADER(GMv_JpegTablesLoader)
GMV_PLACEHOLDER_LOADER(GMv_SetBackgroundColorLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineFontLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineTextLoader)
GMV_PLACEHOLDER_LOADER(GMv_DoActionLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineFontInfoLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineSoundLoader)
GMV_PLACEHOLDER_LOADER(GMv_StartSoundLoader)
GMV_PLACEHOLDER_LOADER(GMv_ButtonSoundLoader)
GMV_PLACEHOLDER_LOADER(GMv_SoundStreamHeadLoader)
GMV_PLACEHOLDER_LOADER(GMv_SoundStreamBlockLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineBitsLossless2Loader)
GMV_PLACEHOLDER_LOADER(GMv_DefineBitsJpeg2Loader)
GMV_PLACEHOLDER_LOADER(GMv_PlaceObject2Loader)
GMV_PLACEHOLDER_LOADER(GMv_RemoveObject2Loader)
GMV_PLACEHOLDER_LOADER(GMv_DefineBitsJpeg3Loader)
GMV_PLACEHOLDER_LOADER(GMv_DefineEditTextLoader)
GMV_PLACEHOLDER_LOADER(GMv_SpriteLoader)
GMV_PLACEHOLDER_LOADER(GMv_FrameLabelLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineShapeMorphLoader)
GMV_PLACEHOLDER_LOADER(GMv_ExportLoader)
GMV_PLACEHOLDER_LOADER(GMv_ImportLoader)
GMV_PLACEHOLDER_LOADER(GMv_DoInitActionLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineVideoStream)
GMV_PLACEHOLDER_LOADER(GMv_SetTabIndexLoader)
GMV_PLACEHOLDER_LOADER(GMv_FileAttributesLoader)
GMV_PLACEHOLDER_LOADER(GMv_PlaceObject3Loader)
GMV_PLACEHOLDER_LOADER(GMv_CSMTextSettings)
GMV_PLACEHOLDER_LOADER(GMv_MetadataLoader)
GMV_PLACEHOLDER_LOADER(GMv_Scale9GridLoader)
GMV_PLACEHOLDER_LOADER(GMv_ExporterInfoLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineExternalImageLoader)
GMV_PLACEHOLDER_LOADER(GMv_FontTextureInfoLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineExternalGradientImageLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineGradientMapLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineExternalSoundLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineExternalStreamSoundLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineSubImageLoader)
GMV_PLACEHOLDER_LOADER(GMv_DefineExternalImageLoader2)
#undef GMV_PLACEHOLDER_LOADER

GMvTagLoaderTables MakeDefaultTables()
{
    GMvTagLoaderTables t;
    auto set = [&t](std::initializer_list<int> codes, GMvTagLoaderFunc f) {
        for (int c : codes) t.SWF[c] = f;
    };
    set({0}, GMv_EndLoader);
    set({2, 22, 32, 83}, GMv_DefineShapeLoader);
    set({4}, GMv_PlaceObjectLoader);
    set({5}, GMv_RemoveObjectLoader);
    set({6}, GMv_DefineBitsJpegLoader);
    set({7, 34}, GMv_ButtonCharacterLoader);
    set({8}, GMv_JpegTablesLoader);
    set({9}, GMv_SetBackgroundColorLoader);
    set({10, 48, 75}, GMv_DefineFontLoader);
    set({11, 33}, GMv_DefineTextLoader);
    set({12}, GMv_DoActionLoader);
    set({13, 62}, GMv_DefineFontInfoLoader);
    set({14}, GMv_DefineSoundLoader);
    set({15}, GMv_StartSoundLoader);
    set({17}, GMv_ButtonSoundLoader);
    set({18, 45}, GMv_SoundStreamHeadLoader);
    set({19}, GMv_SoundStreamBlockLoader);
    set({20, 36}, GMv_DefineBitsLossless2Loader);
    set({21}, GMv_DefineBitsJpeg2Loader);
    set({24}, GMv_NullLoader);
    set({26}, GMv_PlaceObject2Loader);
    set({28}, GMv_RemoveObject2Loader);
    set({35}, GMv_DefineBitsJpeg3Loader);
    set({37}, GMv_DefineEditTextLoader);
    set({39}, GMv_SpriteLoader);
    set({43}, GMv_FrameLabelLoader);
    set({46, 84}, GMv_DefineShapeMorphLoader);
    set({56}, GMv_ExportLoader);
    set({57, 71}, GMv_ImportLoader);
    set({59}, GMv_DoInitActionLoader);
    set({60}, GMv_DefineVideoStream);
    set({66}, GMv_SetTabIndexLoader);
    set({69}, GMv_FileAttributesLoader);
    set({70}, GMv_PlaceObject3Loader);
    set({74}, GMv_CSMTextSettings);
    set({77}, GMv_MetadataLoader);
    set({78}, GMv_Scale9GridLoader);
    const GMvTagLoaderFunc gmv[GMvTagLoaderTables::GMVCount] = {
        GMv_ExporterInfoLoader,        GMv_DefineExternalImageLoader,      GMv_FontTextureInfoLoader,
        GMv_DefineExternalGradientImageLoader, GMv_DefineGradientMapLoader, GMv_DefineFontLoader,
        GMv_DefineExternalSoundLoader, GMv_DefineExternalStreamSoundLoader, GMv_DefineSubImageLoader,
        GMv_DefineExternalImageLoader2};
    for (int i = 0; i < GMvTagLoaderTables::GMVCount; ++i) t.GMV[i] = gmv[i];
    return t;
}

}  // namespace

const GMvTagLoaderTables& GMvTagLoaderTables::Default()
{
    static const GMvTagLoaderTables tables = MakeDefaultTables();
    return tables;
}
