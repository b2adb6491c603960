#pragma once

// Placeholder of the developer command library until it is built.
void RegisterLuaDraskFunctions();
