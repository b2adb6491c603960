#pragma once

// Small pulsing icons in the lower left corner: saving, loading and a lost
// store connection. Only the oldest icon still showing is drawn.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "fx/graphics_port.h"

namespace Rendering {

enum StatusIconDisplayTimerType : uint32_t {
    StatusIconTimerNone = 0,
    StatusIconTimerShort = 1,
    StatusIconTimerLong = 2,
    StatusIconTimerExtended = 3,
};

// Seconds on a monotonic clock.
using StatusIconClock = std::function<double()>;

class StatusIcon {
public:
    StatusIcon(uint32_t bank, uint32_t texture, bool timeOnly, const StatusIconClock& clock)
        : mBank(bank), mTexture(texture), mTimeOnly(timeOnly), mClock(clock)
    {
    }

    bool Expired();
    void Render(GraphicsPort& graphics);

    StatusIconDisplayTimerType GetTimerType() const { return mTimerType; }
    uint8_t GetShowCount() const { return mShowCount; }

private:
    friend class StatusIconRenderer;
    double Elapsed() const { return mClock() - mStart; }
    // Whether its time is over, whatever its picture.
    bool TimeUp();
    // Its picture has reached the device and given the icon its size.
    bool Sized() const { return std::fabs(mWidth) >= 0.000001f || std::fabs(mHeight) >= 0.000001f; }
    static constexpr double kLongestShow = 10.0;  // seconds

    StatusIconDisplayTimerType mTimerType = StatusIconTimerNone;
    uint8_t mShowCount = 0;
    double mStart = 0.0;
    uint32_t mBank;
    uint32_t mTexture;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    bool mTimeOnly;
    bool mPictureShown = false;  // logged once, the first time it is drawn
    const StatusIconClock& mClock;
};

class StatusIconRenderer {
public:
    // Null graphics: the game's graphics layer; an empty clock: the game timer.
    explicit StatusIconRenderer(GraphicsPort* graphics = nullptr, StatusIconClock clock = {});
    StatusIconRenderer(const StatusIconRenderer&) = delete;
    StatusIconRenderer& operator=(const StatusIconRenderer&) = delete;

    StatusIcon* CreateStatusIcon(uint32_t bank, uint32_t texture, bool timeOnly);
    void DeleteStatusIcon(StatusIcon* icon);
    void AddIcon(StatusIcon* icon, StatusIconDisplayTimerType type);
    void RemoveIcon(StatusIcon* icon);
    void Render();

    const std::vector<StatusIcon*>& GetShown() const { return mShown; }

private:
    GraphicsPort& G() { return mGraphics ? *mGraphics : GetGraphics(); }

    GraphicsPort* mGraphics;
    StatusIconClock mClock;
    std::vector<StatusIcon*> mShown;
};

}  // namespace Rendering
