#pragma once

#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/resource.h"

class GMvFileOpenerBase;
class GMvImageCreator;
class GMvPreprocessParams;
class GMvMovieDataDef;
class GMvMovieDefBindStates;

// Folds a 64-bit address into the 32 bits that key hashes use.
uint32_t GMvFoldAddress(const void* p);

// Names one movie file as loaded with one set of loading states.
class GMvMovieDataDefFileKeyData : public GRefCountBase<GMvMovieDataDefFileKeyData, 2> {
public:
    GMvMovieDataDefFileKeyData(const char* url, int64_t modifyTime, GMvFileOpenerBase* opener,
                               GMvImageCreator* imageCreator, GMvPreprocessParams* preprocessParams);
    ~GMvMovieDataDefFileKeyData() override;
    GMvMovieDataDefFileKeyData(const GMvMovieDataDefFileKeyData&) = delete;
    GMvMovieDataDefFileKeyData& operator=(const GMvMovieDataDefFileKeyData&) = delete;

    uint32_t GetHashCode() const;
    bool operator==(const GMvMovieDataDefFileKeyData& other) const;

    GString FileURL;
    GMvFileOpenerBase* pFileOpener;
    int64_t FileModifyTime;
    GMvImageCreator* pImageCreator;
    GMvPreprocessParams* pPreprocessParams;
};

class GMvMovieDataDefFileKeyInterface : public GMvResourceKey::KeyInterface {
public:
    static GMvMovieDataDefFileKeyInterface Instance;

    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_File; }
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;
    const char* GetFileURL(void* data) const override;
};

// Names one binding: a data definition bound with one set of bind states.
class GMvMovieDefImplKey : public GRefCountBase<GMvMovieDefImplKey, 2> {
public:
    GMvMovieDefImplKey(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates);
    ~GMvMovieDefImplKey() override;
    GMvMovieDefImplKey(const GMvMovieDefImplKey&) = delete;
    GMvMovieDefImplKey& operator=(const GMvMovieDefImplKey&) = delete;

    // A new key holding the only reference to fresh key data.
    static GMvResourceKey Create(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates);

    uint32_t GetHashCode() const;
    bool operator==(const GMvMovieDefImplKey& other) const;

    GMvMovieDataDef* pDataDef;
    GMvMovieDefBindStates* pBindStates;
};

class GMvMovieDefImplKeyInterface : public GMvResourceKey::KeyInterface {
public:
    static GMvMovieDefImplKeyInterface Instance;

    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_MovieDefImpl; }
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;
};
