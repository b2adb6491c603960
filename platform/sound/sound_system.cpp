#include "platform/sound/sound_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "platform/sound/sound_decode.h"
#include "platform/sound/sound_stream.h"

namespace snd {

namespace {

const char* const kResultTexts[RESULT_COUNT] = {
    "No errors.",
    "An invalid parameter was passed.",
    "The channel handle is stale or invalid.",
    "The sound system is not initialized.",
    "The call is only allowed before the sound system is initialized.",
    "The audio output could not be opened.",
    "Not enough memory.",
    "The file was not found.",
    "The file is unreadable or too large.",
    "The end of the file was reached.",
    "The file could not be seeked.",
    "The sample data is corrupt or of an unsupported format.",
    "The event project is corrupt or of an unsupported format.",
    "No event, category, parameter, cue or preset of that name.",
    "No free event instance.",
    "The event's data is not loaded and loading now was refused.",
    "No free channel.",
};

// The hooks are process-wide, like the memory they hand out.
AllocCallback gAlloc = nullptr;
ReallocCallback gRealloc = nullptr;
FreeCallback gFree = nullptr;
int gSystems = 0;
std::mutex gGlobalLock;
OutputFactory gOutputFactory;

constexpr uint64_t kOne = uint64_t(1) << 32;

}  // namespace

const char* ResultText(int result)
{
    if (result < 0 || result >= RESULT_COUNT) return nullptr;
    return kResultTexts[result];
}

Result MemoryInitialize(void* pool, int poolLength, AllocCallback alloc, ReallocCallback realloc, FreeCallback free,
                        unsigned)
{
    if (pool || poolLength != 0) return ERR_INVALID_PARAM;
    if ((alloc == nullptr) != (free == nullptr) || (realloc && !alloc)) return ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(gGlobalLock);
    if (gSystems > 0) return ERR_INITIALIZED;  // memory already handed out must go back to the same hooks
    gAlloc = alloc;
    gRealloc = realloc;
    gFree = free;
    return OK;
}

void* MemAlloc(unsigned size, const char* source)
{
    return gAlloc ? gAlloc(size, MEMORY_SAMPLE_DATA, source) : std::malloc(size);
}

void* MemRealloc(void* block, unsigned size, const char* source)
{
    if (!gAlloc) return std::realloc(block, size);
    if (gRealloc) return gRealloc(block, size, MEMORY_SAMPLE_DATA, source);
    return nullptr;
}

void MemFree(void* block, const char* source)
{
    if (!block) return;
    if (gFree)
        gFree(block, MEMORY_SAMPLE_DATA, source);
    else
        std::free(block);
}

void SetOutputFactory(OutputFactory factory)
{
    std::lock_guard<std::mutex> guard(gGlobalLock);
    gOutputFactory = std::move(factory);
}

// ---- voices ---------------------------------------------------------------

struct System::VoiceStream {
    static constexpr int kFrames = 4096;
    std::unique_ptr<OggStream> ogg;
    std::vector<float> buffer;  // frame 0 carries the last frame of the previous block
    unsigned frames = 0;        // frames held, carry included
    bool ended = false;
};

struct System::Voice {
    uint32_t generation = 1;
    bool active = false;
    Sound* sound = nullptr;
    uint64_t pos = 0;   // 32.32 fixed-point frame position
    uint64_t step = 0;  // source frames per output frame, 32.32
    float volume = 1.0f;
    float pan = 0.0f;
    bool paused = false;
    bool looping = false;
    uint64_t loopStart = 0, loopEnd = 0;  // frames, end exclusive
    uint64_t stopClock = UINT64_MAX;
    Channel::SyncCallback onSync;
    ChannelGroup* group = nullptr;
    float gainL = 0.0f, gainR = 0.0f;
    bool fresh = true;  // no ramp into the first block
    std::unique_ptr<VoiceStream> stream;
};

struct System::Reverb {
    std::vector<float> line;
    size_t pos = 0;
};

System::System() = default;
System::~System() = default;

Result System::Create(System** system)
{
    if (!system) return ERR_INVALID_PARAM;
    *system = nullptr;
    auto* s = new (std::nothrow) System();
    if (!s) return ERR_MEMORY;
    s->mGroups.push_back(std::unique_ptr<ChannelGroup>(new ChannelGroup(s, "master", nullptr)));
    {
        std::lock_guard<std::mutex> guard(gGlobalLock);
        ++gSystems;
    }
    *system = s;
    return OK;
}

Result System::Release()
{
    // The device thread takes the lock to mix: close it before locking.
    if (mOutput) mOutput->Close();
    mOutput.reset();
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mVoices.clear();
        for (Sound* sound : mSounds) delete sound;
        mSounds.clear();
    }
    delete this;
    std::lock_guard<std::mutex> guard(gGlobalLock);
    --gSystems;
    return OK;
}

