#include "movieplayer/kernel/gfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

const int32_t CopyBlockSize = 16384;

// Reads through source and writes through dest in blocks; a source that
// delivers nothing more ends the copy.
int32_t CopyBlocks(GFile* dest, GFile* source, int32_t count)
{
    if (!source || count <= 0) return 0;
    uint8_t block[CopyBlockSize];
    int32_t total = 0;
    while (count > 0) {
        const int32_t read = source->Read(block, std::min(count, CopyBlockSize));
        if (read <= 0) break;
        const int32_t written = dest->Write(block, read);
        if (written > 0) {
            total += written;
            count -= written;
        }
        if (written < read) break;
    }
    return total;
}

// A 64-bit position as the 32-bit result of the narrow calls; positions that
// do not fit are failures rather than wrapped values.
int32_t Narrow(int64_t v)
{
    return (v < INT32_MIN || v > INT32_MAX) ? -1 : int32_t(v);
}

}  // namespace

int GFile_ErrorFromErrno(int error)
{
    switch (error) {
        case ENOENT:
            return GFileConstants::Error_FileNotFound;
        case EPERM:
        case EACCES:
            return GFileConstants::Error_Access;
        case ENOSPC:
            return GFileConstants::Error_DiskFull;
        default:
            return GFileConstants::Error_IOError;
    }
}

// ---- GDelegatedFile

GDelegatedFile::GDelegatedFile(GFile* delegate)
{
    SetDelegate(delegate);
}

GDelegatedFile::~GDelegatedFile()
{
    if (pFile) pFile->Release();
}

void GDelegatedFile::SetDelegate(GFile* delegate)
{
    if (delegate) delegate->AddRef();
    AdoptDelegate(delegate);
}

void GDelegatedFile::AdoptDelegate(GFile* delegate)
{
    GFile* old = pFile;
    pFile = delegate;
    if (old) old->Release();
}

// ---- GBufferedFile

namespace {

uint8_t* AllocFileBuffer()
{
    if (!GMemory::pGlobalHeap) return nullptr;
    GAllocDebugInfo info{2};
    return static_cast<uint8_t*>(GMemory::pGlobalHeap->Alloc(GBufferedFile::BufferSize, 32, &info));
}

}  // namespace

GBufferedFile::GBufferedFile() : pBuffer(AllocFileBuffer()) {}

GBufferedFile::GBufferedFile(GFile* file) : GDelegatedFile(file), pBuffer(AllocFileBuffer())
{
    FilePos = pFile ? pFile->LTell() : 0;
}

GBufferedFile::~GBufferedFile()
{
    if (pFile) FlushBuffer();
    if (pBuffer) GMemoryHeap::Free(pBuffer);
}

bool GBufferedFile::SetBufferMode(BufferModeType mode)
{
    if (!pBuffer) return false;
    if (mode == BufferMode) return true;
    FlushBuffer();
    if (mode == WriteBuffer && (!pFile || !pFile->IsWritable())) return false;
    BufferMode = mode;
    EmptyBuffer();
    return true;
}

void GBufferedFile::FlushBuffer()
{
    if (!pFile) return;
    if (BufferMode == ReadBuffer) {
        if (Pos < DataSize) FilePos = pFile->LSeek(int64_t(Pos) - DataSize, Seek_Cur);
        EmptyBuffer();
    } else if (BufferMode == WriteBuffer) {
        if (Pos > 0) {
            const int32_t written = pFile->Write(pBuffer, Pos);
            if (written > 0) FilePos += written;
        }
        Pos = 0;
    }
}

int64_t GBufferedFile::LTell()
{
    if (BufferMode == ReadBuffer) return FilePos - (DataSize - Pos);
    if (!pFile) return -1;
    const int64_t p = pFile->LTell();
    if (p == -1) return -1;
    return BufferMode == WriteBuffer ? p + Pos : p;
}

int32_t GBufferedFile::Tell()
{
    return Narrow(LTell());
}

