#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"

class GMvResourceLibBase;
class GMvResourceReport;
class GMvExporterInfoImpl;

// Names a shared resource in the resource library. The interface is stateless
// (one static object per kind of key); it manages the life of the key data.
class GMvResourceKey {
public:
    enum KeyType {
        Key_None = 0,  // also system fonts
        Key_SystemFont = 0,
        Key_MovieDefImpl = 1,
        Key_File = 2,
        Key_GradientImage = 3,
    };

    class KeyInterface {
    public:
        virtual ~KeyInterface() {}
        virtual void AddRef(void* data) = 0;
        virtual void Release(void* data) = 0;
        virtual KeyType GetKeyType(void* data) const = 0;
        virtual uint32_t GetHashCode(void* data) const = 0;
        virtual bool KeyEquals(void* data, const GMvResourceKey& other) const = 0;
        virtual const char* GetFileURL(void*) const { return nullptr; }
    };

    GMvResourceKey() = default;
    // Takes a new reference to data.
    GMvResourceKey(KeyInterface* keyInterface, void* data);
    GMvResourceKey(const GMvResourceKey& other);
    ~GMvResourceKey();
    GMvResourceKey& operator=(const GMvResourceKey& other);

    // Takes over a reference the caller already holds (fresh key data).
    static GMvResourceKey Adopt(KeyInterface* keyInterface, void* data);

    KeyInterface* GetKeyInterface() const { return pKeyInterface; }
    void* GetKeyData() const { return hKeyData; }
    KeyType GetKeyType() const { return pKeyInterface ? pKeyInterface->GetKeyType(hKeyData) : Key_None; }
    // A key without an interface hashes to 0 and equals nothing, itself included.
    uint32_t GetHashCode() const { return pKeyInterface ? pKeyInterface->GetHashCode(hKeyData) : 0; }
    bool operator==(const GMvResourceKey& other) const
    {
        return pKeyInterface && pKeyInterface->KeyEquals(hKeyData, other);
    }
    const char* GetFileURL() const { return pKeyInterface ? pKeyInterface->GetFileURL(hKeyData) : nullptr; }

private:
    KeyInterface* pKeyInterface = nullptr;
    void* hKeyData = nullptr;
};

// Everything a movie is built from. Counted atomically; a resource published in
// a library leaves it on its last release.
class GMvResource : public GNewOverrideBase<2> {
public:
    enum ResourceType : unsigned {
        RT_None = 0,
        RT_Image = 1,
        RT_Font = 2,
        RT_MovieDef = 3,
        RT_SoundSample = 4,
        RT_MovieDataDef = 0x80,
        RT_ButtonDef = 0x81,
        RT_TextDef = 0x82,
        RT_EditTextDef = 0x83,
        RT_SpriteDef = 0x84,
        RT_ShapeDef = 0x85,
    };
    static constexpr unsigned MakeTypeCode(ResourceType type, unsigned use = 0) { return (unsigned(type) << 8) | use; }

    GMvResource() = default;
    GMvResource(const GMvResource&) = delete;
    GMvResource& operator=(const GMvResource&) = delete;
    virtual ~GMvResource() {}

    virtual GMvResourceKey GetKey() { return GMvResourceKey(); }
    virtual unsigned GetResourceTypeCode() const { return 0; }
    virtual GMvResourceReport* GetResourceReport() { return nullptr; }

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Adds a reference only to a resource that is not already dying.
    bool AddRef_NotZero();
    int GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }

    GMvResourceLibBase* GetOwnerResourceLib() const { return pLib.load(std::memory_order_acquire); }
    // Set by the library that publishes the resource, cleared by one that dies first.
    void SetOwnerResourceLib(GMvResourceLibBase* lib) { pLib.store(lib, std::memory_order_release); }

private:
    std::atomic<int32_t> RefCount{1};
    std::atomic<GMvResourceLibBase*> pLib{nullptr};
};

// A resource id inside one movie: index in bits 0-15, id type in bits 16-27.
class GMvResourceId {
public:
    enum : uint32_t {
        IdIndex_Mask = 0xFFFF,
        IdType_Mask = 0x0FFF0000,
        IdType_None = 0x40000,           // the id of nothing
        IdType_GradientImage = 0x50000,  // gradient images, numbered per movie
        IdType_FontImage = 0x60000,      // font texture images
        IdType_DynFontImage = 0x90000,   // images that sub-images and bind-time textures use
        InvalidId = IdType_None,
    };

    GMvResourceId() = default;
    explicit GMvResourceId(uint32_t id) : Id(id) {}

    uint32_t GetIdValue() const { return Id; }
    uint32_t GetIdIndex() const { return Id & IdIndex_Mask; }
    uint32_t GetIdType() const { return Id & IdType_Mask; }
    bool operator==(const GMvResourceId& other) const { return Id == other.Id; }

    // Writes a letter and the index in upper-case hexadecimal, zero-terminated;
    // answers the number of digits. A buffer smaller than six bytes gets an
    // empty text (when it has room for one) and the answer 0.
    unsigned GenerateIdString(char* buffer, size_t size, char prefix = 0) const;

private:
    uint32_t Id = InvalidId;
};

// The file a resource is read from. Counted without locks: it belongs to one load.
class GMvResourceFileInfo : public GRefCountBaseNTS<GMvResourceFileInfo, 2> {
public:
    GMvResourceFileInfo() = default;
    GMvResourceFileInfo(const GMvResourceFileInfo& other)
        : GRefCountBaseNTS<GMvResourceFileInfo, 2>(),
          FileFormat(other.FileFormat),
          Exporter(other.Exporter),
          Path(other.Path)
    {
    }
    ~GMvResourceFileInfo() override {}

    uint32_t GetHashCode() const;

    uint32_t FileFormat = 1;  // 1 until known
    GMvExporterInfoImpl* Exporter = nullptr;
    GString Path;
};

// A library that resources call back into. Thread-safe count.
class GMvResourceLibBase : public GRefCountBase<GMvResourceLibBase, 2> {
public:
    ~GMvResourceLibBase() override {}
    virtual void RemoveResourceOnRelease(GMvResource* resource) = 0;
    virtual void PinResource(GMvResource* resource) = 0;
    virtual void UnpinResource(GMvResource* resource) = 0;
};