Result System::SetOutput(OutputType type)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mInitialized) return ERR_INITIALIZED;
    if (type != OutputType::Primary && type != OutputType::Secondary && type != OutputType::Silent &&
        type != OutputType::None)
        return ERR_INVALID_PARAM;
    mOutputType = type;
    return OK;
}

Result System::GetOutput(OutputType* type) const
{
    if (!type) return ERR_INVALID_PARAM;
    *type = mOutputType;
    return OK;
}

Result System::Init(int maxChannels)
{
    if (maxChannels < 1 || maxChannels > kMaxChannels) return ERR_INVALID_PARAM;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (mInitialized) return ERR_INITIALIZED;
        mVoices.clear();
        for (int i = 0; i < maxChannels; ++i) mVoices.push_back(std::make_unique<Voice>());
        mRate = kMixRate;
    }
    if (mOutputType != OutputType::None) {
        OutputFactory factory;
        {
            std::lock_guard<std::mutex> guard(gGlobalLock);
            factory = gOutputFactory;
        }
        std::unique_ptr<OutputDevice> output = factory ? factory() : MakeSdlOutput();
        int rate = kMixRate;
        if (!output || !output->Open(mOutputType, rate, [this](float* out, int frames) { Mix(out, frames); }))
            return ERR_OUTPUT_INIT;
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mRate = std::clamp(rate, kMinRate, kMaxRate);
        mOutput = std::move(output);
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mInitialized = true;
    return OK;
}

Result System::Update()
{
    if (!mInitialized) return ERR_UNINITIALIZED;
    return OK;
}

Result System::SetStreamBufferSize(unsigned size, TimeUnit unit)
{
    if (size < 1024 || size > (16u << 20) || unit != TimeUnit::RawBytes) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mStreamBufferSize = size;
    mStreamBufferUnit = unit;
    return OK;
}

Result System::GetStreamBufferSize(unsigned* size, TimeUnit* unit) const
{
    if (!size || !unit) return ERR_INVALID_PARAM;
    *size = mStreamBufferSize;
    *unit = mStreamBufferUnit;
    return OK;
}

Result System::SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, int)
{
    bool all = open && close && read && seek;
    bool none = !open && !close && !read && !seek;
    if (!all && !none) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mOpen = open;
    mClose = close;
    mRead = read;
    mSeek = seek;
    return OK;
}

Result System::SetReverbProperties(const ReverbProperties* properties)
{
    if (!properties) return ERR_INVALID_PARAM;
    ReverbProperties p = *properties;
    if (!(p.wet >= 0.0f && p.wet <= 1.0f) || !(p.decay >= 0.0f && p.decay <= 0.95f) ||
        !(p.delay == 0.0f || (p.delay >= 0.01f && p.delay <= 1.0f)))
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mReverb = p;
    if (p.wet > 0.0f && p.delay > 0.0f) {
        if (!mReverbState) mReverbState = std::make_unique<Reverb>();
        size_t frames = std::max<size_t>(1, size_t(std::lround(double(p.delay) * mRate)));
        mReverbState->line.assign(frames * 2, 0.0f);
        mReverbState->pos = 0;
    } else {
        mReverbState.reset();
    }
    return OK;
}

Result System::GetReverbProperties(ReverbProperties* properties) const
{
    if (!properties) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    *properties = mReverb;
    return OK;
}

Result System::SetReverbAmbientProperties(const ReverbProperties* properties)
{
    if (!properties) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mReverbAmbient = *properties;
    return OK;
}

Result System::GetReverbAmbientProperties(ReverbProperties* properties) const
{
    if (!properties) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    *properties = mReverbAmbient;
    return OK;
}

Result System::GetSoftwareFormat(int* rate, int* channels) const
{
    if (rate) *rate = mRate;
    if (channels) *channels = 2;
    return OK;
}

Result System::GetMasterChannelGroup(ChannelGroup** group)
{
    if (!group) return ERR_INVALID_PARAM;
    *group = mGroups.front().get();
    return OK;
}

Result System::CreateChannelGroup(const char* name, ChannelGroup* parent, ChannelGroup** group)
{
    if (!name || !group) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!parent) parent = mGroups.front().get();
    if (parent->mSystem != this) return ERR_INVALID_PARAM;
    mGroups.push_back(std::unique_ptr<ChannelGroup>(new ChannelGroup(this, name, parent)));
    *group = mGroups.back().get();
    return OK;
}

