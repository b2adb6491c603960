#pragma once

// Fills the class table's rows of the classes and global functions this
// library builds (ExternalInterface, Stage, System.capabilities, the
// interval timers, Key, Mouse, Selection, LoadVars and MovieClipLoader) and
// of the text classes (TextField, TextFormat, TextSnapshot). The player
// calls it once at start-up, after the libraries below it filled theirs,
// before any movie makes its script world.

class GASScriptClassTable;

void GMvRegisterHostClasses(GASScriptClassTable& table);
