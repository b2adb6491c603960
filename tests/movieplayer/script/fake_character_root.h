#pragma once

// A movie root as script characters see it, recording what they ask of it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/as_character.h"

class FakeCharacterRoot : public GMvCharacterRoot {
public:
    explicit FakeCharacterRoot(GASStringManager* strings, GMvMovieRoot* movieRoot = nullptr)
        : pStrings(strings), pMovieRoot(movieRoot)
    {
    }
    GMvMovieRoot* GetMovieRoot() override { return pMovieRoot; }
    GASStringManager* GetStringManager() override { return pStrings; }
    GASString CreateNewInstanceName() override
    {
        return pStrings->CreateString(("instance" + std::to_string(++NamesMade)).c_str());
    }
    GMvASCharacter* FindTarget(const GASString& path) override
    {
        Lookups.push_back(path.ToCStr());
        auto it = Targets.find(path.ToCStr());
        return it == Targets.end() ? nullptr : it->second;
    }
    void SetDirtyFlag() override { ++DirtyCount; }
    void AddToPlayList(GMvASCharacter* c) override { PlayList.push_back(c); }
    void RemoveFromPlayList(GMvASCharacter* c) override
    {
        ++PlayListRemovals;
        PlayList.erase(std::remove(PlayList.begin(), PlayList.end(), c), PlayList.end());
    }
    void AddTopmostLevelCharacter(GMvASCharacter* c) override { Topmost.push_back(c); }
    void RemoveTopmostLevelCharacter(GMvASCharacter* c) override
    {
        Topmost.erase(std::remove(Topmost.begin(), Topmost.end(), c), Topmost.end());
    }
    void OnCharacterUnloading(GMvASCharacter* c) override { Unloading.push_back(c); }
    void ModifyOptimizedPlayList(GMvASCharacter* c) override
    {
        const bool in = (c->CharFlags & GMvASCharacter::Flag_InOptimizedList) != 0;
        const int status = c->CheckAdvanceStatus(in);
        if (status != 0) c->CharFlags = status > 0 ? (c->CharFlags | GMvASCharacter::Flag_InOptimizedList)
                                                   : (c->CharFlags & ~uint32_t(GMvASCharacter::Flag_InOptimizedList));
        ++AdvanceStatusChecks;
    }
    const GMvDragState* GetDragState() const override { return Drag.pCharacter ? &Drag : nullptr; }
    GPoint<float> GetMousePosition() const override { return Mouse; }
    void UpdateKeyListeners(int keyCode, unsigned char asciiCode, unsigned wcharCode) override
    {
        KeyUpdates.push_back({keyCode, asciiCode, wcharCode});
    }
    struct KeyUpdate {
        int KeyCode;
        unsigned char AsciiCode;
        unsigned WcharCode;
        bool operator==(const KeyUpdate&) const = default;
    };
    std::vector<KeyUpdate> KeyUpdates;

    GMvDragState Drag;
    GPoint<float> Mouse{0, 0};

    GASStringManager* pStrings;
    GMvMovieRoot* pMovieRoot;
    unsigned NamesMade = 0;
    unsigned DirtyCount = 0;
    unsigned PlayListRemovals = 0;
    unsigned AdvanceStatusChecks = 0;
    std::map<std::string, GMvASCharacter*> Targets;
    std::vector<std::string> Lookups;
    std::vector<GMvASCharacter*> PlayList;
    std::vector<GMvASCharacter*> Topmost;
    std::vector<GMvASCharacter*> Unloading;
};