Result System::ReadFile(const char* path, unsigned maxBytes, std::vector<uint8_t>& out)
{
    out.clear();
    if (!path || !*path) return ERR_INVALID_PARAM;
    maxBytes = std::min(maxBytes, kMaxFileSize);
    FileOpenCallback open;
    FileCloseCallback close;
    FileReadCallback read;
    unsigned block;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        open = mOpen;
        close = mClose;
        read = mRead;
        block = mStreamBufferSize;
    }
    if (!open) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return ERR_FILE_NOTFOUND;
        Result result = OK;
        if (std::fseek(f, 0, SEEK_END) != 0) result = ERR_FILE_BAD;
        long length = result == OK ? std::ftell(f) : -1;
        if (length < 0 || static_cast<unsigned long>(length) > maxBytes) result = ERR_FILE_BAD;
        if (result == OK) {
            out.resize(size_t(length));
            std::rewind(f);
            if (std::fread(out.data(), 1, out.size(), f) != out.size()) result = ERR_FILE_BAD;
        }
        std::fclose(f);
        if (result != OK) out.clear();
        return result;
    }
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    Result result = open(path, 0, &size, &handle, &user);
    if (result != OK) return result;
    if (size > maxBytes) {
        close(handle, user);
        return ERR_FILE_BAD;
    }
    out.resize(size);
    unsigned done = 0;
    while (done < size) {
        unsigned want = std::min(block, size - done);
        unsigned got = 0;
        Result r = read(handle, out.data() + done, want, &got, user);
        if (got > want) got = want;  // never trust a hook past what was asked
        done += got;
        if (r == ERR_FILE_EOF || got == 0) break;
        if (r != OK) {
            result = r;
            break;
        }
    }
    close(handle, user);
    if (result == OK && done != size) result = ERR_FILE_BAD;  // shorter than it said
    if (result != OK) out.clear();
    return result;
}

Result System::CreateSound(const char* path, bool stream, Sound** sound)
{
    if (!sound) return ERR_INVALID_PARAM;
    *sound = nullptr;
    std::vector<uint8_t> bytes;
    Result result = ReadFile(path, kMaxFileSize, bytes);
    if (result != OK) return result;
    return CreateSoundFromMemory(bytes.data(), bytes.size(), stream, sound);
}

Result System::CreateSoundFromMemory(const uint8_t* data, size_t size, bool stream, Sound** sound)
{
    if (!sound || (!data && size)) return ERR_INVALID_PARAM;
    *sound = nullptr;
    auto* s = new (std::nothrow) Sound();
    if (!s) return ERR_MEMORY;
    s->mSystem = this;
    if (stream && DetectKind(data, size) == FileKind::Ogg) {
        std::unique_ptr<OggStream> probe = OggStream::Open(data, size);
        if (!probe) {
            delete s;
            return ERR_FORMAT;
        }
        s->mStream = true;
        s->mChannels = probe->Channels();
        s->mRate = probe->Rate();
        s->mFrames = unsigned(probe->TotalFrames());
        s->mEncoded.assign(data, data + size);
    } else {
        DecodedSound decoded;
        Result result = Decode(data, size, decoded);
        if (result != OK) {
            delete s;
            return result;
        }
        size_t bytes = decoded.samples.size() * sizeof(int16_t);
        s->mData = static_cast<int16_t*>(MemAlloc(unsigned(bytes), "sound data"));
        if (!s->mData) {
            delete s;
            return ERR_MEMORY;
        }
        std::memcpy(s->mData, decoded.samples.data(), bytes);
        s->mChannels = decoded.channels;
        s->mRate = decoded.rate;
        s->mFrames = unsigned(decoded.samples.size() / size_t(decoded.channels));
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mSounds.push_back(s);
    *sound = s;
    return OK;
}

Result System::CreateSoundPcm(const void* data, size_t bytes, int channels, int rate, PcmFormat format, Sound** sound)
{
    if (!sound) return ERR_INVALID_PARAM;
    *sound = nullptr;
    const size_t width = format == PcmFormat::Pcm8 ? 1 : format == PcmFormat::Pcm16 ? 2 : 0;
    if (!data || width == 0 || channels < 1 || channels > 2 || rate < 1 || rate > 192000) {
        db::Log(db::SND__ID, "CreateSoundPcm: bad format (channels %d, rate %d)", channels, rate);
        return ERR_INVALID_PARAM;
    }
    const size_t frameBytes = width * size_t(channels);
    if (bytes < frameBytes || bytes % frameBytes != 0 || bytes > kMaxFileSize) {
        db::Log(db::SND__ID, "CreateSoundPcm: %zu bytes is not a whole number of frames within limits", bytes);
        return ERR_FORMAT;
    }
    const size_t samples = bytes / width;
    auto* s = new (std::nothrow) Sound();
    if (!s) return ERR_MEMORY;
    s->mSystem = this;
    s->mData = static_cast<int16_t*>(MemAlloc(unsigned(samples * sizeof(int16_t)), "sound data"));
    if (!s->mData) {
        delete s;
        return ERR_MEMORY;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < samples; ++i)
        s->mData[i] =
            width == 1 ? int16_t((int(in[i]) - 128) * 256) : int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8));
    s->mChannels = channels;
    s->mRate = rate;
    s->mFrames = unsigned(samples / size_t(channels));
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mSounds.push_back(s);
    *sound = s;
    return OK;
}

