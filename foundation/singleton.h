#pragma once

// Base of the process-wide managers. The owner that creates a manager assigns
// s_instance right after construction and clears it after deletion.
template <typename T>
class cSingleton {
public:
    static T* s_instance;

    static T* GetInstance() { return s_instance; }

protected:
    cSingleton() = default;
    ~cSingleton() = default;
};

template <typename T>
T* cSingleton<T>::s_instance = nullptr;
