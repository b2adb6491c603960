#include "foundation/file_util.h"

#include <physfs.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "foundation/hash.h"
#include "foundation/log.h"

namespace {

constexpr unsigned kLargeFileNotice = 0x100000;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Reads an open file whole into `out`; false (with a log line) on a short
// read or a size beyond kMaxWholeFileBytes. The buffer grows with the bytes
// that arrive rather than with the size claimed: an archive entry's header
// may claim far more than the entry holds.
template <class Vec>
bool ReadWhole(PHYSFS_File* file, Vec& out, const char* path)
{
    out.clear();
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0 || uint64_t(length) > Util::kMaxWholeFileBytes) {
        db::Log(db::GAME_ID, "File %s refused: its size %lld is unknown or above the %u MiB a reader takes whole",
                path, static_cast<long long>(length), unsigned(Util::kMaxWholeFileBytes >> 20));
        return false;
    }
    constexpr size_t kChunk = size_t(1) << 20;
    size_t have = 0;
    while (have < size_t(length)) {
        const size_t want = std::min(kChunk, size_t(length) - have);
        out.resize(have + want);
        if (PHYSFS_readBytes(file, out.data() + have, want) != PHYSFS_sint64(want)) {
            db::Log(db::GAME_ID, "Short read of file %s", path);
            out.clear();
            return false;
        }
        have += want;
    }
    return true;
}

template <class Vec>
bool LoadInto(const char* path, Vec& out)
{
    char lower[Util::kMaxPathBuffer];
    if (!Util::LowerCasePath(path, lower)) return false;
    // Reading before the file system starts (a tool or test without mounts)
    // is a failed read, not a crash inside the library.
    if (!PHYSFS_isInit()) {
        db::Log(db::GAME_ID, "File system not started; cannot read %s", lower);
        return false;
    }
    PHYSFS_File* file = PHYSFS_openRead(lower);
    if (!file) return false;
    const bool ok = ReadWhole(file, out, lower);
    PHYSFS_close(file);
    return ok;
}

}  // namespace