Result System::CreateSoundUser(int channels, int rate, PcmFormat format, unsigned bytes, Sound** sound)
{
    if (!sound) return ERR_INVALID_PARAM;
    *sound = nullptr;
    const unsigned width = format == PcmFormat::Pcm16 ? 2 : format == PcmFormat::PcmFloat ? 4 : 0;
    if (width == 0 || channels < 1 || channels > 8 || rate < kMinRate || rate > kMaxRate) {
        db::Log(db::SND__ID, "CreateSoundUser: bad format (channels %d, rate %d)", channels, rate);
        return ERR_INVALID_PARAM;
    }
    const unsigned frameBytes = width * unsigned(channels);
    if (bytes < 2 * frameBytes || bytes % frameBytes != 0 || bytes > kMaxFileSize) {
        db::Log(db::SND__ID, "CreateSoundUser: %u bytes is not a whole number of frames within limits", bytes);
        return ERR_INVALID_PARAM;
    }
    auto* s = new (std::nothrow) Sound();
    if (!s) return ERR_MEMORY;
    s->mSystem = this;
    void* buffer = MemAlloc(bytes, "sound data");
    if (!buffer) {
        delete s;
        return ERR_MEMORY;
    }
    std::memset(buffer, 0, bytes);
    if (format == PcmFormat::PcmFloat)
        s->mFloatData = static_cast<float*>(buffer);
    else
        s->mData = static_cast<int16_t*>(buffer);
    s->mFormat = format;
    s->mUser = true;
    s->mBufferBytes = bytes;
    s->mChannels = channels;
    s->mRate = rate;
    s->mFrames = bytes / frameBytes;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mSounds.push_back(s);
    *sound = s;
    return OK;
}

Result System::CreateSoundMp3(const uint8_t* data, size_t size, Sound** sound)
{
    if (!sound) return ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!data || size == 0 || size > kMaxFileSize) return ERR_INVALID_PARAM;
    DecodedSound decoded;
    Result result = DecodeMp3(data, size, decoded);
    if (result != OK) return result;
    return CreateSoundPcm(decoded.samples.data(), decoded.samples.size() * sizeof(int16_t), decoded.channels,
                          decoded.rate, PcmFormat::Pcm16, sound);
}

Result System::GetMixClock(uint64_t* clock) const
{
    if (!clock) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    *clock = mClock;
    return OK;
}

Result System::PlaySound(Sound* sound, bool paused, Channel* channel)
{
    if (!sound || !channel || sound->mSystem != this) return ERR_INVALID_PARAM;
    *channel = Channel();
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mInitialized) return ERR_UNINITIALIZED;
    for (uint32_t i = 0; i < mVoices.size(); ++i) {
        Voice& v = *mVoices[i];
        if (v.active) continue;
        if (sound->mStream) {
            auto decoder = std::make_unique<VoiceStream>();
            decoder->ogg = OggStream::Open(sound->mEncoded.data(), sound->mEncoded.size());
            if (!decoder->ogg) return ERR_FORMAT;
            decoder->buffer.assign(size_t(VoiceStream::kFrames + 1) * size_t(sound->mChannels), 0.0f);
            v.stream = std::move(decoder);
        } else {
            v.stream.reset();
        }
        v.active = true;
        v.sound = sound;
        v.pos = 0;
        v.step = (uint64_t(sound->mRate) << 32) / uint64_t(mRate);
        v.volume = 1.0f;
        v.pan = 0.0f;
        v.paused = paused;
        v.looping = sound->mUser;
        v.loopStart = 0;
        v.loopEnd = sound->mFrames;
        v.stopClock = UINT64_MAX;
        v.group = mGroups.front().get();
        v.fresh = true;
        *channel = Channel(this, i, v.generation);
        return OK;
    }
    return ERR_CHANNEL_ALLOC;
}

System::Voice* System::Find(uint32_t index, uint32_t generation) const
{
    if (index >= mVoices.size()) return nullptr;
    Voice* v = mVoices[index].get();
    return v->active && v->generation == generation ? v : nullptr;
}

