#include "app/memory_config.h"

#include "foundation/memory_manager.h"

void ConfigureMemoryManager()
{
    static const SOAPoolEntry kPools[] = {
        {16, 150000}, {32, 62500}, {64, 75000}, {128, 30000}, {256, 15000}, {512, 7500}, {1024, 2000},
    };
    static const SOAConfigInfo kConfig{int(sizeof kPools / sizeof kPools[0]), kPools};
    MemoryManager::ConfigureSmallBlockPool(kConfig);
}

void SetMemoryBudgets() {}