namespace Util {

bool IsUsableDataName(const std::string& name, const char* what)
{
    const char* reason = nullptr;
    if (name.find('\0') != std::string::npos)
        reason = "it holds a NUL character";
    else if (name.find("..") != std::string::npos)
        reason = "it holds \"..\"";
    else if (!name.empty() && IsSeparator(name[0]))
        reason = "it starts with a separator";
    if (!reason) return true;
    db::Log(db::GAME_ID, "Refused %s name '%s': %s", what, name.c_str(), reason);
    return false;
}

bool LowerCasePath(const char* path, char (&out)[kMaxPathBuffer])
{
    out[0] = 0;
    if (!path) return false;
    if (std::strlen(path) >= size_t(kMaxPathBuffer)) {
        db::Log(db::GAME_ID, "Path longer than %d characters refused: %.200s...", kMaxPathBuffer - 1, path);
        return false;
    }
    Util::ToLower(path, out, kMaxPathBuffer);
    return true;
}

bool LoadFile(const char* path, std::vector<char>& out)
{
    return LoadInto(path, out);
}
bool LoadFile(const char* path, std::vector<unsigned char>& out)
{
    return LoadInto(path, out);
}

unsigned char* LoadFileIntoMemory(const char* path, unsigned& size)
{
    std::vector<unsigned char> bytes;
    if (!LoadInto(path, bytes)) return nullptr;
    unsigned length = unsigned(bytes.size());
    if (length > kLargeFileNotice) db::Log(db::GAME_ID, "Loading file %s of size %u", path, length);
    unsigned char* data = new unsigned char[length ? length : 1];
    if (length) std::memcpy(data, bytes.data(), length);
    size = length;
    return data;
}

void FreeFileBuffer(unsigned char*& data)
{
    delete[] data;
    data = nullptr;
}

bool LoadXMLBuffer(TiXmlDocument& doc, const char* data, unsigned length, TiXmlEncoding encoding)
{
    doc.Clear();
    std::string text;
    text.reserve(length);
    for (unsigned i = 0; i < length && data && data[i]; ++i) {
        if (data[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < length && data[i + 1] == '\n') ++i;
        } else {
            text.push_back(data[i]);
        }
    }
    doc.Parse(text.c_str(), nullptr, encoding);
    return !doc.Error();
}

bool LoadXMLFile(const char* path, TiXmlDocument& doc)
{
    std::vector<char> bytes;
    if (!LoadFile(path, bytes)) return false;
    const bool ok = LoadXMLBuffer(doc, bytes.data(), unsigned(bytes.size()));
    // The document carries its file's name, as a file load gives it, so parse
    // errors can say where they are.
    doc.SetValue(path);
    return ok;
}

bool FileExists(const char* path)
{
    char lower[kMaxPathBuffer];
    return LowerCasePath(path, lower) && PHYSFS_exists(lower) != 0;
}

void ListFiles(const char* dir, const char* ext, std::vector<std::string>& out)
{
    if (!dir) return;
    char** names = PHYSFS_enumerateFiles(dir);
    if (!names) return;
    size_t extLength = (ext && *ext) ? std::strlen(ext) : 0;
    for (char** name = names; *name; ++name) {
        if (extLength) {
            size_t n = std::strlen(*name);
            if (n <= extLength || (*name)[n - extLength - 1] != '.' || std::strcmp(*name + n - extLength, ext) != 0) {
                continue;
            }
        }
        out.emplace_back(*name);
    }
    PHYSFS_freeList(names);
}

bool SaveFile(const char* path, const std::vector<char>& data)
{
    if (!path) return false;
    PHYSFS_File* file = PHYSFS_openWrite(path);
    if (!file) return false;
    bool ok = data.empty() || PHYSFS_writeBytes(file, data.data(), data.size()) == PHYSFS_sint64(data.size());
    ok = PHYSFS_close(file) != 0 && ok;
    if (!ok) db::Log(db::GAME_ID, "Failed to write file %s", path);
    return ok;
}

int MountFS(const char* dir, const char* mountPoint)
{
    char lowerDir[kMaxPathBuffer];
    char lowerPoint[kMaxPathBuffer];
    if (!LowerCasePath(dir, lowerDir)) return 0;
    if (mountPoint && !LowerCasePath(mountPoint, lowerPoint)) return 0;
    return PHYSFS_mount(lowerDir, mountPoint ? lowerPoint : nullptr, 0);
}

int MountNoLowerFS(const char* dir, const char* mountPoint)
{
    if (!dir) return 0;
    return PHYSFS_mount(dir, mountPoint, 0);
}

int UnmountFS(const char* dir)
{
    char lower[kMaxPathBuffer];
    if (!LowerCasePath(dir, lower)) return 0;
    return PHYSFS_unmount(lower);
}

FileReader::FileReader(const char* path)
{
    OpenFile(path);
}

FileReader::~FileReader() = default;

bool FileReader::OpenFile(const char* path)
{
    char lower[kMaxPathBuffer];
    if (!LowerCasePath(path, lower)) return false;
    PHYSFS_File* file = PHYSFS_openRead(lower);
    if (!file) return false;
    bool ok = ReadWhole(file, mBuffer, lower);
    ok = PHYSFS_close(file) != 0 && ok;
    if (!ok) {
        mBuffer.clear();
        return false;
    }
    if (!mBuffer.empty()) mReader = std::make_unique<BinaryReaderNormal>(mBuffer);
    return true;
}

}  // namespace Util

// --- FileWriter -------------------------------------------------------------------

FileWriter::FileWriter(const char* path) : mPath(path ? path : "") {}

FileWriter::~FileWriter()
{
    if (!mPath.empty()) Flush();
}

void FileWriter::WriteData(const char* data, unsigned n)
{
    mWriter.WriteRaw(data, n);
}

void FileWriter::WriteString(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) return;
    mWriter.WriteRaw(text, std::strlen(text));
}

void FileWriter::WriteString(const wchar_t* text)
{
    if (!text) return;
    for (; *text; ++text) {
        uint32_t w = uint32_t(*text);
        mWriter.WriteRaw(&w, 4);
    }
}

bool FileWriter::Flush()
{
    if (mPath.empty()) return false;
    bool ok = Util::SaveFile(mPath.c_str(), mWriter.GetBuffer());
    mWriter.Clear();
    mPath.clear();
    return ok;
}

void FileWriter::Clear()
{
    mWriter.Clear();
    mPath.clear();
}

// --- FileUtil ----------------------------------------------------------------------

namespace FileUtil {

namespace {
const char* LastSeparator(const char* path)
{
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (IsSeparator(*p)) last = p;
    }
    return last;
}
}  // namespace

std::string ExtractFilename(const char* path)
{
    if (!path) return std::string();
    const char* sep = LastSeparator(path);
    return sep ? std::string(sep + 1) : std::string(path);
}

std::string ExtractPath(const char* path)
{
    if (!path) return std::string();
    const char* sep = LastSeparator(path);
    return sep ? std::string(path, size_t(sep - path) + 1) : std::string();
}

std::string RemoveExtension(const char* path)
{
    if (!path) return std::string();
    const char* sep = LastSeparator(path);
    const char* dot = std::strrchr(sep ? sep : path, '.');
    return dot ? std::string(path, size_t(dot - path)) : std::string(path);
}

