#pragma once

// The class table a player hands its loaders (GMvInstallMovieInstances):
// every row that the built-in classes and the global functions fill, made
// once and never changed afterwards. Rows of libraries not yet built stay
// placeholders.

class GASScriptClassTable;

const GASScriptClassTable& GMvPlayerClassTable();
