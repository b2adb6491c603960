#pragma once

// Loaders of the tags that publish characters under names and that use
// characters published by other movie files.

#include "movieplayer/loader/load_process.h"

void GMv_ExportLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_ImportLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
