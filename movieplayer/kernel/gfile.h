#pragma once

#include <cstdint>
#include <cstdio>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"

class GFileConstants {
public:
    enum OpenFlags {
        Open_Read = 1,
        Open_Write = 2,
        Open_ReadWrite = 3,
        Open_Truncate = 4,
        Open_Create = 8,
        Open_Buffered = 0x20,
    };
    enum SeekOrigin { Seek_Set = 0, Seek_Cur = 1, Seek_End = 2 };
    enum Errors {
        Error_FileNotFound = 0x1001,
        Error_Access = 0x1002,
        Error_IOError = 0x1003,
        Error_DiskFull = 0x1004,
    };
};

// The C library's error number as a file error code.
int GFile_ErrorFromErrno(int error);

// A reference-counted, seekable byte stream with a sticky error code.
class GFile : public GRefCountBase<GFile, 2>, public GFileConstants {
public:
    ~GFile() override = default;

    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual int32_t Tell() = 0;
    virtual int64_t LTell() = 0;
    virtual int32_t GetLength() = 0;
    virtual int64_t LGetLength() = 0;
    virtual int32_t GetErrorCode() = 0;
    virtual int32_t Write(const uint8_t* bytes, int32_t count) = 0;
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    virtual int32_t SkipBytes(int32_t count) = 0;
    virtual int32_t BytesAvailable() = 0;
    virtual bool Flush() = 0;
    virtual int32_t Seek(int32_t offset, int origin = Seek_Set) = 0;
    virtual int64_t LSeek(int64_t offset, int origin = Seek_Set) = 0;
    virtual bool ChangeSize(int32_t newSize) = 0;
    virtual int32_t CopyFromStream(GFile* source, int32_t count) = 0;
    virtual bool Close() = 0;
};

struct GFileStat {
    int64_t ModifyTime = 0;
    int64_t AccessTime = 0;
    int64_t FileSize = 0;
};

// Forwards every operation to another file.
class GDelegatedFile : public GFile {
public:
    explicit GDelegatedFile(GFile* delegate = nullptr);
    ~GDelegatedFile() override;

    void SetDelegate(GFile* delegate);
    GFile* GetDelegate() const { return pFile; }

    const char* GetFilePath() override { return pFile ? pFile->GetFilePath() : nullptr; }
    bool IsValid() override { return pFile && pFile->IsValid(); }
    bool IsWritable() override { return pFile && pFile->IsWritable(); }
    int32_t Tell() override { return pFile ? pFile->Tell() : -1; }
    int64_t LTell() override { return pFile ? pFile->LTell() : -1; }
    int32_t GetLength() override { return pFile ? pFile->GetLength() : -1; }
    int64_t LGetLength() override { return pFile ? pFile->LGetLength() : -1; }
    int32_t GetErrorCode() override { return pFile ? pFile->GetErrorCode() : int32_t(Error_FileNotFound); }
    int32_t Write(const uint8_t* bytes, int32_t count) override { return pFile ? pFile->Write(bytes, count) : -1; }
    int32_t Read(uint8_t* buffer, int32_t count) override { return pFile ? pFile->Read(buffer, count) : -1; }
    int32_t SkipBytes(int32_t count) override { return pFile ? pFile->SkipBytes(count) : -1; }
    int32_t BytesAvailable() override { return pFile ? pFile->BytesAvailable() : 0; }
    bool Flush() override { return pFile && pFile->Flush(); }
    int32_t Seek(int32_t offset, int origin = Seek_Set) override { return pFile ? pFile->Seek(offset, origin) : -1; }
    int64_t LSeek(int64_t offset, int origin = Seek_Set) override { return pFile ? pFile->LSeek(offset, origin) : -1; }
    bool ChangeSize(int32_t newSize) override { return pFile && pFile->ChangeSize(newSize); }
    int32_t CopyFromStream(GFile* source, int32_t count) override
    {
        return pFile ? pFile->CopyFromStream(source, count) : -1;
    }
    bool Close() override { return pFile && pFile->Close(); }

protected:
    // Takes over a reference the caller holds (a fresh file's first one).
    void AdoptDelegate(GFile* delegate);

    GFile* pFile = nullptr;
};

// An 8184-byte read or write buffer in front of another file. Transfers above
// 4096 bytes bypass the buffer so that they are not copied twice.
class GBufferedFile : public GDelegatedFile {
public:
    enum BufferModeType { NoBuffer = 0, ReadBuffer = 1, WriteBuffer = 2 };
    static constexpr int32_t BufferSize = 8184;
    static constexpr int32_t DirectThreshold = 4096;