int64_t GBufferedFile::LGetLength()
{
    if (!pFile) return -1;
    const int64_t length = pFile->LGetLength();
    if (length == -1) return -1;
    if (BufferMode == WriteBuffer) {
        const int64_t p = pFile->LTell();
        if (p == -1) return -1;
        return std::max(length, p + Pos);
    }
    return length;
}

int32_t GBufferedFile::GetLength()
{
    return Narrow(LGetLength());
}

int32_t GBufferedFile::BytesAvailable()
{
    if (!pFile) return 0;
    const int32_t available = pFile->BytesAvailable();
    if (BufferMode == ReadBuffer) return available + (DataSize - Pos);
    if (BufferMode == WriteBuffer) return std::max(available - Pos, 0);
    return available;
}

int32_t GBufferedFile::Read(uint8_t* buffer, int32_t count)
{
    if (!pFile) return -1;
    if (count <= 0) return 0;
    if (BufferMode != ReadBuffer && !SetBufferMode(ReadBuffer)) {
        const int32_t read = pFile->Read(buffer, count);
        if (read > 0) FilePos += read;
        return read;
    }
    const int32_t unread = DataSize - Pos;
    if (unread >= count) {
        memcpy(buffer, pBuffer + Pos, size_t(count));
        Pos += count;
        return count;
    }
    memcpy(buffer, pBuffer + Pos, size_t(unread));
    Pos = DataSize;
    buffer += unread;
    count -= unread;

    if (count > DirectThreshold) {
        const int32_t read = pFile->Read(buffer, count);
        if (read > 0) {
            FilePos += read;
            EmptyBuffer();
        }
        return read == -1 ? unread : unread + std::max(read, 0);
    }
    const int32_t loaded = std::max(pFile->Read(pBuffer, BufferSize), 0);
    DataSize = loaded;
    Pos = 0;
    FilePos += loaded;
    const int32_t n = std::min(loaded, count);
    memcpy(buffer, pBuffer, size_t(n));
    Pos = n;
    return unread + n;
}

int32_t GBufferedFile::Write(const uint8_t* bytes, int32_t count)
{
    if (!pFile) return -1;
    if (count <= 0) return 0;
    if (BufferMode != WriteBuffer && !SetBufferMode(WriteBuffer)) {
        const int32_t written = pFile->Write(bytes, count);
        if (written > 0) FilePos += written;
        return written;
    }
    // Large transfers go straight through, after what is already waiting.
    if (count > DirectThreshold) {
        FlushBuffer();
        const int32_t written = pFile->Write(bytes, count);
        if (written > 0) FilePos += written;
        return written;
    }
    if (BufferSize - Pos < count) FlushBuffer();
    memcpy(pBuffer + Pos, bytes, size_t(count));
    Pos += count;
    return count;
}

int64_t GBufferedFile::LSeek(int64_t offset, int origin)
{
    if (!pFile) return -1;
    if (BufferMode == ReadBuffer) {
        if (origin == Seek_Cur) {
            const int64_t target = int64_t(Pos) + offset;
            if (target >= 0 && target <= DataSize) {
                Pos = int32_t(target);
                return FilePos - DataSize + Pos;
            }
            offset = FilePos - DataSize + Pos + offset;
            origin = Seek_Set;
            EmptyBuffer();
        } else if (origin == Seek_Set) {
            if (offset >= FilePos - DataSize && offset <= FilePos) {
                Pos = int32_t(offset - (FilePos - DataSize));
                return offset;
            }
            EmptyBuffer();
        } else {
            FlushBuffer();
        }
    } else {
        FlushBuffer();
    }
    FilePos = pFile->LSeek(offset, origin);
    return FilePos;
}

int32_t GBufferedFile::Seek(int32_t offset, int origin)
{
    if (!pFile) return -1;
    return Narrow(LSeek(offset, origin));
}

