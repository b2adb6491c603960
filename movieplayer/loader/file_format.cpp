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
                                   GMvParseControl* parseControl, bool parseMessages, std::string* failure)
{
    const auto refuse = [log, failure](const char* message) {
        if (failure)
            *failure = message;
        else if (log)
            log->LogError("%s", message);
        return false;
    };
    if (!file) return refuse("Error: GMvLoader read failed - no file\n");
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
    if (!known) return refuse("Error: GMvLoader read failed - file does not start with a SWF header\n");
    if (head[2] == 'V') HeaderFlags = GMvFileConstants::Header_GMV;
    if (head[0] == 'C') HeaderFlags |= GMvFileConstants::Header_Compressed;

    const bool messages = parseMessages && log && parseControl &&
                          (parseControl->GetParseFlags() & GMvParseControl::Parse_Verbose);
    if (messages)
        log->LogMessageByType(GMvLogConstants::Log_Parse, "SWF File version = %d, File length = %d\n",
                              int(FileVersion), int(length));

    GPtr<GFile> body(file);
    if (HeaderFlags & GMvFileConstants::Header_Compressed) {
        if (!zlibSupport)
            return refuse("Error: GMvLoader - unable to read compressed SWF data; GMvZlibState is not set.\n");
        if (messages) log->LogMessageByType(GMvLogConstants::Log_Parse, "SWF file is compressed.\n");
        // Positions of the inflated stream count from the start of the body,
        // which inflates to no more than the header declares.
        BodyEnd = length >= 8 ? length - 8 : 0;
        body = GPtr<GFile>::Adopt(zlibSupport->CreateZlibFile(file, BodyEnd));
        if (!body) return refuse("Error: GMvLoader - unable to read compressed SWF data\n");
        // The tag stream reads a few hundred bytes at a time; inflating that
        // little per call keeps zlib off its fast path, so the inflated bytes
        // come through a read buffer.
        GPtr<GFile> buffered = GPtr<GFile>::Adopt(new GBufferedFile(body.GetPtr()));
        if (buffered && buffered->IsValid()) body = buffered;
    }

    TagStream.Initialize(body.GetPtr(), log, parseControl);
    // Where the data ends: the inflation limit, or the file's own length
    // (asked once here, never per tag).
    TagStream.LimitDataEnd((HeaderFlags & GMvFileConstants::Header_Compressed) ? int64_t(BodyEnd) : file->LGetLength());
    TagStreamStart = TagStream.Tell();
    TagStream.ReadRect(&FrameSize);
    TagStream.Align();
    FrameRate = float(TagStream.ReadU16()) / 256.0f;
    FrameCount = TagStream.ReadU16();
    // A file that ends inside its header (or a compressed one with no body)
    // has nothing to play: its header was read from zero fill.
    const int64_t dataEnd = TagStream.GetKnownDataEnd();
    if (dataEnd >= 0 && TagStream.Tell() > dataEnd)
        return refuse("Error: GMvLoader read failed - the file ends inside its header\n");

    if ((HeaderFlags & GMvFileConstants::Header_GMV) && uint32_t(TagStream.Tell()) < BodyEnd) {
        GMvTagInfo info;
        const int code = TagStream.OpenTag(&info);
        if (code != 1000) {
            TagStream.CloseTag();
            return refuse("Error: GMvLoader read failed - no ExporterInfo tag in GMV file header\n");
        }
        Exporter.ReadExporterInfoTag(&TagStream, code);
        TagStream.CloseTag();
        if (Exporter.ToolVersion < 0x300 || Exporter.ToolVersion > 0x4FF)
            return refuse("Error: GMvLoader read failed - incompatible GMV file, version 3-4.x expected\n");
    }
    return true;
}

void GMv_EndLoader(GMvLoadProcess*, const GMvTagInfo&) {}
void GMv_NullLoader(GMvLoadProcess*, const GMvTagInfo&) {}

// The slot of a code whose reader lives above the loader, until the movie's
// tag tables install it: the read loop's CloseTag skips the tag.
void GMv_PlaceholderTagLoader(GMvLoadProcess*, const GMvTagInfo&) {}

namespace {

GMvTagLoaderTables MakeDefaultTables()
{
    GMvTagLoaderTables t;
    auto set = [&t](std::initializer_list<int> codes, GMvTagLoaderFunc f) {
        for (int c : codes) t.SWF[c] = f;
    };
    set({0}, GMv_EndLoader);
    set({24}, GMv_NullLoader);
    // Codes whose readers live above the loader (the movie's tag tables):
    // here they are placeholders that skip the tag.
    set({2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 26, 28, 32, 33, 34, 35, 36, 37, 39,
         43, 45, 46, 48, 56, 57, 59, 60, 62, 66, 69, 70, 71, 74, 75, 77, 78, 83, 84},
        GMv_PlaceholderTagLoader);
    for (int i = 0; i < GMvTagLoaderTables::GMVCount; ++i) t.GMV[i] = GMv_PlaceholderTagLoader;
    return t;
}

}  // namespace

const GMvTagLoaderTables& GMvTagLoaderTables::Default()
{
    static const GMvTagLoaderTables tables = MakeDefaultTables();
    return tables;
}