std::string ExtractExtension(const char* path)
{
    if (!path) return std::string();
    const char* dot = std::strrchr(path, '.');
    return dot ? std::string(dot + 1) : std::string();
}

bool HasExtension(const char* path, const char* ext)
{
    return ext && ExtractExtension(path) == ext;
}

int MakeDirectory(const char* path)
{
    return path ? PHYSFS_mkdir(path) : 0;
}

void ResolveRelativePath(const char* src, char* dst, int size)
{
    if (!dst || size < 1) return;
    int o = 0;
    size_t i = 0;
    while (src && src[i] && o < size - 1) {
        if (IsSeparator(src[i]) && src[i + 1] == '.' && src[i + 2] == '.' && IsSeparator(src[i + 3])) {
            if (o == 0) {
                i += 4;
                continue;
            }
            // Drop the last folder written; the source's separator after ".." takes
            // the place of the one before it.
            while (o > 0 && !IsSeparator(dst[o - 1])) --o;
            if (o > 0) {
                --o;
                i += 3;
            } else {
                i += 4;
            }
            continue;
        }
        dst[o++] = src[i++];
    }
    dst[o] = 0;
}

}  // namespace FileUtil

// --- cParseException -----------------------------------------------------------------

cParseException::cParseException(const char* message, const char* detail, const TiXmlElement* element)
    : mMessage(message ? message : ""), mDetail(detail ? detail : "")
{
    if (element) {
        if (const TiXmlDocument* doc = element->GetDocument()) mFile = doc->Value();
        // The library's rows already count from 1.
        mLine = element->Row();
    }
}

void cParseException::Print() const
{
    if (!mFile.empty()) {
        db::Log(db::GAME_ID, " ** Parse Error: %s : %s in file %s:%d", mMessage.c_str(), mDetail.c_str(), mFile.c_str(),
                mLine);
    } else {
        db::Log(db::GAME_ID, " ** Parse Error: %s : %s", mMessage.c_str(), mDetail.c_str());
    }
}

// --- ZipSaver -------------------------------------------------------------------------

ZipSaver::ZipSaver(const char* path)
{
    NewZipFile(path);
}

ZipSaver::~ZipSaver()
{
    Close();
}

void ZipSaver::Close()
{
    if (mZip) zipClose(static_cast<zipFile>(mZip), nullptr);
    mZip = nullptr;
}

bool ZipSaver::NewZipFile(const char* path)
{
    Close();
    if (!path) return false;
    mZip = zipOpen(path, APPEND_STATUS_CREATE);
    if (!mZip) db::Log(db::GAME_ID, "Could not create zip archive %s", path);
    return mZip != nullptr;
}

bool ZipSaver::WriteEntry(const char* entryName, const void* data, unsigned length, bool compress)
{
    if (!mZip || !entryName) return false;
    zip_fileinfo info = {};
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    info.tmz_date.tm_sec = uInt(t.tm_sec);
    info.tmz_date.tm_min = uInt(t.tm_min);
    info.tmz_date.tm_hour = uInt(t.tm_hour);
    info.tmz_date.tm_mday = uInt(t.tm_mday);
    info.tmz_date.tm_mon = uInt(t.tm_mon);
    info.tmz_date.tm_year = uInt(t.tm_year + 1900);
    zipFile zip = static_cast<zipFile>(mZip);
    int level = compress ? Z_DEFAULT_COMPRESSION : 0;
    if (zipOpenNewFileInZip(zip, entryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level) != ZIP_OK) {
        return false;
    }
    bool ok = length == 0 || zipWriteInFileInZip(zip, data, length) == ZIP_OK;
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    return ok;
}

bool ZipSaver::AppendFile(const char* sourcePath, const char* entryName, bool text, bool compress)
{
    std::vector<char> bytes;
    bool opened = false;
    if (sourcePath) {
        if (FILE* f = std::fopen(sourcePath, text ? "rt" : "rb")) {
            opened = true;
            char chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    // A missing source still gets its (empty) entry.
    bool ok = WriteEntry(entryName, bytes.data(), unsigned(bytes.size()), compress);
    return opened && ok;
}

bool ZipSaver::AppendFile(const void* data, const char* entryName, unsigned length, bool compress)
{
    return WriteEntry(entryName, data, data ? length : 0, compress);
}

int ZipSaver::CompressMemory(char* dst, unsigned long* dstLength, const char* src, unsigned long srcLength)
{
    if (!dstLength) return Z_STREAM_ERROR;
    if (!dst) {
        *dstLength = (unsigned long)(double(srcLength) * 1.001) + 12;
        return 0;
    }
    uLongf length = *dstLength;
    int result = compress(reinterpret_cast<Bytef*>(dst), &length, reinterpret_cast<const Bytef*>(src), srcLength);
    *dstLength = length;
    return result;
}
