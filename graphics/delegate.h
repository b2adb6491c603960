#pragma once

// A call of one member function on one object, comparable for equality (same
// object, same member function), so handler lists can remove what they added.

template <class R>
class Delegate0 {
public:
    Delegate0() = default;
    template <class T>
    Delegate0(T* object, R (T::*method)())
        : mObject(object), mThunk(&Thunk<T>), mMethod(reinterpret_cast<Method>(method))
    {
    }

    R operator()() const { return mThunk(mObject, mMethod); }
    explicit operator bool() const { return mObject != nullptr; }
    bool operator==(const Delegate0& o) const
    {
        return mObject == o.mObject && mThunk == o.mThunk && mMethod == o.mMethod;
    }

private:
    struct Unknown {};
    using Method = R (Unknown::*)();
    template <class T>
    static R Thunk(void* object, Method method)
    {
        return (static_cast<T*>(object)->*reinterpret_cast<R (T::*)()>(method))();
    }

    void* mObject = nullptr;
    R (*mThunk)(void*, Method) = nullptr;
    Method mMethod = nullptr;
};

template <class T, class R>
Delegate0<R> MakeDelegate(T* object, R (T::*method)())
{
    return Delegate0<R>(object, method);
}
