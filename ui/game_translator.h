#pragma once

// The game's translator (the loader's state 3): text whose key begins "IDS_"
// shows the localised string; everything else stays as the movie has it.

#include "movieplayer/loader/translator.h"

namespace Util {
class LocalizationManager;
}

namespace UI {

class GameTranslator : public GMvTranslator {
public:
    // The strings of the given manager; null: the process's manager at each
    // call (none: keys show themselves).
    explicit GameTranslator(Util::LocalizationManager* strings = nullptr) : GMvTranslator(0), mStrings(strings) {}

    unsigned GetCaps() const override { return 0; }
    void Translate(TranslateInfo* info) override;
    // The movie player's own wrapping: no language-specific rules.
    bool OnWordWrapping(LineFormatDesc* desc) override;

    static constexpr unsigned kMaxKeyChars = 128;

private:
    Util::LocalizationManager* mStrings;
};

}  // namespace UI
