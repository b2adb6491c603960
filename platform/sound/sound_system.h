#pragma once

// The low-level half of our sound layer: a software mixer with sounds,
// channels and channel groups, fed to an SDL audio device. The event half
// (sound_events.h) builds on it. Every call answers a Result; the mixer runs
// on the device's thread and shares state with callers under one lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace snd {

enum Result : int {
    OK = 0,
    ERR_INVALID_PARAM,   // a null pointer, a value out of range or a call out of order
    ERR_INVALID_HANDLE,  // a channel that has ended or was never valid
    ERR_UNINITIALIZED,   // the system is not running yet
    ERR_INITIALIZED,     // the call is only allowed before Init
    ERR_OUTPUT_INIT,     // the chosen output could not be opened
    ERR_MEMORY,          // an allocation failed
    ERR_FILE_NOTFOUND,   // the file does not exist
    ERR_FILE_BAD,        // the file could not be read or is too large
    ERR_FILE_EOF,        // a read reached the end of the file
    ERR_FILE_COULDNOTSEEK,
    ERR_FORMAT,            // sample data that is corrupt or of a kind we do not decode
    ERR_PROJECT_FORMAT,    // an event project that is corrupt
    ERR_EVENT_NOTFOUND,    // no event, category, parameter, cue or preset of that name
    ERR_EVENT_FAILED,      // every event instance is in use
    ERR_EVENT_NEEDS_LOAD,  // the event's data is not loaded and loading now was refused
    ERR_CHANNEL_ALLOC,     // every channel is in use
    RESULT_COUNT
};

// A short English text for a result, or null for a number that is not one.
const char* ResultText(int result);

// ---- process-wide memory and file hooks ---------------------------------

using AllocCallback = void* (*)(unsigned size, unsigned type, const char* source);
using ReallocCallback = void* (*)(void* block, unsigned size, unsigned type, const char* source);
using FreeCallback = void (*)(void* block, unsigned type, const char* source);

constexpr unsigned MEMORY_ALL = 0xFFFFFFFFu;
constexpr unsigned MEMORY_SAMPLE_DATA = 1u << 0;  // decoded sample and stream data

// Routes the layer's sample memory through the three hooks. No pool of our
// own is supported: pool must be null and poolLength 0. Only before any system
// exists; null hooks restore the C library's.
Result MemoryInitialize(void* pool, int poolLength, AllocCallback alloc, ReallocCallback realloc, FreeCallback free,
                        unsigned typeMask);
// The layer's own allocations, through the hooks.
void* MemAlloc(unsigned size, const char* source);
void* MemRealloc(void* block, unsigned size, const char* source);
void MemFree(void* block, const char* source);

using FileOpenCallback = Result (*)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead,
                                    void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned position, void* userData);

// ---- values --------------------------------------------------------------

// Where the mixed sound goes. The kinds name roles, not devices: the primary
// output is SDL's own choice of audio driver, the secondary output tries each
// of SDL's drivers by name, and the silent output is SDL's null driver.
enum class OutputType : int { None = 0, Primary = 1, Secondary = 2, Silent = 3 };

enum class TimeUnit : int { Milliseconds = 1, PcmFrames = 2, PcmBytes = 4, RawBytes = 8 };

// A plain echo reverb on the mixed output: off while wet is 0.
struct ReverbProperties {
    float wet = 0.0f;    // 0..1, how much of the echo is heard
    float decay = 0.0f;  // 0..0.95, feedback of each repeat
    float delay = 0.0f;  // seconds between repeats, 0.01..1
    bool operator==(const ReverbProperties&) const = default;
};

class System;
class Sound;

// Sample layouts, interleaved: unsigned 8-bit, signed 16-bit little-endian,
// or 32-bit float (user-filled sounds and stream decoders only).
enum class PcmFormat : int { Pcm8 = 1, Pcm16 = 2, PcmFloat = 5 };

// A group of channels that shares a volume and a mute switch; groups nest.
class ChannelGroup {
public:
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    Result SetMute(bool mute);
    Result GetMute(bool* mute) const;
    // Moves the group under another; refused when that would make a loop.
    Result SetParent(ChannelGroup* parent);
    const std::string& GetName() const { return mName; }

private:
    friend class System;
    friend class Channel;
    ChannelGroup(System* system, std::string name, ChannelGroup* parent)
        : mSystem(system), mName(std::move(name)), mParent(parent)
    {
    }
    System* mSystem;
    std::string mName;
    ChannelGroup* mParent;
    float mVolume = 1.0f;
    bool mMute = false;
};

