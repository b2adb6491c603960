#pragma once

#include "movieplayer/kernel/refcount.h"

// Placeholder until movie loading builds the image creator: image file keys
// hold it counted and compare it by identity; creating images comes with the
// image infos.
class GMvImageCreator : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(12);

    GMvImageCreator() : GMvState(StateTypeNumber) {}
};