void System::EndVoice(Voice& voice)
{
    voice.active = false;
    voice.sound = nullptr;
    voice.onSync = nullptr;
    voice.stream.reset();
    ++voice.generation;
}

void System::StopVoicesOf(Sound* sound)
{
    for (auto& v : mVoices)
        if (v->active && v->sound == sound) EndVoice(*v);
}

float System::GroupGain(const ChannelGroup* group) const
{
    float gain = 1.0f;
    for (int depth = 0; group && depth < 16; group = group->mParent, ++depth) {
        if (group->mMute) return 0.0f;
        gain *= group->mVolume;
    }
    return gain;
}

int System::CountPlayingVoices() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    int n = 0;
    for (auto& v : mVoices)
        if (v->active && !v->paused) ++n;
    return n;
}

namespace {

constexpr float kS16 = 1.0f / 32768.0f;

inline float Sample(const int16_t* src, size_t i)
{
    return float(src[i]) * kS16;
}
inline float Sample(const float* src, size_t i)
{
    return src[i];
}

// Mixes from a source block of `end` frames; the frame after the last is
// `wrap` (or the last frame itself when wrap is past the end). Stops at the
// end of the block or of the output; returns the output frames written.
template <int Channels, int Stride, typename T>
int MixBlock(const T* src, uint64_t end, uint64_t wrap, uint64_t& pos, uint64_t step, float* out, int frames, float& gl,
             float& gr, float dl, float dr, size_t stride = Stride)
{
    if (Stride) stride = Stride;
    int n = 0;
    const uint64_t endFixed = end << 32;
    if (pos >= endFixed) return 0;
    if (step == kOne && (pos & 0xFFFFFFFFu) == 0) {
        // Same rate: whole frames, no interpolation.
        size_t i = size_t(pos >> 32);
        int count = int(std::min<uint64_t>(uint64_t(frames), end - i));
        for (; n < count; ++n, ++i) {
            float l = Sample(src, i * stride);
            float r = Channels == 2 ? Sample(src, i * stride + 1) : l;
            out[2 * n] += l * gl;
            out[2 * n + 1] += r * gr;
            gl += dl;
            gr += dr;
        }
        pos = uint64_t(i) << 32;
        return n;
    }
    // While a frame's successor lies inside the block, no wrap test is needed.
    const uint64_t safeEnd = (end - 1) << 32;
    if (pos < safeEnd && step > 0) {
        uint64_t count = std::min<uint64_t>(uint64_t(frames), (safeEnd - pos + step - 1) / step);
        for (uint64_t k = 0; k < count; ++k, ++n, pos += step) {
            size_t i = size_t(pos >> 32) * stride;
            float frac = float(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
            float l0 = Sample(src, i), l1 = Sample(src, i + stride);
            float l = l0 + (l1 - l0) * frac;
            float r = l;
            if (Channels == 2) {
                float r0 = Sample(src, i + 1), r1 = Sample(src, i + 1 + stride);
                r = r0 + (r1 - r0) * frac;
            }
            out[2 * n] += l * gl;
            out[2 * n + 1] += r * gr;
            gl += dl;
            gr += dr;
        }
    }
    for (; n < frames && pos < endFixed; ++n, pos += step) {
        size_t i = size_t(pos >> 32);
        float frac = float(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        size_t j = i + 1 < end ? i + 1 : (wrap < end ? size_t(wrap) : i);
        float l0 = Sample(src, i * stride), l1 = Sample(src, j * stride);
        float l = l0 + (l1 - l0) * frac;
        float r = l;
        if (Channels == 2) {
            float r0 = Sample(src, i * stride + 1), r1 = Sample(src, j * stride + 1);
            r = r0 + (r1 - r0) * frac;
        }
        out[2 * n] += l * gl;
        out[2 * n + 1] += r * gr;
        gl += dl;
        gr += dr;
    }
    return n;
}

template <typename T>
int MixAny(int channels, const T* src, uint64_t end, uint64_t wrap, uint64_t& pos, uint64_t step, float* out,
           int frames, float& gl, float& gr, float dl, float dr)
{
    // Beyond two channels the first pair is heard.
    if (channels == 1) return MixBlock<1, 1>(src, end, wrap, pos, step, out, frames, gl, gr, dl, dr);
    if (channels == 2) return MixBlock<2, 2>(src, end, wrap, pos, step, out, frames, gl, gr, dl, dr);
    return MixBlock<2, 0>(src, end, wrap, pos, step, out, frames, gl, gr, dl, dr, size_t(channels));
}

}  // namespace

// Returns false when the voice has ended.
bool System::MixVoice(Voice& v, float* out, int frames)
{
    Sound* s = v.sound;
    float gain = v.volume * GroupGain(v.group);
    float pan = std::clamp(v.pan, -1.0f, 1.0f);
    float targetL = gain * std::min(1.0f, 1.0f - pan);
    float targetR = gain * std::min(1.0f, 1.0f + pan);
    if (v.fresh) {
        v.gainL = targetL;
        v.gainR = targetR;
        v.fresh = false;
    }
    // Volume changes ramp over one block so they do not click.
    float dl = (targetL - v.gainL) / float(frames);
    float dr = (targetR - v.gainR) / float(frames);
    float gl = v.gainL, gr = v.gainR;
    int done = 0;
    bool alive = true;
    if (!v.stream) {
        // A voice past its loop region plays on to the end of the sound.
        const bool loop = v.looping && (v.pos >> 32) < v.loopEnd;
        const uint64_t end = loop ? v.loopEnd : s->mFrames;
        const uint64_t span = v.loopEnd - v.loopStart;
        while (done < frames) {
            done += s->mFloatData ? MixAny(s->mChannels, s->mFloatData, end, loop ? v.loopStart : end, v.pos, v.step,
                                           out + 2 * done, frames - done, gl, gr, dl, dr)
                                  : MixAny(s->mChannels, s->mData, end, loop ? v.loopStart : end, v.pos, v.step,
                                           out + 2 * done, frames - done, gl, gr, dl, dr);
            if ((v.pos >> 32) >= end) {
                if (!loop) {
                    alive = false;
                    break;
                }
                v.pos -= span << 32;
                if ((v.pos >> 32) >= end) v.pos = v.loopStart << 32;
            }
        }
    } else {
        VoiceStream& d = *v.stream;
        const int ch = s->mChannels;
        while (done < frames) {
            // pos counts within the buffer; the last held frame is needed for interpolation.
            if (d.frames < 2 || (v.pos >> 32) + 1 >= d.frames) {
                if (d.ended) {
                    alive = false;
                    break;
                }
                unsigned keep = d.frames ? 1 : 0;
                if (keep) {
                    std::memmove(d.buffer.data(), d.buffer.data() + size_t(d.frames - 1) * size_t(ch),
                                 sizeof(float) * size_t(ch));
                    v.pos -= uint64_t(d.frames - 1) << 32;
                }
                int got = d.ogg->Read(d.buffer.data() + size_t(keep) * size_t(ch), VoiceStream::kFrames);
                if (got == 0 && v.looping && d.ogg->Rewind())
                    got = d.ogg->Read(d.buffer.data() + size_t(keep) * size_t(ch), VoiceStream::kFrames);
                if (got <= 0) {
                    // Play out the carried frame and end.
                    d.ended = true;
                    d.frames = keep;
                    if (!keep) {
                        alive = false;
                        break;
                    }
                } else {
                    d.frames = keep + unsigned(got);
                }
                if (d.ended) {
                    done += MixAny(ch, d.buffer.data(), d.frames, d.frames, v.pos, v.step, out + 2 * done,
                                   frames - done, gl, gr, dl, dr);
                    alive = (v.pos >> 32) < d.frames;
                    break;
                }
            }
            uint64_t usable = d.frames - 1;  // the last frame waits for its successor
            int n = MixAny(ch, d.buffer.data(), usable, usable, v.pos, v.step, out + 2 * done, frames - done, gl, gr,
                           dl, dr);
            done += n;
            if (n == 0 && (v.pos >> 32) < usable) break;  // nothing moved: avoid spinning
        }
    }
    v.gainL = targetL;
    v.gainR = targetR;
    return alive;
}

void System::Mix(float* out, int frames)
{
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * size_t(frames), 0.0f);
    std::lock_guard<std::recursive_mutex> guard(mLock);
    struct Fired {
        Channel channel;
        unsigned id;
        Channel::SyncCallback callback;
    };
    std::vector<Fired> fired;
    for (auto& vp : mVoices) {
        Voice& v = *vp;
        if (!v.active) continue;
        if (v.stopClock <= mClock) {
            EndVoice(v);
            continue;
        }
        if (v.paused) {
            if (v.stopClock - mClock <= uint64_t(frames)) EndVoice(v);
            continue;
        }
        // A stop time inside this block ends the voice on its exact frame.
        int n = int(std::min<uint64_t>(uint64_t(frames), v.stopClock - mClock));
        const uint64_t before = v.pos >> 32;
        Sound* sound = v.sound;
        const bool alive = MixVoice(v, out, n) && v.stopClock - mClock > uint64_t(frames);
        if (v.onSync && !v.stream && !sound->mSyncPoints.empty()) {
            // Points passed this block, across a loop's wrap or the voice's end.
            const uint64_t after = alive ? v.pos >> 32 : sound->mFrames;
            for (const Sound::SyncPoint& p : sound->mSyncPoints) {
                const bool passed =
                    after >= before ? (p.frame >= before && p.frame < after) : (p.frame >= before || p.frame < after);
                if (passed)
                    fired.push_back({Channel(this, uint32_t(&vp - mVoices.data()), v.generation), p.id, v.onSync});
            }
        }
        if (!alive) EndVoice(v);
    }
    // Callbacks run after the voices are mixed so they may change sync points
    // and voices; a voice that ended in this block still hears its last points.
    for (const Fired& f : fired) f.callback(f.channel, f.id);
    mClock += uint64_t(frames);
    if (mReverbState && !mReverbState->line.empty()) {
        Reverb& r = *mReverbState;
        const float wet = mReverb.wet, decay = mReverb.decay;
        for (int i = 0; i < 2 * frames; ++i) {
            float delayed = r.line[r.pos];
            r.line[r.pos] = out[i] + delayed * decay;
            out[i] += delayed * wet;
            if (++r.pos == r.line.size()) r.pos = 0;
        }
    }
    Limit(out, frames);
}

void System::Limit(float* out, int frames)
{
    // Sounds that coincide (a hit and a death) may sum past full scale; the
    // output device would clip them. The gain drops to fit the loudest frame
    // exactly and recovers within half a second (a 50 ms time constant), so
    // single sounds heard after it pass untouched.
    const float release = 1.0f - std::exp(-1.0f / (0.05f * float(std::max(mRate, 1))));
    for (int i = 0; i < frames; ++i) {
        float* frame = out + 2 * size_t(i);
        const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        mLimiterGain += (1.0f - mLimiterGain) * release;
        if (mLimiterGain > 0.9999f) mLimiterGain = 1.0f;  // the ease would never quite arrive
        if (peak * mLimiterGain > 1.0f) mLimiterGain = 1.0f / peak;
        if (!(mLimiterGain > 0.0f && mLimiterGain <= 1.0f)) mLimiterGain = 1.0f;  // a NaN frame resets it
        if (mLimiterGain < 1.0f) {
            frame[0] = std::clamp(frame[0] * mLimiterGain, -1.0f, 1.0f);
            frame[1] = std::clamp(frame[1] * mLimiterGain, -1.0f, 1.0f);
        }
    }
}

// ---- sounds, groups and channels -------------------------------------------

Sound::~Sound()
{
    MemFree(mData, "sound data");
    MemFree(mFloatData, "sound data");
}

Result Sound::Lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                   unsigned* secondLength)
{
    if (!first || !firstLength || !second || !secondLength) return ERR_INVALID_PARAM;
    *first = *second = nullptr;
    *firstLength = *secondLength = 0;
    if (!mUser || offset >= mBufferBytes || length == 0 || length > mBufferBytes) {
        db::Log(db::SND__ID, "Sound::Lock: %u bytes at %u do not fit a buffer of %u", length, offset, mBufferBytes);
        return ERR_INVALID_PARAM;
    }
    mSystem->mLock.lock();  // held until Unlock
    if (mLocked) {
        mSystem->mLock.unlock();
        return ERR_INVALID_PARAM;
    }
    auto* bytes = mFloatData ? reinterpret_cast<uint8_t*>(mFloatData) : reinterpret_cast<uint8_t*>(mData);
    mLocked = true;
    *first = bytes + offset;
    *firstLength = std::min(length, mBufferBytes - offset);
    if (*firstLength < length) {
        *second = bytes;
        *secondLength = length - *firstLength;
    }
    return OK;
}

