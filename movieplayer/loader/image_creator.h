#pragma once

#include "movieplayer/kernel/refcount.h"

// Placeholder until movie loading builds the image creator (state type 12):
// image file keys hold it counted and compare it by identity, and loads ask
// whether it keeps image data. Creating images comes with the image infos.
class GMvImageCreator : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(12);

    explicit GMvImageCreator(bool keepImageData = false) : GMvState(StateTypeNumber), KeepImageData(keepImageData) {}
    bool IsKeepingImageData() const { return KeepImageData; }

private:
    bool KeepImageData;
};
