#pragma once

// Placeholder of the sound service until it is built: calls are logged.

class QuorSound {
public:
    static bool Initialize();
    static void Finalize();
    static bool Load(const char* project);
    static void SetFXVolume(float volume);
    static void SetMusicVolume(float volume);
};