Result Sound::Unlock(void* first, void*)
{
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    if (!mLocked || !first) return ERR_INVALID_PARAM;
    mLocked = false;
    mSystem->mLock.unlock();  // the hold Lock took
    return OK;
}

Result Sound::GetFormat(int* channels, int* rate) const
{
    if (channels) *channels = mChannels;
    if (rate) *rate = mRate;
    return OK;
}

Result Sound::GetLength(unsigned* frames) const
{
    if (!frames) return ERR_INVALID_PARAM;
    *frames = mFrames;
    return OK;
}

Result Sound::AddSyncPoint(unsigned frame, unsigned* syncId)
{
    if (!syncId) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    if (mStream || frame >= mFrames) return ERR_INVALID_PARAM;
    mSyncPoints.push_back(SyncPoint{frame, mNextSyncId});
    *syncId = mNextSyncId++;
    return OK;
}

Result Sound::DeleteSyncPoint(unsigned syncId)
{
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    auto it =
        std::find_if(mSyncPoints.begin(), mSyncPoints.end(), [syncId](const SyncPoint& p) { return p.id == syncId; });
    if (it == mSyncPoints.end()) return ERR_INVALID_PARAM;
    mSyncPoints.erase(it);
    return OK;
}

Result Sound::Release()
{
    System* system = mSystem;
    std::lock_guard<std::recursive_mutex> guard(system->mLock);
    system->StopVoicesOf(this);
    if (mLocked) system->mLock.unlock();  // released between Lock and Unlock
    auto& list = system->mSounds;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
    return OK;
}

