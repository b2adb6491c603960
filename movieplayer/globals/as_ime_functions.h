#pragma once

// The global functions through which scripts talk to the movie's input
// method manager (state 27). Without a manager they do nothing, and the
// input language reads "UNKNOWN".

class GASFnCall;

void GAS_GlobalIMECommand(const GASFnCall& fn);
void GAS_SetIMECandidateListStyle(const GASFnCall& fn);
void GAS_GetIMECandidateListStyle(const GASFnCall& fn);
void GAS_GetInputLanguage(const GASFnCall& fn);
