#pragma once

// Placeholder: the character state graphs are not built yet. Only what the
// application shell calls.

#include <map>
#include <string>

#include "foundation/singleton.h"

namespace StateGraph {

class cStateGraphManager : public cSingleton<cStateGraphManager> {
public:
    void ClearLuaOptions() { mLuaOptions.clear(); }
    void SetLuaOption(std::string name, float value) { mLuaOptions[std::move(name)] = value; }
    const std::map<std::string, float>& GetLuaOptions() const { return mLuaOptions; }

    float mLoadTime = 0.0f;  // accumulated state-graph load time

private:
    std::map<std::string, float> mLuaOptions;
};

class cTransitionFactory {
public:
    virtual ~cTransitionFactory() = default;
    static cTransitionFactory* mTheFactory;
};

}  // namespace StateGraph