Result ChannelGroup::SetVolume(float volume)
{
    if (!(volume >= 0.0f && volume <= 16.0f)) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    mVolume = volume;
    return OK;
}

Result ChannelGroup::GetVolume(float* volume) const
{
    if (!volume) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    *volume = mVolume;
    return OK;
}

Result ChannelGroup::SetMute(bool mute)
{
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    mMute = mute;
    return OK;
}

Result ChannelGroup::SetParent(ChannelGroup* parent)
{
    if (!parent || parent->mSystem != mSystem || !mParent) return ERR_INVALID_PARAM;  // the master stays the root
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    for (ChannelGroup* g = parent; g; g = g->mParent)
        if (g == this) return ERR_INVALID_PARAM;
    mParent = parent;
    return OK;
}

Result ChannelGroup::GetMute(bool* mute) const
{
    if (!mute) return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock);
    *mute = mMute;
    return OK;
}

#define SND_VOICE_OR_RETURN()                                    \
    if (!mSystem) return ERR_INVALID_HANDLE;                     \
    std::lock_guard<std::recursive_mutex> guard(mSystem->mLock); \
    System::Voice* v = mSystem->Find(mIndex, mGeneration);       \
    if (!v) return ERR_INVALID_HANDLE

Result Channel::Stop()
{
    SND_VOICE_OR_RETURN();
    mSystem->EndVoice(*v);
    return OK;
}

