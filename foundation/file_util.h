#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "foundation/binary_stream.h"

// The thin layer through which all code touches the virtual file system.
// Paths that are read are lower-cased first; paths that are written keep their case.
namespace Util {

// A read path is lower-cased into a buffer of this size; longer paths are refused.
constexpr int kMaxPathBuffer = 256;

// Lower-cases `path` into `out`. False (with a log line) for a null path or one
// longer than kMaxPathBuffer - 1 characters, which would otherwise name another file.
bool LowerCasePath(const char* path, char (&out)[kMaxPathBuffer]);

// Whether a name from data stays inside the folder it is put under: no NUL,
// no "..", no leading separator. A refused name gets the log line
// "Refused <what> name '<name>': <reason>".
bool IsUsableDataName(const std::string& name, const char* what);

// The largest file read whole. Readers index their bytes with 32-bit sizes,
// and nothing the game ships comes near it; a larger size, such as an
// archive entry whose header claims gigabytes, is refused before reading.
constexpr uint64_t kMaxWholeFileBytes = uint64_t(256) << 20;

// False for a missing file, and with a log line for a short or oversized one.
bool LoadFile(const char* path, std::vector<char>& out);
bool LoadFile(const char* path, std::vector<unsigned char>& out);
// The caller frees the array with FreeFileBuffer.
unsigned char* LoadFileIntoMemory(const char* path, unsigned& size);
void FreeFileBuffer(unsigned char*& data);
bool LoadXMLFile(const char* path, TiXmlDocument& doc);
// Parses `length` bytes (or up to the first NUL) as a file load would: CR LF
// and lone CR become LF first.
bool LoadXMLBuffer(TiXmlDocument& doc, const char* data, unsigned length,
                   TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
bool FileExists(const char* path);
void ListFiles(const char* dir, const char* ext, std::vector<std::string>& out);

bool SaveFile(const char* path, const std::vector<char>& data);

int MountFS(const char* dir, const char* mountPoint);
int MountNoLowerFS(const char* dir, const char* mountPoint);
int UnmountFS(const char* dir);

// A whole file read into memory, with a reader over it.
class FileReader {
public:
    FileReader() = default;
    explicit FileReader(const char* path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool OpenFile(const char* path);
    bool IsValid() const { return mReader != nullptr; }
    BinaryReaderNormal* GetReader() { return mReader.get(); }

private:
    std::vector<char> mBuffer;
    std::unique_ptr<BinaryReaderNormal> mReader;
};

}  // namespace Util

// Collects a file's bytes in memory and writes them in one piece.
class FileWriter {
public:
    explicit FileWriter(const char* path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void WriteData(const char* data, unsigned n);
    // At most 1023 characters per call; a longer text is cut.
    void WriteString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Each character as 4 bytes, host order, no terminator.
    void WriteString(const wchar_t* text);
    BinaryWriter& GetBinaryWriter() { return mWriter; }
    bool Flush();
    void Clear();

private:
    std::string mPath;
    BinaryWriter mWriter;
};

// Path-string helpers. A separator is either slash or backslash.
namespace FileUtil {
std::string ExtractFilename(const char* path);
std::string ExtractPath(const char* path);
std::string RemoveExtension(const char* path);
std::string ExtractExtension(const char* path);
bool HasExtension(const char* path, const char* ext);
int MakeDirectory(const char* path);
// Copies `src` into `dst` (at most size-1 characters and a terminator),
// folding each "/../" against the folder written before it: a/b/../c gives a/c.
void ResolveRelativePath(const char* src, char* dst, int size);
}  // namespace FileUtil

// An XML parse error with where it happened.
class cParseException {
public:
    cParseException(const char* message, const char* detail, const TiXmlElement* element);
    void Print() const;

    std::string mFile;
    std::string mMessage;
    std::string mDetail;
    int mLine = 0;
};

// Writes zip archives on the operating system's file system (not the virtual one).
class ZipSaver {
public:
    explicit ZipSaver(const char* path);
    ~ZipSaver();
    ZipSaver(const ZipSaver&) = delete;
    ZipSaver& operator=(const ZipSaver&) = delete;

    bool NewZipFile(const char* path);
    bool IsOpen() const { return mZip != nullptr; }
    // Stores every byte of the source file; `text` opens it in text mode.
    bool AppendFile(const char* sourcePath, const char* entryName, bool text, bool compress);
    bool AppendFile(const void* data, const char* entryName, unsigned length, bool compress);
    // With dst null, sets *dstLength to the size to allocate and returns 0;
    // otherwise zlib's one-shot compress and its result.
    static int CompressMemory(char* dst, unsigned long* dstLength, const char* src, unsigned long srcLength);

private:
    void Close();
    bool WriteEntry(const char* entryName, const void* data, unsigned length, bool compress);

    void* mZip = nullptr;
};