// A handle to one playing voice. It goes stale when the voice ends; calls on
// a stale handle answer ERR_INVALID_HANDLE.
class Channel {
public:
    Channel() = default;
    bool IsValidHandle() const { return mSystem != nullptr; }

    Result Stop();
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    Result IsPlaying(bool* playing) const;
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    // -1 full left .. 0 centre .. 1 full right.
    Result SetPan(float pan);
    Result GetPan(float* pan) const;
    Result SetLooping(bool looping);
    // Position in frames of the sound.
    Result SetPosition(unsigned frame);
    Result GetPosition(unsigned* frame) const;
    Result SetChannelGroup(ChannelGroup* group);
    // Frames first..last (inclusive) repeat while looping; default the whole sound.
    Result SetLoopPoints(unsigned first, unsigned last);
    Result GetLoopPoints(unsigned* first, unsigned* last) const;
    // Ends the voice when the mixer clock reaches `clock` output frames.
    Result SetStopClock(uint64_t clock);
    // Called from the mixer, in the block that plays past one of the sound's
    // sync points, with the point's id; null removes it.
    using SyncCallback = std::function<void(Channel channel, unsigned syncId)>;
    Result SetSyncCallback(SyncCallback callback);

private:
    friend class System;
    Channel(System* system, uint32_t index, uint32_t generation)
        : mSystem(system), mIndex(index), mGeneration(generation)
    {
    }
    System* mSystem = nullptr;
    uint32_t mIndex = 0;
    uint32_t mGeneration = 0;
};

// Decoded sample data (16-bit, interleaved) or, for a stream, the whole
// compressed file kept in memory and decoded by each voice as it plays.
class Sound {
public:
    Result GetFormat(int* channels, int* rate) const;
    // Length in frames; for a stream, as the file states it.
    Result GetLength(unsigned* frames) const;
    bool IsStream() const { return mStream; }
    Result Release();
    // A sync point at a frame of the sound; the id names it to the channel callback.
    Result AddSyncPoint(unsigned frame, unsigned* syncId);
    Result DeleteSyncPoint(unsigned syncId);
    // A user-filled sound's buffer, `length` bytes from byte `offset`: the part
    // up to the buffer's end, and the rest from its start (null, 0 when none).
    // The mixer does not read the sound until Unlock, which takes the same
    // pointers back; Lock and Unlock come in pairs on one thread.
    Result Lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                unsigned* secondLength);
    Result Unlock(void* first, void* second);
    // Bytes of a user-filled sound's buffer (0 for other sounds).
    unsigned GetBufferBytes() const { return mUser ? mBufferBytes : 0; }
    PcmFormat GetPcmFormat() const { return mFormat; }

    // For tests and tools: the decoded frames (empty for a stream).
    const int16_t* Data() const { return mData; }

private:
    friend class System;
    friend class Channel;
    Sound() = default;
    ~Sound();
    System* mSystem = nullptr;
    int mChannels = 0;
    int mRate = 0;
    unsigned mFrames = 0;
    int16_t* mData = nullptr;     // through the memory hooks
    float* mFloatData = nullptr;  // instead of mData, for a float user-filled sound
    PcmFormat mFormat = PcmFormat::Pcm16;
    bool mUser = false;  // filled by its owner through Lock; loops
    bool mLocked = false;
    unsigned mBufferBytes = 0;
    bool mStream = false;
    std::vector<uint8_t> mEncoded;  // a stream's compressed file
    int mUsers = 0;                 // voices playing it
    bool mReleased = false;
    struct SyncPoint {
        unsigned frame, id;
    };
    std::vector<SyncPoint> mSyncPoints;
    unsigned mNextSyncId = 1;
};

// The device the mixer plays through. The system opens one at Init; tests
// give a fake that never pulls, and drive the mixer by hand.
class OutputDevice {
public:
    using PullFunction = std::function<void(float* stereo, int frames)>;
    virtual ~OutputDevice() = default;
    // Opens the output of the kind; true when it plays. `rate` comes back as
    // the rate the device really runs at.
    virtual bool Open(OutputType type, int& rate, PullFunction pull) = 0;
    virtual void Close() = 0;
};
using OutputFactory = std::function<std::unique_ptr<OutputDevice>()>;
// The factory every later system uses; null restores the SDL device.
void SetOutputFactory(OutputFactory factory);
std::unique_ptr<OutputDevice> MakeSdlOutput();

class System {
public:
    static constexpr int kMixRate = 48000;
    static constexpr int kMaxChannels = 1024;
    static constexpr unsigned kMaxFileSize = 64u << 20;  // no sample or project file is larger

