// The movie's tag tables: the loader's table layout with the loaders of
// this library in their slots.
#include "movieplayer/loader/bitmap_tags.h"
#include "movieplayer/binding/export_tags.h"
#include "movieplayer/binding/font_texture_tag.h"
#include "movieplayer/loader/image_tags.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/tags/action_tags.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

GMvTagLoaderTables MakeMovieTables()
{
    GMvTagLoaderTables t = GMvTagLoaderTables::Default();
    auto set = [&t](std::initializer_list<int> codes, GMvTagLoaderFunc f) {
        for (int c : codes) {
            if (c >= GMvTagLoaderTables::GMVFirst)
                t.GMV[c - GMvTagLoaderTables::GMVFirst] = f;
            else
                t.SWF[c] = f;
        }
    };
    // Control and metadata tags.
    set({60}, GMv_DefineVideoStream);
    set({66}, GMv_SetTabIndexLoader);
    set({69}, GMv_FileAttributesLoader);
    set({43}, GMv_FrameLabelLoader);
    set({77}, GMv_MetadataLoader);
    set({78}, GMv_Scale9GridLoader);
    set({1000}, GMv_ExporterInfoLoader);
    set({1004}, GMv_DefineGradientMapLoader);
    // Character definitions.
    set({2, 22, 32, 83}, GMv_DefineShapeLoader);
    set({46, 84}, GMv_DefineShapeMorphLoader);
    set({7, 34}, GMv_ButtonCharacterLoader);
    set({39}, GMv_SpriteLoader);
    set({10, 48, 75, 1005}, GMv_DefineFontLoader);
    set({13, 62}, GMv_DefineFontInfoLoader);
    // Display-list tags.
    set({4}, GMv_PlaceObjectLoader);
    set({26}, GMv_PlaceObject2Loader);
    set({70}, GMv_PlaceObject3Loader);
    set({5}, GMv_RemoveObjectLoader);
    set({28}, GMv_RemoveObject2Loader);
    set({9}, GMv_SetBackgroundColorLoader);
    // Bitmaps, external images, font textures, exports and imports.
    set({8}, GMv_JpegTablesLoader);
    set({6}, GMv_DefineBitsJpegLoader);
    set({21}, GMv_DefineBitsJpeg2Loader);
    set({35}, GMv_DefineBitsJpeg3Loader);
    set({20, 36}, GMv_DefineBitsLossless2Loader);
    set({1001}, GMv_DefineExternalImageLoader);
    set({1009}, GMv_DefineExternalImageLoader2);
    set({1003}, GMv_DefineExternalGradientImageLoader);
    set({1008}, GMv_DefineSubImageLoader);
    set({1002}, GMv_FontTextureInfoLoader);
    set({56}, GMv_ExportLoader);
    set({57, 71}, GMv_ImportLoader);
    // Sound.
    set({14}, GMv_DefineSoundLoader);
    set({15}, GMv_StartSoundLoader);
    set({17}, GMv_ButtonSoundLoader);
    set({18, 45}, GMv_SoundStreamHeadLoader);
    set({19}, GMv_SoundStreamBlockLoader);
    set({1006}, GMv_DefineExternalSoundLoader);
    set({1007}, GMv_DefineExternalStreamSoundLoader);
    // Frame scripts.
    set({12}, GMv_DoActionLoader);
    set({59}, GMv_DoInitActionLoader);
    // Text fields.
    set({37}, GMv_DefineEditTextLoader);
    set({74}, GMv_CSMTextSettings);
    set({11, 33}, GMv_DefineTextLoader);
    return t;
}

}  // namespace

const GMvTagLoaderTables& GMvMovieTagLoaders()
{
    static const GMvTagLoaderTables tables = MakeMovieTables();
    return tables;
}

void GMvInstallTagLoaders(GMvLoader* loader)
{
    if (loader && loader->GetLoaderImpl()) loader->GetLoaderImpl()->SetTagLoaderTables(&GMvMovieTagLoaders());
}
