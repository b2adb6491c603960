#include "movieplayer/player_setup.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "movieplayer/audio/audio.h"
#include "movieplayer/binding/font_lib.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_map.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/sound/sound_renderer_snd.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/static_text_character.h"
#include "movieplayer/vfs_file_opener.h"
#include "platform/sound/sound_system.h"

const GASScriptClassTable& GMvHostClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

class GMvPlayerLoader::Parts {
public:
    // Roots made by a player loader: its class table and, before the first
    // frame runs, its character factory.
    class PlayerInstanceCreator : public GMvMovieInstanceCreator {
    public:
        PlayerInstanceCreator(const GASScriptClassTable* classes, GMvCharacterFactory* factory)
            : pClasses(classes), pFactory(factory)
        {
        }
        GMvMovieView* CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& params,
                                     bool initFirstFrame) const override
        {
            GMvMovieRoot* root = GMvMovieRoot::CreateInstance(def, params, false, pClasses);
            if (!root) return nullptr;
            if (pFactory) root->SetCharacterFactory(pFactory);
            if (initFirstFrame) root->Advance(0.0f, 0);
            return root;
        }

    private:
        const GASScriptClassTable* pClasses;
        GMvCharacterFactory* pFactory;  // not held
    };

    ~Parts()
    {
        Audio = nullptr;
        // Its update threads end here, before the mixer it plays through.
        if (SoundRenderer) SoundRenderer->Finalize();
        SoundRenderer = nullptr;
        if (SilentMixer) SilentMixer->Release();
    }

    std::unique_ptr<GMvEditTextFactory> EditText;
    std::unique_ptr<GMvStaticTextFactory> StaticText;
    std::unique_ptr<PlayerInstanceCreator> Creator;
    GPtr<GMvState> PNG, Preprocess, FontProvider, FontMap, FontLib, Audio, Log;
    GPtr<GMvFileOpenerBase> Opener;
    GPtr<GMvTranslator> Translator;
    GPtr<GMvRenderConfig> RenderConfig;
    GPtr<GSoundRendererSnd> SoundRenderer;
    snd::System* SilentMixer = nullptr;
};

GMvPlayerLoader::GMvPlayerLoader(const LoaderConfig& loaderConfig, const GMvPlayerConfig& config)
    : GMvLoader(loaderConfig), Config(config), pParts(std::make_unique<Parts>())
{
}

GMvPlayerLoader::~GMvPlayerLoader()
{
    // Definitions may outlive the loader: they make no more roots that
    // would point at the factories going now.
    if (GMvLoaderImpl* impl = GetLoaderImpl()) impl->SetInstanceCreator(nullptr);
}

