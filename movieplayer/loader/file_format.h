#pragma once

#include <cstdint>
#include <string>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/tag_info.h"

class GMvLoadProcess;
class GMvZlibSupportBase;

class GMvFileConstants {
public:
    enum FileFormatType {
        File_Unopened = 0,
        File_Unknown = 1,
        File_SWF = 2,
        File_GMV = 3,
        File_JPEG = 10,
        File_PNG = 11,
        File_GIF = 12,
        File_TGA = 13,
        File_DDS = 14,
    };
    enum HeaderFlags : uint32_t {
        Header_Compressed = 0x01,
        Header_GMV = 0x10,
    };
};

// The file format number of an open file; its position is kept.
int GMvDetectFileFormat(GFile* file);

// The contents of the exporter-information tag (1000).
class GMvExporterInfoImpl {
public:
    uint32_t ImageFormat = 0;  // 0: no exporter info was read
    std::string Prefix;
    std::string SWFName;
    uint16_t ToolVersion = 0;
    uint32_t ExporterFlags = 0;

    void ReadExporterInfoTag(GMvStream* stream, int tagType);
    void SetData(uint16_t version, uint32_t format, const char* prefix, const char* swfName, uint32_t flags);
};

// The state of reading one file's header.
class GMvSWFProcessInfo {
public:
    GMvSWFProcessInfo();

    // Reads the header and, for GMV files, the exporter information; true
    // when the file can be read on. The stream is then at the first tag. A
    // refusal is logged, or with failure given, only written there (for a
    // caller that logs it with the file's name).
    bool Initialize(GFile* file, GMvLog* log, GMvZlibSupportBase* zlibSupport, GMvParseControl* parseControl,
                    bool parseMessages, std::string* failure = nullptr);

    GMvStream TagStream;
    uint32_t HeaderPos = 0;
    int TagStreamStart = 0;  // stream position where the body began
    uint32_t BodyEnd = 0;
    uint32_t FileLength = 0;
    uint32_t FileVersion = 0;
    GRect<float> FrameSize;
    float FrameRate = 1.0f;
    uint32_t FrameCount = 1;
    uint32_t HeaderFlags = 0;
    GMvExporterInfoImpl Exporter;
};

// A tag loader: reads its tag from the load process's stream.
typedef void (*GMvTagLoaderFunc)(GMvLoadProcess* process, const GMvTagInfo& tagInfo);

// The two tables that route tag codes to loaders: movie codes 0-84 and
// exporter codes 1000-1009. Read loops take a table set, so that tests can
// route tags to loaders of their own.
struct GMvTagLoaderTables {
    static constexpr int SWFCount = 85;
    static constexpr int GMVFirst = 1000;
    static constexpr int GMVCount = 10;

    GMvTagLoaderFunc SWF[SWFCount] = {};
    GMvTagLoaderFunc GMV[GMVCount] = {};

    // The loader of a code, or null (no entry or a code outside both tables).
    GMvTagLoaderFunc Find(int code) const
    {
        if (code >= 0 && code < SWFCount) return SWF[code];
        if (code >= GMVFirst && code < GMVFirst + GMVCount) return GMV[code - GMVFirst];
        return nullptr;
    }

    static const GMvTagLoaderTables& Default();
};

// Loaders of the default tables: End, the null loader of code 24, and a
// placeholder in every other slot that has a reader (installed with the
// movie's tag tables, GMvInstallTagLoaders); the placeholder skips its tag.
void GMv_EndLoader(GMvLoadProcess*, const GMvTagInfo&);
void GMv_NullLoader(GMvLoadProcess*, const GMvTagInfo&);
void GMv_PlaceholderTagLoader(GMvLoadProcess*, const GMvTagInfo&);
