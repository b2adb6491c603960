#pragma once

// Standing in until the script Mouse and Stage classes are built: the
// listener the Mouse class sets on the movie root, and the Stage class's
// resize broadcast the root queues.

class GASEnvironment;
class GASFnCall;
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

class GASStageCtorFunction {
public:
    // Broadcasts "onResize" to the Stage object's listeners; nothing until
    // the Stage class exists.
    static void NotifyOnResize(const GASFnCall&) {}
};