    GBufferedFile();
    explicit GBufferedFile(GFile* file);
    ~GBufferedFile() override;

    int32_t Tell() override;
    int64_t LTell() override;
    int32_t GetLength() override;
    int64_t LGetLength() override;
    int32_t Write(const uint8_t* bytes, int32_t count) override;
    int32_t Read(uint8_t* buffer, int32_t count) override;
    int32_t SkipBytes(int32_t count) override;
    int32_t BytesAvailable() override;
    bool Flush() override;
    int32_t Seek(int32_t offset, int origin = Seek_Set) override;
    int64_t LSeek(int64_t offset, int origin = Seek_Set) override;
    bool ChangeSize(int32_t newSize) override;
    int32_t CopyFromStream(GFile* source, int32_t count) override;
    bool Close() override;

    BufferModeType GetBufferMode() const { return BufferMode; }

private:
    bool SetBufferMode(BufferModeType mode);
    void FlushBuffer();
    void EmptyBuffer() { Pos = DataSize = 0; }

    uint8_t* pBuffer = nullptr;
    BufferModeType BufferMode = NoBuffer;
    int32_t Pos = 0;       // read: next byte to hand out; write: bytes waiting
    int32_t DataSize = 0;  // read: bytes loaded
    int64_t FilePos = 0;   // the delegate's position after (read) or before (write) the buffered bytes
};

// A C-library stream.
class GFILEFile : public GFile {
public:
    GFILEFile(const char* path, int flags, int mode = 0666);
    GFILEFile(const GString& path, int flags, int mode = 0666);
    ~GFILEFile() override;

    const char* GetFilePath() override { return Path.ToCStr(); }
    bool IsValid() override { return Opened; }
    bool IsWritable() override { return Opened && (OpenFlags & Open_Write); }
    int32_t Tell() override;
    int64_t LTell() override;
    int32_t GetLength() override;
    int64_t LGetLength() override;
    int32_t GetErrorCode() override { return ErrorCode; }
    int32_t Write(const uint8_t* bytes, int32_t count) override;
    int32_t Read(uint8_t* buffer, int32_t count) override;
    int32_t SkipBytes(int32_t count) override;
    int32_t BytesAvailable() override;
    bool Flush() override;
    int32_t Seek(int32_t offset, int origin = Seek_Set) override;
    int64_t LSeek(int64_t offset, int origin = Seek_Set) override;
    bool ChangeSize(int32_t newSize) override;
    int32_t CopyFromStream(GFile* source, int32_t count) override;
    bool Close() override;

private:
    enum LastOp { Op_None = 0, Op_Read = 1, Op_Write = 2 };
    void Open();

    GString Path;
    bool Opened = false;
    FILE* pFile = nullptr;
    int OpenFlags = 0;
    int32_t ErrorCode = 0;
    LastOp LastOperation = Op_None;
};

// A new stdio file from the global heap; null when it cannot be allocated.
GFILEFile* GFileFILEOpen(const GString& path, int flags, int mode = 0666);

// The always-failing stand-in for a file that is not open.
class GUnopenedFile : public GFile {
public:
    const char* GetFilePath() override { return nullptr; }
    bool IsValid() override { return false; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return 0; }
    int64_t LTell() override { return 0; }
    int32_t GetLength() override { return 0; }
    int64_t LGetLength() override { return 0; }
    int32_t GetErrorCode() override { return Error_FileNotFound; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t*, int32_t) override { return -1; }
    int32_t SkipBytes(int32_t) override { return 0; }
    int32_t BytesAvailable() override { return 0; }
    bool Flush() override { return false; }
    int32_t Seek(int32_t, int = Seek_Set) override { return -1; }
    int64_t LSeek(int64_t, int = Seek_Set) override { return -1; }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return -1; }
    bool Close() override { return false; }
    virtual bool CloseCancel() { return false; }
};

// A file opened by path, optionally buffered.
class GSysFile : public GDelegatedFile {
public:
    GSysFile();
    GSysFile(const GString& path, int flags = Open_Read | Open_Buffered, int mode = 0666);

    bool Open(const GString& path, int flags = Open_Read | Open_Buffered, int mode = 0666);

    bool IsValid() override { return pFile && pFile->IsValid(); }
    int32_t GetErrorCode() override { return pFile ? pFile->GetErrorCode() : int32_t(Error_FileNotFound); }
    bool Close() override;

    static bool GetFileStat(GFileStat* stat, const GString& path);

private:
    void SetUnopened();
};

// The part of a path after its last separator; a path whose only separator is
// its first character is returned whole.
const char* G_GetShortFilename(const char* path);
