#pragma once

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/wordwrap/ww_helper.h"

// Text translation and word wrapping (state type 3).
class GMvTranslator : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_Translator;

    enum WordWrappingType : uint32_t {
        WWT_Default = 0,
        WWT_Asian = GMvWWHelper::Mode_Break,
        WWT_Prohibition = GMvWWHelper::Mode_NoBreakTable,
        WWT_NoHangulWrap = GMvWWHelper::Mode_KeepHangul,
        WWT_Hyphenation = GMvWWHelper::Mode_Hyphenation,
    };

    class TranslateInfo {
    public:
        // ResultFlags: a result was set, and it is HTML. Flags (the
        // request): the key is HTML.
        enum : uint32_t { Flag_Translated = 0x1, Flag_ResultHtml = 0x2, Flag_KeyIsHtml = 0x10 };
        const wchar_t* Key = nullptr;
        std::vector<wchar_t>* Result = nullptr;
        const char* TextFieldName = nullptr;
        uint32_t Flags = 0;
        uint32_t ResultFlags = 0;

        // UTF-8 text; length in bytes, -1 up to the terminating zero.
        void SetResult(const char* text, int length = -1);
        // Wide text; length in characters, -1 for the whole text.
        void SetResult(const wchar_t* text, int length = -1);
    };

    struct LineFormatDesc {
        const wchar_t* Paragraph = nullptr;
        unsigned ParagraphLength = 0;
        const float* CharWidths = nullptr;  // cumulative from the line start
        unsigned LineFirstChar = 0;
        unsigned LineCharCount = 0;
        float AvailableWidth = 0;
        float HyphenWidth = 0;
        unsigned WrapPos = 0;
        bool Hyphenate = false;
    };

    explicit GMvTranslator(uint32_t wrapMode = 0) : GMvState(StateTypeNumber), WrapMode(wrapMode) {}

    // Cap_ReceiveHtml: HTML keys are given as HTML; without it, as their
    // plain text. Cap_StripTrailingNewLines: that plain text loses its
    // trailing new lines.
    enum Caps : unsigned { Cap_ReceiveHtml = 0x1, Cap_StripTrailingNewLines = 0x2 };
    virtual unsigned GetCaps() const { return 0; }
    virtual void Translate(TranslateInfo*) {}
    virtual bool OnWordWrapping(LineFormatDesc* desc);

    uint32_t WrapMode;
};

// Preprocessing parameters (state type 26): with them, shapes are
// tessellated while they load, at this scale, with edge anti-aliasing when
// the flag is set.
class GMvPreprocessParams : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_PreprocessParams;
    explicit GMvPreprocessParams(float scale = 1.0f, bool edgeAA = true)
        : GMvState(StateTypeNumber), Scale(scale), EdgeAA(edgeAA)
    {
    }
    float Scale;
    bool EdgeAA;
};

// Image packing at bind time (state type 32).
class GMvImagePackParamsBase : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_ImagePackParams;
    struct TextureConfig {
        uint32_t Values[3] = {};
    };
    GMvImagePackParamsBase() : GMvState(StateTypeNumber) {}
    void SetTextureConfig(const TextureConfig& config) { Config = config; }
    const TextureConfig& GetTextureConfig() const { return Config; }

private:
    TextureConfig Config;
};
