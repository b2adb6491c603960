#pragma once

// System.capabilities: what the player offers, as fixed read-only members
// and live answers (audio, input method editor, screen size, the server
// string that packs them all).

#include <string>

#include "movieplayer/script/as_prototypes.h"

class GMvMovieRoot;

class GASCapabilitiesCtorFunction : public GASCFunctionObject {
public:
    explicit GASCapabilitiesCtorFunction(GASStringContext* sc);

    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    // Every write from a script is dropped.
    bool SetMember(GASEnvironment*, const GASString&, const GASValue&, const GASPropFlags& = GASPropFlags()) override
    {
        return false;
    }
    bool SetMemberRaw(GASStringContext*, const GASString&, const GASValue&,
                      const GASPropFlags& = GASPropFlags()) override
    {
        return false;
    }
    GASObject* CreateNewObject(GASEnvironment*) override { return nullptr; }

    static GASFunctionRef Register(GASGlobalContext* gc);
};

// The live answers, read from the movie's states and viewport.
struct GMvCapabilityState {
    bool HasRenderer = false;
    unsigned RenderCaps = 0;  // 0x1 no MP3, 0x4 no streaming audio
    bool HasIME = false;
    int BufferWidth = 0;
    int BufferHeight = 0;
};
GMvCapabilityState GMvReadCapabilities(GMvMovieRoot* root);
// The URL-encoded summary ("A=t&MP3=..."), built again on every read.
std::string GMvCapabilitiesServerText(const GMvCapabilityState& state);
GASString GMvCapabilities_ServerString(GASEnvironment* env);
// Letters and digits as they are, every other byte as %XX (upper-case hex).
void GMvCapabilitiesEscape(const char* text, std::string* out);
