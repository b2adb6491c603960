#pragma once

// Fills the class table's rows of the classes this library builds. The
// player calls it once at start-up, before any movie makes its script world.

class GASScriptClassTable;

void GMvRegisterBuiltinClasses(GASScriptClassTable& table);
