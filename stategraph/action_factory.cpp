#include "stategraph/action_factory.h"

#include <string>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/memory_manager.h"
#include "foundation/string_builder.h"
#include "level/level_resource.h"

namespace Sim {

SimActionFactory* SimActionFactory::mTheFactory = nullptr;

SimActionFactory::SimActionFactory()
{
    const sRegistryEntry* registry = GetRegistry();
    for (unsigned i = 0; i < kRegistrySize; ++i) {
        Creator creator;
        if (registry[i].mCreator) creator = registry[i].mCreator;
        Register(registry[i].mName, std::move(creator));
    }
}

SimActionFactory::~SimActionFactory() = default;

void SimActionFactory::Register(const char* typeName, Creator creator)
{
    const uint32_t hash = Util::HashI(typeName);
    mCreators[hash] = std::move(creator);
    auto& count = mCreationCounts[hash];
    if (!count) count = std::make_unique<std::atomic<uint32_t>>(0);
}

bool SimActionFactory::HasCreator(uint32_t typeHash) const
{
    const auto it = mCreators.find(typeHash);
    return it != mCreators.end() && it->second;
}

uint32_t SimActionFactory::GetCreationCount(uint32_t typeHash) const
{
    const auto it = mCreationCounts.find(typeHash);
    return it == mCreationCounts.end() ? 0 : it->second->load(std::memory_order_relaxed);
}

SimAction* SimActionFactory::CreateFromLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    std::string type;
    lua.GetString("Type", type);
    const uint32_t hash = Util::HashI(type.c_str());
    const auto it = mCreators.find(hash);
    if (it == mCreators.end()) {
        db::Log(db::GAME_ID, "unknown action type '%s'", type.c_str());
        return nullptr;
    }
    if (!it->second) {
        db::Log(db::GAME_ID, "action type '%s' has no creator", type.c_str());
        return nullptr;
    }
    SimAction* action = it->second(lua, tracker);
    if (!action) return nullptr;
    mCreationCounts.at(hash)->fetch_add(1, std::memory_order_relaxed);
    if (tracker) tracker->TrackLevelResource(*action);
    return action;
}

void SimActionFactory::MemReport(cStringBuilder& out) const
{
    out << "\nACTION MEMORY REPORT\n";
    int grandTotal = 0;
    for (const auto& [hash, count] : mCreationCounts) {
        unsigned total = 0;
        unsigned small = 0;
        MemoryManager::GetTotalAllocSize(hash, total, small);
        const int heap = int(total - small);
        grandTotal += heap + int(small);
        out << Util::LookUpHash(hash) << "\t" << int(count->load(std::memory_order_relaxed)) << "\t" << heap << "\t"
            << int(small) << "\n";
    }
    out << "grand total: " << grandTotal << "\n";
}

}  // namespace Sim
