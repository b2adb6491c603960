#pragma once

// The movie root's one record of the keyboard: held key codes, the three
// lock toggles, a fixed ring of the key events it was told about, and the
// one listener through which key events reach the script Key class.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

class GASStringContext;

class GMvKeyboardState : public GRefCountBaseNTS<GMvKeyboardState, 326> {
public:
    // Codes above this are not keys.
    static constexpr unsigned MaxKeyCode = 228;
    static constexpr unsigned QueueSize = 100;
    // The event types the queue records (the movie's event numbers).
    enum : unsigned { Type_KeyDown = 5, Type_KeyUp = 6, Type_Char = 13 };
    enum : int { Code_CapsLock = 20, Code_NumLock = 144, Code_ScrollLock = 145 };

    // The state and its listener know of each other, so that whichever goes
    // first unhooks the other: no key event reaches a listener that is gone.
    class IListener {
    public:
        IListener() = default;
        IListener(const IListener&) = delete;
        IListener& operator=(const IListener&) = delete;
        virtual ~IListener() { DetachFromKeyboardState(); }
        virtual void OnKeyDown(GASStringContext* context, int keyCode, unsigned char asciiCode,
                               unsigned int wcharCode) = 0;
        virtual void OnKeyUp(GASStringContext* context, int keyCode, unsigned char asciiCode,
                             unsigned int wcharCode) = 0;
        virtual void Update(int keyCode, unsigned char asciiCode, unsigned int wcharCode) = 0;

    protected:
        // Stops hearing the state this listener is set on, if any.
        void DetachFromKeyboardState()
        {
            if (pAttachedState) pAttachedState->CleanupListener();
        }

    private:
        friend class GMvKeyboardState;
        GMvKeyboardState* pAttachedState = nullptr;
    };

    struct KeyQueue {
        struct Entry {
            uint32_t WcharCode = 0;
            int16_t KeyCode = 0;
            uint32_t Type = 0;
            uint8_t AsciiCode = 0;
            uint8_t SpecialKeys = 0;
        };
        Entry Entries[QueueSize];
        uint32_t PutIndex = 0;
        uint32_t GetIndex = 0;
        uint32_t Count = 0;

        // A full ring drops the new entry.
        void Put(const Entry& e);
        bool Get(Entry* out);
        void Reset();
    };

    GMvKeyboardState() = default;
    ~GMvKeyboardState() { CleanupListener(); }
    GMvKeyboardState(const GMvKeyboardState&) = delete;
    GMvKeyboardState& operator=(const GMvKeyboardState&) = delete;

    void SetKeyDown(int keyCode, unsigned char asciiCode, uint8_t specialKeys);
    void SetKeyUp(int keyCode, unsigned char asciiCode, uint8_t specialKeys);
    void SetChar(unsigned int wcharCode);
    void SetKeyToggled(int keyCode, bool on);
    bool IsKeyDown(int keyCode) const;
    bool IsKeyToggled(int keyCode) const;
    // The oldest queued event, removed; false (outputs untouched) when none.
    // specialKeys may be null.
    bool GetQueueEntry(short* keyCode, unsigned char* asciiCode, unsigned int* wcharCode, unsigned* type,
                       uint8_t* specialKeys);
    unsigned GetQueueCount() const { return Queue.Count; }

    // Key down (5) and key up (6) reach the listener; other types nothing.
    void NotifyListeners(GASStringContext* context, short keyCode, unsigned char asciiCode, unsigned int wcharCode,
                         unsigned type);
    void UpdateListeners(short keyCode, unsigned char asciiCode, unsigned int wcharCode);
    // Not held: the listener clears itself (CleanupListener) before it goes.
    void SetListener(IListener* listener);
    void CleanupListener()
    {
        if (pListener) pListener->pAttachedState = nullptr;
        pListener = nullptr;
    }
    IListener* GetListener() const { return pListener; }
    // Forgets the queue, held keys and toggles; the listener stays.
    void ResetState();

private:
    static bool InRange(int keyCode) { return unsigned(keyCode) <= MaxKeyCode; }

    IListener* pListener = nullptr;
    KeyQueue Queue;
    uint8_t KeysDown[(MaxKeyCode + 8) / 8] = {};
    bool NumToggled = false;
    bool CapsToggled = false;
    bool ScrollToggled = false;
};
