// Feeds the game's action factory one smallest table for every type name the
// base factory registers and prints the names it could not make, then the
// tally. The spawning tables load their attribute files from the fixture
// folder given.
//
//   registry_probe <tests/fixtures folder>

#include <physfs.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "sim/attributes_manager.h"
#include "sim_game/drask_action_factory.h"
#include "tools/probes/minimal_action_tables.h"
#include "tools/probes/probe_process.h"

namespace {

const ActionTables::sMinimalTable* FindTable(const char* type)
{
    for (const auto& table : ActionTables::kBaseTables)
        if (std::strcmp(table.mType, type) == 0) return &table;
    return nullptr;
}

int Run(const char* fixtures)
{
    if (!PHYSFS_mount(fixtures, nullptr, 1)) {
        std::printf("cannot mount the fixture folder '%s'\n", fixtures);
        return 2;
    }
    Sim::cAttributesManager attributes;
    Sim::cAttributesManager::s_instance = &attributes;
    Sim::cDraskActionFactory factory;
    Sim::SimActionFactory::mTheFactory = &factory;

    const Sim::SimActionFactory::sRegistryEntry* registry = Sim::SimActionFactory::GetRegistry();
    unsigned created = 0;
    for (unsigned i = 0; i < Sim::SimActionFactory::kRegistrySize; ++i) {
        const char* type = registry[i].mName;
        const ActionTables::sMinimalTable* table = FindTable(type);
        std::unique_ptr<Sim::SimAction> action(table ? ActionTables::CreateAction(factory, *table) : nullptr);
        if (action)
            ++created;
        else
            std::printf("not created: %s%s\n", type, table ? "" : " (no table)");
    }
    std::printf("%u of %u actions created\n", created, Sim::SimActionFactory::kRegistrySize);

    Sim::SimActionFactory::mTheFactory = nullptr;
    Sim::cAttributesManager::s_instance = nullptr;
    return created == Sim::SimActionFactory::kRegistrySize ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: registry_probe <fixture folder>\n");
        return 2;
    }
    const char* fixtures = argv[1];
    return Probe::RunInProbeProcess(argv[0], [fixtures] { return Run(fixtures); });
}