int32_t GBufferedFile::SkipBytes(int32_t count)
{
    if (!pFile) return -1;
    int32_t skipped = 0;
    if (BufferMode == ReadBuffer) {
        skipped = std::clamp(count, 0, DataSize - Pos);
        Pos += skipped;
        count -= skipped;
    } else if (BufferMode == WriteBuffer) {
        FlushBuffer();
    }
    if (count <= 0) return skipped;
    const int32_t rest = pFile->SkipBytes(count);
    if (rest == -1) return skipped > 0 ? skipped : -1;
    FilePos += rest;
    EmptyBuffer();
    return skipped + rest;
}

bool GBufferedFile::Flush()
{
    if (!pFile) return false;
    FlushBuffer();
    return pFile->Flush();
}

bool GBufferedFile::ChangeSize(int32_t newSize)
{
    if (!pFile) return false;
    FlushBuffer();
    return pFile->ChangeSize(newSize);
}

int32_t GBufferedFile::CopyFromStream(GFile* source, int32_t count)
{
    return CopyBlocks(this, source, count);
}

bool GBufferedFile::Close()
{
    if (!pFile) return false;
    if (BufferMode == ReadBuffer) {
        BufferMode = NoBuffer;
        EmptyBuffer();
    } else if (BufferMode == WriteBuffer) {
        FlushBuffer();
    }
    return pFile->Close();
}

// ---- GFILEFile

GFILEFile::GFILEFile(const char* path, int flags, int /*mode*/) : Path(path), OpenFlags(flags)
{
    Open();
}

GFILEFile::GFILEFile(const GString& path, int flags, int /*mode*/) : Path(path), OpenFlags(flags)
{
    Open();
}

GFILEFile::~GFILEFile()
{
    if (Opened && pFile) fclose(pFile);
}

void GFILEFile::Open()
{
    const char* mode = "rb";
    if (OpenFlags & Open_Truncate)
        mode = (OpenFlags & Open_Read) ? "w+b" : "wb";
    else if (OpenFlags & Open_Create)
        mode = (OpenFlags & Open_Read) ? "a+b" : "ab";
    else if (OpenFlags & Open_Write)
        mode = "r+b";
    pFile = fopen(Path.ToCStr(), mode);
    if (pFile) {
        rewind(pFile);
        Opened = true;
        ErrorCode = 0;
        LastOperation = Op_None;
    } else {
        Opened = false;
        ErrorCode = GFile_ErrorFromErrno(errno);
    }
}

int32_t GFILEFile::Read(uint8_t* buffer, int32_t count)
{
    if (!pFile) return -1;
    if (count <= 0) return 0;
    if (LastOperation == Op_Write) fflush(pFile);
    LastOperation = Op_Read;
    const size_t n = fread(buffer, 1, size_t(count), pFile);
    if (n < size_t(count)) ErrorCode = GFile_ErrorFromErrno(errno);
    return int32_t(n);
}

int32_t GFILEFile::Write(const uint8_t* bytes, int32_t count)
{
    if (!pFile) return -1;
    if (count <= 0) return 0;
    if (LastOperation == Op_Read) fflush(pFile);
    LastOperation = Op_Write;
    const size_t n = fwrite(bytes, 1, size_t(count), pFile);
    if (n < size_t(count)) ErrorCode = GFile_ErrorFromErrno(errno);
    return int32_t(n);
}

int64_t GFILEFile::LTell()
{
    if (!pFile) return -1;
    const off_t p = ftello(pFile);
    if (p < 0) {
        ErrorCode = GFile_ErrorFromErrno(errno);
        return -1;
    }
    return int64_t(p);
}

int32_t GFILEFile::Tell()
{
    return Narrow(LTell());
}

int64_t GFILEFile::LSeek(int64_t offset, int origin)
{
    if (!pFile) return -1;
    int whence = SEEK_SET;
    if (origin == Seek_Cur)
        whence = SEEK_CUR;
    else if (origin == Seek_End)
        whence = SEEK_END;
    else if (LTell() == offset)
        return offset;
    if (fseeko(pFile, off_t(offset), whence) != 0) {
        ErrorCode = GFile_ErrorFromErrno(errno);
        return -1;
    }
    return LTell();
}

