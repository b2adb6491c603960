#include "movieplayer/services/keyboard_state.h"

void GMvKeyboardState::KeyQueue::Put(const Entry& e)
{
    if (Count >= QueueSize) return;
    Entries[PutIndex] = e;
    PutIndex = (PutIndex + 1) % QueueSize;
    ++Count;
}

bool GMvKeyboardState::KeyQueue::Get(Entry* out)
{
    if (Count == 0) return false;
    *out = Entries[GetIndex];
    GetIndex = (GetIndex + 1) % QueueSize;
    --Count;
    return true;
}

void GMvKeyboardState::KeyQueue::Reset()
{
    for (Entry& e : Entries) e = Entry();
    PutIndex = GetIndex = Count = 0;
}

void GMvKeyboardState::SetKeyDown(int keyCode, unsigned char asciiCode, uint8_t specialKeys)
{
    if (!InRange(keyCode)) return;
    KeysDown[unsigned(keyCode) >> 3] |= uint8_t(1u << (unsigned(keyCode) & 7));
    Queue.Put({0, int16_t(keyCode), Type_KeyDown, asciiCode, specialKeys});
}

void GMvKeyboardState::SetKeyUp(int keyCode, unsigned char asciiCode, uint8_t specialKeys)
{
    if (!InRange(keyCode)) return;
    KeysDown[unsigned(keyCode) >> 3] &= uint8_t(~(1u << (unsigned(keyCode) & 7)));
    Queue.Put({0, int16_t(keyCode), Type_KeyUp, asciiCode, specialKeys});
}

void GMvKeyboardState::SetChar(unsigned int wcharCode)
{
    Queue.Put({wcharCode, 0, Type_Char, 0, 0x80});
}

void GMvKeyboardState::SetKeyToggled(int keyCode, bool on)
{
    switch (keyCode) {
    case Code_NumLock: NumToggled = on; break;
    case Code_CapsLock: CapsToggled = on; break;
    case Code_ScrollLock: ScrollToggled = on; break;
    default: break;
    }
}

bool GMvKeyboardState::IsKeyDown(int keyCode) const
{
    if (!InRange(keyCode)) return false;
    return (KeysDown[unsigned(keyCode) >> 3] & (1u << (unsigned(keyCode) & 7))) != 0;
}

bool GMvKeyboardState::IsKeyToggled(int keyCode) const
{
    switch (keyCode) {
    case Code_NumLock: return NumToggled;
    case Code_CapsLock: return CapsToggled;
    case Code_ScrollLock: return ScrollToggled;
    default: return false;
    }
}

bool GMvKeyboardState::GetQueueEntry(short* keyCode, unsigned char* asciiCode, unsigned int* wcharCode,
                                     unsigned* type, uint8_t* specialKeys)
{
    KeyQueue::Entry e;
    if (!Queue.Get(&e)) return false;
    if (keyCode) *keyCode = e.KeyCode;
    if (asciiCode) *asciiCode = e.AsciiCode;
    if (wcharCode) *wcharCode = e.WcharCode;
    if (type) *type = e.Type;
    if (specialKeys) *specialKeys = e.SpecialKeys;
    return true;
}

void GMvKeyboardState::NotifyListeners(GASStringContext* context, short keyCode, unsigned char asciiCode,
                                       unsigned int wcharCode, unsigned type)
{
    if (!pListener) return;
    if (type == Type_KeyDown)
        pListener->OnKeyDown(context, int(keyCode), asciiCode, wcharCode);
    else if (type == Type_KeyUp)
        pListener->OnKeyUp(context, int(keyCode), asciiCode, wcharCode);
}

void GMvKeyboardState::UpdateListeners(short keyCode, unsigned char asciiCode, unsigned int wcharCode)
{
    if (pListener) pListener->Update(int(keyCode), asciiCode, wcharCode);
}

void GMvKeyboardState::SetListener(IListener* listener)
{
    CleanupListener();
    if (!listener) return;
    // A listener hears one state at a time.
    if (listener->pAttachedState) listener->pAttachedState->CleanupListener();
    pListener = listener;
    listener->pAttachedState = this;
}

void GMvKeyboardState::ResetState()
{
    Queue.Reset();
    for (uint8_t& b : KeysDown) b = 0;
    NumToggled = CapsToggled = ScrollToggled = false;
}
