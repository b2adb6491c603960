#pragma once

// A callback bound to one object and one member function. Two delegates are
// equal when they name the same object and the same member function, which
// the registries rely on to refuse duplicates and to remove entries.

namespace QGraphics {

template <typename... Args>
class Delegate {
public:
    Delegate() = default;

    template <class T, void (T::*Method)(Args...)>
    static Delegate Bind(T* object)
    {
        return Delegate(object, &Invoke<T, Method>);
    }

    template <void (*Function)(Args...)>
    static Delegate BindFunction()
    {
        return Delegate(nullptr, &InvokeFree<Function>);
    }

    void operator()(Args... args) const { mThunk(mObject, args...); }
    explicit operator bool() const { return mThunk != nullptr; }
    bool operator==(const Delegate& o) const { return mObject == o.mObject && mThunk == o.mThunk; }

private:
    using Thunk = void (*)(void*, Args...);
    Delegate(void* object, Thunk thunk) : mObject(object), mThunk(thunk) {}

    template <class T, void (T::*Method)(Args...)>
    static void Invoke(void* object, Args... args)
    {
        (static_cast<T*>(object)->*Method)(args...);
    }
    template <void (*Function)(Args...)>
    static void InvokeFree(void*, Args... args)
    {
        Function(args...);
    }

    void* mObject = nullptr;
    Thunk mThunk = nullptr;
};

}  // namespace QGraphics