int32_t GFILEFile::Seek(int32_t offset, int origin)
{
    return Narrow(LSeek(offset, origin));
}

int32_t GFILEFile::SkipBytes(int32_t count)
{
    const int64_t from = LTell();
    if (from == -1) return -1;
    const int64_t to = LSeek(count, Seek_Cur);
    if (to == -1) return -1;
    return Narrow(to - from);
}

int64_t GFILEFile::LGetLength()
{
    const int64_t at = LTell();
    if (at < 0) return -1;
    if (!pFile || fseeko(pFile, 0, SEEK_END) != 0) {
        ErrorCode = GFile_ErrorFromErrno(errno);
        return -1;
    }
    const int64_t length = LTell();
    if (fseeko(pFile, off_t(at), SEEK_SET) != 0) ErrorCode = GFile_ErrorFromErrno(errno);
    return length;
}

int32_t GFILEFile::GetLength()
{
    return Narrow(LGetLength());
}

int32_t GFILEFile::BytesAvailable()
{
    const int64_t length = LGetLength();
    const int64_t at = LTell();
    if (length == -1 || at == -1) {
        ErrorCode = GFile_ErrorFromErrno(errno);
        return 0;
    }
    ErrorCode = 0;
    return int32_t(std::clamp<int64_t>(length - at, 0, INT32_MAX));
}

bool GFILEFile::Flush()
{
    return pFile && fflush(pFile) == 0;
}

bool GFILEFile::ChangeSize(int32_t)
{
    ErrorCode = Error_IOError;
    return false;
}

int32_t GFILEFile::CopyFromStream(GFile* source, int32_t count)
{
    return CopyBlocks(this, source, count);
}

bool GFILEFile::Close()
{
    if (!pFile) return false;
    if (fclose(pFile) != 0) {
        // The stream is gone either way; it must not be closed twice.
        ErrorCode = GFile_ErrorFromErrno(errno);
        pFile = nullptr;
        Opened = false;
        return false;
    }
    Opened = false;
    pFile = nullptr;
    ErrorCode = 0;
    return true;
}

GFILEFile* GFileFILEOpen(const GString& path, int flags, int mode)
{
    return new GFILEFile(path, flags, mode);
}

// ---- GSysFile

GSysFile::GSysFile()
{
    SetUnopened();
}

GSysFile::GSysFile(const GString& path, int flags, int mode)
{
    Open(path, flags, mode);
}

void GSysFile::SetUnopened()
{
    AdoptDelegate(new GUnopenedFile);
}

bool GSysFile::Open(const GString& path, int flags, int mode)
{
    GFILEFile* file = GFileFILEOpen(path, flags, mode);
    AdoptDelegate(file);
    if (!file || !file->IsValid()) {
        SetUnopened();
        return false;
    }
    if (flags & Open_Buffered) {
        GBufferedFile* buffered = new GBufferedFile(file);
        if (buffered) AdoptDelegate(buffered);
    }
    return true;
}

bool GSysFile::Close()
{
    if (!IsValid()) return false;
    const bool closed = pFile->Close();
    SetUnopened();
    return closed;
}

bool GSysFile::GetFileStat(GFileStat* fileStat, const GString& path)
{
    struct stat st;
    if (!fileStat || stat(path.ToCStr(), &st) != 0) return false;
    fileStat->ModifyTime = int64_t(st.st_mtime);
    fileStat->AccessTime = int64_t(st.st_atime);
    fileStat->FileSize = int64_t(st.st_size);
    return true;
}

const char* G_GetShortFilename(const char* path)
{
    if (!path) return nullptr;
    const size_t length = strlen(path);
    for (size_t i = length; i > 1; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\') return path + i;
    }
    return path;
}
