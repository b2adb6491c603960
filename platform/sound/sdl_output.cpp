#include <SDL.h>

#include <cstring>

#include "platform/sound/sound_system.h"

namespace snd {

namespace {

// Plays the mix through one SDL audio device. SDL's own audio subsystem is
// started here with the driver the output kind asks for, and stopped again
// on close.
class SdlOutput : public OutputDevice {
public:
    ~SdlOutput() override { Close(); }

    bool Open(OutputType type, int& rate, PullFunction pull) override
    {
        Close();
        mPull = std::move(pull);
        switch (type) {
            case OutputType::Primary:
                return TryDriver(nullptr, rate);
            case OutputType::Secondary:
                for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
                    const char* name = SDL_GetAudioDriver(i);
                    // The null and file-writing drivers are not real outputs.
                    if (!name || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0) continue;
                    if (TryDriver(name, rate)) return true;
                }
                return false;
            case OutputType::Silent:
                return TryDriver("dummy", rate);
            default:
                return false;
        }
    }

    void Close() override
    {
        if (mDevice) SDL_CloseAudioDevice(mDevice);  // waits for a running callback
        mDevice = 0;
        if (mStarted) SDL_AudioQuit();
        mStarted = false;
    }

private:
    bool TryDriver(const char* driver, int& rate)
    {
        if (SDL_AudioInit(driver) != 0) return false;
        mStarted = true;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (mDevice == 0) {
            SDL_AudioQuit();
            mStarted = false;
            return false;
        }
        rate = have.freq;
        SDL_PauseAudioDevice(mDevice, 0);
        return true;
    }

    static void Callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(user);
        int frames = bytes / int(2 * sizeof(float));
        self->mPull(reinterpret_cast<float*>(stream), frames);
    }

    PullFunction mPull;
    SDL_AudioDeviceID mDevice = 0;
    bool mStarted = false;
};

}  // namespace

std::unique_ptr<OutputDevice> MakeSdlOutput()
{
    return std::make_unique<SdlOutput>();
}

}  // namespace snd
