#include "movieplayer/audio/sound_resource.h"

#include <cstring>
#include <string>

#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"

GMvSoundFileKeyInterface GMvSoundFileKeyInterface::Instance;
GMvSoundResourceCreator GMvSoundResourceCreator::Instance;
GMvSoundFileResourceCreator GMvSoundFileResourceCreator::Instance;

namespace {

GMvSoundFileInfoKeyData* KeyData(void* data)
{
    return static_cast<GMvSoundFileInfoKeyData*>(data);
}

}  // namespace

// ---- sound file keys ----------------------------------------------------------

void GMvSoundFileKeyInterface::AddRef(void* data)
{
    KeyData(data)->AddRef();
}

void GMvSoundFileKeyInterface::Release(void* data)
{
    KeyData(data)->Release();
}

GMvResourceKey::KeyType GMvSoundFileKeyInterface::GetKeyType(void*) const
{
    return GMvResourceKey::Key_File;
}

uint32_t GMvSoundFileKeyInterface::GetHashCode(void* data) const
{
    const GMvSoundFileInfoKeyData* d = KeyData(data);
    // The file info's hash mixes in the format code, which takes no part in
    // equality: undone here, or one file named with two formats would be two
    // resources. Every bit of a 64-bit address counts.
    const uint32_t name = d->pFileInfo->GetHashCode() ^ d->pFileInfo->FileFormat;
    const uint64_t p = uint64_t(reinterpret_cast<uintptr_t>(d->pFileOpener.GetPtr()));
    const uint64_t h = p ^ (p >> 7);
    return name ^ uint32_t(h ^ (h >> 32));
}

bool GMvSoundFileKeyInterface::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this) return false;
    const GMvSoundFileInfoKeyData* a = KeyData(data);
    const GMvSoundFileInfoKeyData* b = KeyData(other.GetKeyData());
    if (a->pFileOpener.GetPtr() != b->pFileOpener.GetPtr()) return false;
    return std::strcmp(a->pFileInfo->Path.ToCStr(), b->pFileInfo->Path.ToCStr()) == 0;
}

const char* GMvSoundFileKeyInterface::GetFileURL(void* data) const
{
    return KeyData(data)->pFileInfo->Path.ToCStr();
}

GMvResourceKey GMvSoundResource::CreateSoundFileKey(GMvSoundFileInfo* fileInfo, GMvFileOpenerBase* fileOpener)
{
    if (!fileInfo) return GMvResourceKey();
    auto* data = new GMvSoundFileInfoKeyData(fileInfo, fileOpener);
    if (!data) return GMvResourceKey();
    return GMvResourceKey::Adopt(&GMvSoundFileKeyInterface::Instance, data);
}

// ---- embedded sounds ------------------------------------------------------------

void GMvSoundResourceCreator::AddRef(void* data)
{
    static_cast<GSoundData*>(data)->AddRef();
}

void GMvSoundResourceCreator::Release(void* data)
{
    static_cast<GSoundData*>(data)->Release();
}

GMvResourceData GMvSoundResourceCreator::CreateSoundResourceData(GSoundData* soundData)
{
    return GMvResourceData(&Instance, soundData);
}

bool GMvSoundResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates*, GMemoryHeap*)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    if (bindData->pResource) return true;
    auto info = GPtr<GSoundInfo>::Adopt(new (std::nothrow) GSoundInfo(static_cast<GSoundData*>(data)));
    if (!info) return false;
    bindData->pResource = GPtr<GMvResource>::Adopt(new GMvSoundResource(info.GetPtr()));
    return bool(bindData->pResource);
}

// ---- sound files -----------------------------------------------------------------

void GMvSoundFileResourceCreator::AddRef(void* data)
{
    static_cast<GMvSoundFileInfo*>(data)->AddRef();
}

void GMvSoundFileResourceCreator::Release(void* data)
{
    static_cast<GMvSoundFileInfo*>(data)->Release();
}

GMvResourceData GMvSoundFileResourceCreator::CreateSoundFileResourceData(GMvSoundFileInfo* fileInfo)
{
    return GMvResourceData(&Instance, fileInfo);
}

bool GMvSoundFileResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates* states, GMemoryHeap*)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    auto* given = static_cast<GMvSoundFileInfo*>(data);
    GMvLog* log = states->GetLog();
    GMvResourceWeakLib* lib = states->GetWeakLib();
    if (!lib) return false;

    GPtr<GMvSoundFileInfo> copy = GPtr<GMvSoundFileInfo>::Adopt(new GMvSoundFileInfo(*given));
    if (!copy) return false;
    GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Sound, given->Path, GString(states->RelativePath.c_str()));
    GString url;
    // A name that would leave the movie's folder fails this sound only; the
    // refusal has been logged.
    if (!states->BuildURL(&url, location)) return false;
    copy->Path = url;

    GMvMovieDefBindStates* bind = states->GetBindStates();
    GMvFileOpenerBase* opener = bind ? bind->GetFileOpener() : nullptr;
    GMvResourceKey key = GMvSoundResource::CreateSoundFileKey(copy.GetPtr(), opener);

    GMvResourceLib::BindHandle handle;
    lib->BindResourceKey(&handle, key);
    GPtr<GMvResource> resource;
    std::string message;
    if (handle.GetState() == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        // Only whether the file opens matters: the renderer reads it when it plays.
        GPtr<GFile> file;
        if (opener) file = GPtr<GFile>::Adopt(opener->OpenFile(url.ToCStr(), 0x21, 0666));
        if (file && file->IsValid()) {
            auto soundFile = GPtr<GSoundFile>::Adopt(
                new (std::nothrow) GSoundFile(url.ToCStr(), copy->SampleRate, copy->SampleCount, false));
            if (soundFile) {
                soundFile->SetSeekSample(copy->SeekSample);
                auto info = GPtr<GSoundInfo>::Adopt(new (std::nothrow) GSoundInfo(soundFile.GetPtr()));
                if (info) resource = GPtr<GMvResource>::Adopt(new GMvSoundResource(info.GetPtr(), key));
            }
        }
        file = nullptr;
        if (resource) {
            handle.GetResourceSlot()->Resolve(resource.GetPtr());
        } else {
            message = std::string("Failed to load sound '") + url.ToCStr() + "'";
            handle.GetResourceSlot()->CancelResolve(message.c_str());
        }
    } else {
        resource = GPtr<GMvResource>::Adopt(handle.WaitForResolve());
        if (!resource && handle.GetState() > GMvResourceLib::BindHandle::RS_Available) message = handle.GetError();
    }
    if (resource) {
        bindData->pResource = resource;
        return true;
    }
    if (log) log->LogError("Error: %s\n", message.c_str());
    return false;
}
