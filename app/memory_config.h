#pragma once

// The small-object pools of the application, handed to the memory manager.
void ConfigureMemoryManager();
// An empty hook, called once after the memory manager starts.
void SetMemoryBudgets();

// The size of the one arena the program allocates at start-up.
constexpr unsigned int kMemoryArenaSize = 0x16C00000u;
