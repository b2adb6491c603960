#pragma once

// The movie root's one mouse listener, which the script Mouse class is: the
// root's input pass hands it every move, button change and wheel turn.

class GASEnvironment;
class GMvASCharacter;

class GMvASMouseListener {
public:
    virtual ~GMvASMouseListener() {}
    virtual void OnMouseMove(GASEnvironment* env, unsigned mouseIndex) = 0;
    virtual void OnMouseDown(GASEnvironment* env, unsigned mouseIndex, unsigned button, GMvASCharacter* target) = 0;
    virtual void OnMouseUp(GASEnvironment* env, unsigned mouseIndex, unsigned button, GMvASCharacter* target) = 0;
    virtual void OnMouseWheel(GASEnvironment* env, unsigned mouseIndex, int delta, GMvASCharacter* target) = 0;
    // No script listener is registered.
    virtual bool IsEmpty() const = 0;
};