Result Channel::SetPaused(bool paused)
{
    SND_VOICE_OR_RETURN();
    v->paused = paused;
    return OK;
}

Result Channel::GetPaused(bool* paused) const
{
    if (!paused) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    *paused = v->paused;
    return OK;
}

Result Channel::IsPlaying(bool* playing) const
{
    if (!playing) return ERR_INVALID_PARAM;
    *playing = false;
    SND_VOICE_OR_RETURN();
    *playing = true;
    return OK;
}

Result Channel::SetVolume(float volume)
{
    if (!(volume >= 0.0f && volume <= 16.0f)) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    v->volume = volume;
    return OK;
}

Result Channel::GetVolume(float* volume) const
{
    if (!volume) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    *volume = v->volume;
    return OK;
}

Result Channel::SetPan(float pan)
{
    if (!(pan >= -1.0f && pan <= 1.0f)) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    v->pan = pan;
    return OK;
}

Result Channel::GetPan(float* pan) const
{
    if (!pan) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    *pan = v->pan;
    return OK;
}

Result Channel::SetLooping(bool looping)
{
    SND_VOICE_OR_RETURN();
    v->looping = looping;
    return OK;
}

Result Channel::SetPosition(unsigned frame)
{
    SND_VOICE_OR_RETURN();
    if (v->stream) return ERR_INVALID_PARAM;  // streams play from their start only
    if (frame >= v->sound->mFrames) return ERR_INVALID_PARAM;
    v->pos = uint64_t(frame) << 32;
    return OK;
}

Result Channel::SetLoopPoints(unsigned first, unsigned last)
{
    SND_VOICE_OR_RETURN();
    if (v->stream || first > last || last >= v->sound->mFrames) return ERR_INVALID_PARAM;
    v->loopStart = first;
    v->loopEnd = uint64_t(last) + 1;
    return OK;
}

Result Channel::GetLoopPoints(unsigned* first, unsigned* last) const
{
    if (!first || !last) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    *first = unsigned(v->loopStart);
    *last = unsigned(v->loopEnd ? v->loopEnd - 1 : 0);
    return OK;
}

Result Channel::SetStopClock(uint64_t clock)
{
    SND_VOICE_OR_RETURN();
    v->stopClock = clock;
    return OK;
}

Result Channel::SetSyncCallback(SyncCallback callback)
{
    SND_VOICE_OR_RETURN();
    v->onSync = std::move(callback);
    return OK;
}

Result Channel::GetPosition(unsigned* frame) const
{
    if (!frame) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    *frame = v->stream ? 0 : unsigned(v->pos >> 32);
    return OK;
}

Result Channel::SetChannelGroup(ChannelGroup* group)
{
    if (!group || group->mSystem != mSystem) return ERR_INVALID_PARAM;
    SND_VOICE_OR_RETURN();
    v->group = group;
    return OK;
}

#undef SND_VOICE_OR_RETURN

}  // namespace snd
