#pragma once

// The tag loaders of movie files and the tables that route every tag code to
// them. The tables keep the layout of the loader's default tables and put the
// loaders built here in their slots; a host installs them on its loader.

#include "movieplayer/loader/file_format.h"

class GMvLoader;

// The tables with every loader that exists.
const GMvTagLoaderTables& GMvMovieTagLoaders();
// Installs those tables on a loader, for the loads it starts.
void GMvInstallTagLoaders(GMvLoader* loader);

// Control and metadata tags.
void GMv_FileAttributesLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_MetadataLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_FrameLabelLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_SetTabIndexLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineVideoStream(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineGradientMapLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_Scale9GridLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_ExporterInfoLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);

// Character definitions.
void GMv_DefineShapeLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineShapeMorphLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_ButtonCharacterLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_SpriteLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineFontLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineFontInfoLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineEditTextLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_CSMTextSettings(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineTextLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);

// Display-list tags.
void GMv_PlaceObjectLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_PlaceObject2Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_PlaceObject3Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_RemoveObjectLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_RemoveObject2Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_SetBackgroundColorLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);

// Sound tags, read by the audio state's sound tag reader.
void GMv_DefineSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_StartSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_ButtonSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineExternalSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_DefineExternalStreamSoundLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_SoundStreamHeadLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
void GMv_SoundStreamBlockLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