bool GMvPlayerLoader::Build()
{
    GMvLoaderImpl* impl = GetLoaderImpl();
    if (!impl) return false;
    Parts& p = *pParts;
    p.Opener = Config.Opener;
    p.Log = GPtr<GMvState>(Config.Log.GetPtr());
    if (Config.Images) p.PNG = GPtr<GMvState>::Adopt(new GMvPNGSupport);
    if (Config.KeepImageData) {
        GPtr<GMvState> creator = GPtr<GMvState>::Adopt(new GMvImageCreator(true));
        SetState(GMvState_ImageCreator, creator.GetPtr());
    }
    if (Config.TextStates) {
        p.Preprocess = GPtr<GMvState>::Adopt(new GMvPreprocessParams);
        p.Translator = Config.Translator ? Config.Translator : GPtr<GMvTranslator>::Adopt(new GMvTranslator);
    }
    if (Config.Fonts) {
        auto* provider = new GMvFontProviderFT2(static_cast<FT_Library>(Config.FreeType));
        provider->MapFontToFile(Config.FontName.c_str(), 0, Config.FontFile.c_str());
        if (Config.SystemFonts) {
            std::shared_ptr<GMvSystemFontMatcher> matcher =
                Config.FontMatcher ? Config.FontMatcher : GMvCreateSystemFontMatcher();
            if (!matcher && Config.Log)
                Config.Log->LogWarning("Warning: the system font matcher did not start; device fonts that no "
                                       "mapping lists draw nothing\n");
            provider->SetSystemFontMatcher(std::move(matcher));
        }
        p.FontProvider = GPtr<GMvState>::Adopt(provider);
        auto* map = new GMvFontMap;
        for (const std::string& alias : Config.FontAliases) map->MapFont(alias.c_str(), Config.FontName.c_str());
        p.FontMap = GPtr<GMvState>::Adopt(map);
        p.FontLib = GPtr<GMvState>::Adopt(new GMvFontLib);
    }

    snd::System* mixer = Config.Sound == GMvPlayerConfig::SoundKind::System ? Config.SoundSystem : nullptr;
    // A mixer without an output device: nothing pulls it, so it stays silent
    // and sounds never advance, as a headless player needs.
    if (Config.Sound == GMvPlayerConfig::SoundKind::Silent && snd::System::Create(&p.SilentMixer) == snd::OK) {
        if (p.SilentMixer->SetOutput(snd::OutputType::None) == snd::OK && p.SilentMixer->Init(32) == snd::OK) {
            mixer = p.SilentMixer;
        } else {
            p.SilentMixer->Release();
            p.SilentMixer = nullptr;
        }
    }
    if (mixer) {
        const bool threaded = mixer != p.SilentMixer;
        p.SoundRenderer = GPtr<GSoundRendererSnd>::Adopt(GSoundRendererSnd::CreateSoundRenderer());
        if (p.SoundRenderer && p.SoundRenderer->Initialize(mixer, threaded, threaded)) {
            p.Audio = GPtr<GMvState>::Adopt(
                new GMvAudio(p.SoundRenderer.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
        } else {
            if (p.SoundRenderer) p.SoundRenderer->Finalize();
            p.SoundRenderer = nullptr;
        }
    }
    if (Config.TextFields) {
        p.EditText = std::make_unique<GMvEditTextFactory>();
        p.StaticText = std::make_unique<GMvStaticTextFactory>(p.EditText.get());
    }
    const GASScriptClassTable* classes = Config.Classes ? Config.Classes : &GMvHostClassTable();
    p.Creator = std::make_unique<Parts::PlayerInstanceCreator>(classes, p.StaticText.get());
    impl->SetTagLoaderTables(&GMvMovieTagLoaders());
    impl->SetInstanceCreator(p.Creator.get());

    ConfigureStates(*this);
    if (Config.Sound != GMvPlayerConfig::SoundKind::None && !p.Audio) {
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
        if (log) log->LogWarning("Warning: the movie sound renderer did not start; movies play silently\n");
    }
    return true;
}

void GMvPlayerLoader::ConfigureStates(GMvStateBag& bag) const
{
    const Parts& p = *pParts;
    auto set = [&bag](unsigned type, GMvState* state) {
        if (state) bag.SetState(type, state);
    };
    set(GMvState_PNGSupport, p.PNG.GetPtr());
    set(GMvState_FileOpener, p.Opener.GetPtr());
    set(GMvState_RenderConfig, p.RenderConfig.GetPtr());
    set(GMvState_PreprocessParams, p.Preprocess.GetPtr());
    set(GMvState_FontProvider, p.FontProvider.GetPtr());
    set(GMvState_FontMap, p.FontMap.GetPtr());
    set(GMvState_FontLib, p.FontLib.GetPtr());
    set(GMvState_Translator, p.Translator.GetPtr());
    set(GMvState_Audio, p.Audio.GetPtr());
    set(GMvState_Log, p.Log.GetPtr());
}

GMvState* GMvPlayerLoader::GetFontProvider() const
{
    return pParts->FontProvider.GetPtr();
}

void GMvPlayerLoader::SetRenderConfig(GMvRenderConfig* config)
{
    pParts->RenderConfig = GPtr<GMvRenderConfig>(config);
    SetState(GMvState_RenderConfig, config);
}

void GMvPlayerLoader::SetTranslator(GMvTranslator* translator)
{
    pParts->Translator =
        translator ? GPtr<GMvTranslator>(translator) : GPtr<GMvTranslator>::Adopt(new GMvTranslator);
    SetState(GMvState_Translator, pParts->Translator.GetPtr());
}

std::unique_ptr<GMvPlayerLoader> GMvCreatePlayerLoader(const GMvPlayerConfig& config)
{
    GMvLoader::LoaderConfig loaderConfig;
    loaderConfig.DefaultLoadFlags = config.DefaultLoadFlags;
    loaderConfig.Opener = config.Opener ? config.Opener : GPtr<GMvFileOpenerBase>::Adopt(new GMvVfsFileOpener);
    loaderConfig.Zlib = GPtr<GMvZlibSupportBase>::Adopt(new GMvZlibSupport);
    if (config.Images) loaderConfig.Jpeg = GPtr<GMvJpegSupportBase>::Adopt(new GMvJpegSupport);
    if (config.RenderCaches) {
        loaderConfig.CreateMeshCacheManager = &GMvMeshCacheManager::CreateState;
        loaderConfig.CreateFontCacheManager = &GMvFontCacheManager::CreateForLoader;
    }
    GMvPlayerConfig own = config;
    own.Opener = loaderConfig.Opener;
    std::unique_ptr<GMvPlayerLoader> loader(new GMvPlayerLoader(loaderConfig, own));
    if (!loader->Build()) {
        if (config.Log) config.Log->LogError("Error: the movie player's loader could not be made\n");
        return nullptr;
    }
    return loader;
}
