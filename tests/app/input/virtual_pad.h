#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "app/input/input_messages.h"
#include "input_model/input_event.h"

namespace input_test {

// Starts SDL's controller subsystems once for the test process; joystick and
// controller events are not queued, the pads are polled.
inline bool StartSDLControllers()
{
    constexpr Uint32 kSystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;
    if (SDL_WasInit(kSystems) != kSystems && SDL_InitSubSystem(kSystems) != 0) return false;
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    return true;
}

// A game controller made with SDL's virtual joystick API: 15 buttons and 6
// axes in SDL's game-controller order, for which SDL makes the mapping itself.
class VirtualPad {
public:
    explicit VirtualPad(const char* name = "Test Pad")
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return;
        mInstance = SDL_JoystickGetDeviceInstanceID(index);
        mJoystick = SDL_JoystickOpen(index);
        // A released trigger rests at the low end of the raw range.
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Ok() const { return mJoystick != nullptr; }
    SDL_JoystickID Instance() const { return mInstance; }

    // The SDL device index it has now, or -1 once unplugged.
    int DeviceIndex() const
    {
        if (!mJoystick) return -1;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == mInstance) return i;
        }
        return -1;
    }
    SDL_GameController* Open() const { return SDL_GameControllerOpen(DeviceIndex()); }

    void SetButton(int button, bool down) { SDL_JoystickSetVirtualButton(mJoystick, button, down ? 1 : 0); }
    void SetAxis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(mJoystick, axis, value); }
    // Triggers span SDL's whole raw range; the controller reads 0 to 32767.
    void SetTrigger(int axis, bool full) { SetAxis(axis, full ? 32767 : -32768); }

    void Unplug()
    {
        if (!mJoystick) return;
        const int index = DeviceIndex();
        SDL_JoystickClose(mJoystick);
        mJoystick = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }

private:
    SDL_Joystick* mJoystick = nullptr;
    SDL_JoystickID mInstance = -1;
};

// Keeps the device messages (107 and 108) posted from any thread.
class MessageRecorder {
public:
    struct Message {
        uint32_t mId;
        InputEventType mType;
        uint32_t mController;
        int32_t mCode;
        bool operator==(const Message& o) const
        {
            return mId == o.mId && mType == o.mType && mController == o.mController && mCode == o.mCode;
        }
    };

    MessageRecorder()
    {
        Input::SetInputMessageHandler([this](uint32_t id, const InputEvent& event) {
            std::lock_guard<std::mutex> guard(mLock);
            mMessages.push_back({id, event.type, event.controller, event.code});
            mEvents.push_back(event);
        });
    }
    ~MessageRecorder() { Input::SetInputMessageHandler(nullptr); }

    std::vector<Message> Take()
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<Message> out;
        out.swap(mMessages);
        mEvents.clear();
        return out;
    }
    std::vector<InputEvent> Events()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }

private:
    std::mutex mLock;
    std::vector<Message> mMessages;
    std::vector<InputEvent> mEvents;
};

inline MessageRecorder::Message Pad(InputEventType type, uint32_t slot, int32_t code)
{
    return {Input::kMessageInputEvent, type, slot, code};
}
inline MessageRecorder::Message CaptureEnded()
{
    return {Input::kMessageCaptureFinished, IE_Null, 0, 0};
}

inline std::ostream& operator<<(std::ostream& out, const MessageRecorder::Message& m)
{
    return out << "{" << m.mId << ", type " << int(m.mType) << ", pad " << m.mController << ", code " << m.mCode << "}";
}

}  // namespace input_test