    static Result Create(System** system);
    Result Release();

    Result SetOutput(OutputType type);
    Result GetOutput(OutputType* type) const;
    // Opens the output chosen with SetOutput and starts mixing.
    Result Init(int maxChannels);
    bool IsInitialized() const { return mInitialized; }
    Result Update();

    Result SetStreamBufferSize(unsigned size, TimeUnit unit);
    Result GetStreamBufferSize(unsigned* size, TimeUnit* unit) const;
    // Null hooks read host files directly.
    Result SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                         int blockAlign);
    Result SetReverbProperties(const ReverbProperties* properties);
    Result GetReverbProperties(ReverbProperties* properties) const;
    Result SetReverbAmbientProperties(const ReverbProperties* properties);
    Result GetReverbAmbientProperties(ReverbProperties* properties) const;
    Result GetSoftwareFormat(int* rate, int* channels) const;

    Result GetMasterChannelGroup(ChannelGroup** group);
    Result CreateChannelGroup(const char* name, ChannelGroup* parent, ChannelGroup** group);

    // Reads a whole file through the file hooks, refusing files above maxBytes.
    Result ReadFile(const char* path, unsigned maxBytes, std::vector<uint8_t>& out);
    // Decodes a PCM WAV or Ogg Vorbis file. `stream` keeps an Ogg file
    // compressed and decodes it while it plays.
    Result CreateSound(const char* path, bool stream, Sound** sound);
    Result CreateSoundFromMemory(const uint8_t* data, size_t size, bool stream, Sound** sound);
    // Raw interleaved PCM from memory, converted to our 16-bit form.
    Result CreateSoundPcm(const void* data, size_t bytes, int channels, int rate, PcmFormat format, Sound** sound);
    // A looping sound of `bytes` bytes of silence that its owner fills through
    // Sound::Lock while it plays; 1 to 8 channels (beyond two, the first pair
    // is heard), 16-bit or float.
    Result CreateSoundUser(int channels, int rate, PcmFormat format, unsigned bytes, Sound** sound);
    // A whole MP3 from memory, decoded at once.
    Result CreateSoundMp3(const uint8_t* data, size_t size, Sound** sound);
    // Starts a voice in the master group.
    Result PlaySound(Sound* sound, bool paused, Channel* channel);

    // Mixes `frames` stereo frames into `out` (interleaved float, overwritten).
    void Mix(float* out, int frames);
    // Voices that are playing now (not paused, not ended).
    int CountPlayingVoices() const;
    // Output frames mixed since Init.
    Result GetMixClock(uint64_t* clock) const;
    // The mixer's own lock, held while it mixes and calls sync callbacks.
    // State that a sync callback shares with other threads is guarded by a
    // lock taken after this one: a caller takes this first, then its own.
    std::unique_lock<std::recursive_mutex> LockMixer() const { return std::unique_lock<std::recursive_mutex>(mLock); }

private:
    friend class Channel;
    friend class ChannelGroup;
    friend class Sound;
    struct Voice;
    struct VoiceStream;
    struct Reverb;

    System();
    ~System();
    Voice* Find(uint32_t index, uint32_t generation) const;
    void EndVoice(Voice& voice);
    bool MixVoice(Voice& voice, float* out, int frames);
    float GroupGain(const ChannelGroup* group) const;
    void StopVoicesOf(Sound* sound);

    mutable std::recursive_mutex mLock;
    bool mInitialized = false;
    OutputType mOutputType = OutputType::Primary;
    int mRate = kMixRate;
    unsigned mStreamBufferSize = 16384;
    TimeUnit mStreamBufferUnit = TimeUnit::RawBytes;
    FileOpenCallback mOpen = nullptr;
    FileCloseCallback mClose = nullptr;
    FileReadCallback mRead = nullptr;
    FileSeekCallback mSeek = nullptr;
    ReverbProperties mReverb;
    ReverbProperties mReverbAmbient;
    std::unique_ptr<Reverb> mReverbState;
    std::vector<std::unique_ptr<ChannelGroup>> mGroups;  // [0] is the master group
    std::vector<std::unique_ptr<Voice>> mVoices;
    std::vector<Sound*> mSounds;
    std::vector<float> mScratch;
    std::unique_ptr<OutputDevice> mOutput;
    uint64_t mClock = 0;
    // The output limiter's gain: cut at once to keep a frame within full
    // scale, then eased back to 1.
    float mLimiterGain = 1.0f;
    void Limit(float* out, int frames);
};

}  // namespace snd
