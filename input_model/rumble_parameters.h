#pragma once

// A rumble request as the simulation hands it to the input devices: an
// intensity envelope over normalised time (0 at the start, 1 at the end of the
// duration), values 0 to 1. It lives below the simulation, which raises it.

#include "foundation/geometry/keyframed_envelope.h"

struct RumbleParameters {
    RumbleParameters() : RumbleParameters(0.0f, 0.0f) {}
    RumbleParameters(float duration, float intensity) : mDuration(duration), mEnvelope(Flat(intensity)), mLooping(false)
    {
    }
    RumbleParameters(float duration, const Util::KeyframedEnvelope<float>& envelope)
        : mDuration(duration), mEnvelope(envelope), mLooping(false)
    {
    }

    // The two keys (0, intensity) and (1, intensity).
    static Util::KeyframedEnvelope<float> Flat(float intensity)
    {
        Util::KeyframedEnvelope<float> envelope;
        envelope.mPoints.push_back({0.0f, intensity});
        envelope.mPoints.push_back({1.0f, intensity});
        return envelope;
    }

    float mDuration;  // seconds; must be above 0 to be accepted
    Util::KeyframedEnvelope<float> mEnvelope;
    bool mLooping;
};
