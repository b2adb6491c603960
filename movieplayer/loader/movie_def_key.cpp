#include "movieplayer/loader/movie_def_key.h"

#include <cstring>

#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/translator.h"

uint32_t GMvFoldAddress(const void* p)
{
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    return uint32_t(a ^ (a >> 32));
}

// GMvMovieDataDefFileKeyData

GMvMovieDataDefFileKeyData::GMvMovieDataDefFileKeyData(const char* url, int64_t modifyTime,
                                                       GMvFileOpenerBase* opener, GMvImageCreator* imageCreator,
                                                       GMvPreprocessParams* preprocessParams)
    : FileURL(url ? url : ""),
      pFileOpener(opener),
      FileModifyTime(modifyTime),
      pImageCreator(imageCreator),
      pPreprocessParams(preprocessParams)
{
    if (pFileOpener) pFileOpener->AddRef();
    if (pImageCreator) pImageCreator->AddRef();
    if (pPreprocessParams) pPreprocessParams->AddRef();
}

GMvMovieDataDefFileKeyData::~GMvMovieDataDefFileKeyData()
{
    if (pFileOpener) pFileOpener->Release();
    if (pImageCreator) pImageCreator->Release();
    if (pPreprocessParams) pPreprocessParams->Release();
}

uint32_t GMvMovieDataDefFileKeyData::GetHashCode() const
{
    const uint32_t o = GMvFoldAddress(pFileOpener);
    const uint32_t c = GMvFoldAddress(pImageCreator);
    const uint32_t p = GMvFoldAddress(pPreprocessParams);
    const uint32_t t = uint32_t(uint64_t(FileModifyTime));
    return GString::BernsteinHashFunction(FileURL.ToCStr(), FileURL.GetSize()) ^
           (o ^ t ^ c ^ p ^ (o >> 7) ^ (c >> 7) ^ (p >> 7));
}

bool GMvMovieDataDefFileKeyData::operator==(const GMvMovieDataDefFileKeyData& other) const
{
    return pFileOpener == other.pFileOpener && pImageCreator == other.pImageCreator &&
           pPreprocessParams == other.pPreprocessParams && FileModifyTime == other.FileModifyTime &&
           FileURL.GetSize() == other.FileURL.GetSize() &&
           std::memcmp(FileURL.ToCStr(), other.FileURL.ToCStr(), FileURL.GetSize()) == 0;
}

// GMvMovieDataDefFileKeyInterface

GMvMovieDataDefFileKeyInterface GMvMovieDataDefFileKeyInterface::Instance;

void GMvMovieDataDefFileKeyInterface::AddRef(void* data)
{
    static_cast<GMvMovieDataDefFileKeyData*>(data)->AddRef();
}

void GMvMovieDataDefFileKeyInterface::Release(void* data)
{
    static_cast<GMvMovieDataDefFileKeyData*>(data)->Release();
}

uint32_t GMvMovieDataDefFileKeyInterface::GetHashCode(void* data) const
{
    return static_cast<const GMvMovieDataDefFileKeyData*>(data)->GetHashCode();
}

bool GMvMovieDataDefFileKeyInterface::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this) return false;
    return *static_cast<const GMvMovieDataDefFileKeyData*>(data) ==
           *static_cast<const GMvMovieDataDefFileKeyData*>(other.GetKeyData());
}

const char* GMvMovieDataDefFileKeyInterface::GetFileURL(void* data) const
{
    return static_cast<const GMvMovieDataDefFileKeyData*>(data)->FileURL.ToCStr();
}

GMvResourceKey GMvMovieDataDef::CreateMovieFileKey(const char* url, int64_t modifyTime, GMvFileOpenerBase* opener,
                                                   GMvImageCreator* imageCreator,
                                                   GMvPreprocessParams* preprocessParams)
{
    auto* data = new GMvMovieDataDefFileKeyData(url, modifyTime, opener, imageCreator, preprocessParams);
    if (!data) return GMvResourceKey();
    return GMvResourceKey::Adopt(&GMvMovieDataDefFileKeyInterface::Instance, data);
}

// GMvMovieDefImplKey

GMvMovieDefImplKey::GMvMovieDefImplKey(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates)
    : pDataDef(dataDef), pBindStates(bindStates)
{
    if (pDataDef) pDataDef->AddRef();
    if (pBindStates) pBindStates->AddRef();
}

GMvMovieDefImplKey::~GMvMovieDefImplKey()
{
    if (pDataDef) pDataDef->Release();
    if (pBindStates) pBindStates->Release();
}

GMvResourceKey GMvMovieDefImplKey::Create(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates)
{
    auto* data = new GMvMovieDefImplKey(dataDef, bindStates);
    if (!data) return GMvResourceKey();
    return GMvResourceKey::Adopt(&GMvMovieDefImplKeyInterface::Instance, data);
}

uint32_t GMvMovieDefImplKey::GetHashCode() const
{
    const uint32_t d = GMvFoldAddress(pDataDef);
    return d ^ (d >> 7) ^ (pBindStates ? pBindStates->GetHashCode() : 0u);
}

bool GMvMovieDefImplKey::operator==(const GMvMovieDefImplKey& other) const
{
    if (pDataDef != other.pDataDef) return false;
    if (pBindStates == other.pBindStates) return true;
    return pBindStates && other.pBindStates && *pBindStates == *other.pBindStates;
}

// GMvMovieDefImplKeyInterface

GMvMovieDefImplKeyInterface GMvMovieDefImplKeyInterface::Instance;

void GMvMovieDefImplKeyInterface::AddRef(void* data) { static_cast<GMvMovieDefImplKey*>(data)->AddRef(); }

void GMvMovieDefImplKeyInterface::Release(void* data) { static_cast<GMvMovieDefImplKey*>(data)->Release(); }

uint32_t GMvMovieDefImplKeyInterface::GetHashCode(void* data) const
{
    return static_cast<const GMvMovieDefImplKey*>(data)->GetHashCode();
}

bool GMvMovieDefImplKeyInterface::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this) return false;
    return *static_cast<const GMvMovieDefImplKey*>(data) == *static_cast<const GMvMovieDefImplKey*>(other.GetKeyData());
}
