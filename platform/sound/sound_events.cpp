#include "platform/sound/sound_events.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "foundation/log.h"

namespace snd {

struct EventDef {
    std::string path;
    std::string group;
    std::string file;
    EventCategory* category = nullptr;
    float volume = 1.0f;
    bool loop = false;
    bool is3d = false;
    bool stream = false;
    Sound* sound = nullptr;
    bool loaded = false;
    Result loadResult = OK;  // a file that failed once is not read again
};

struct ProjectData {
    std::string name;
    std::vector<std::unique_ptr<EventDef>> events;
    std::unordered_map<std::string, EventDef*> byPath;
    std::vector<std::unique_ptr<EventGroup>> groups;
    std::vector<std::pair<std::string, ReverbProperties>> reverbs;
    std::unique_ptr<EventProject> handle;
};

namespace {

constexpr size_t kMaxLine = 512;
constexpr size_t kMaxName = 200;
constexpr int kMaxEntries = 4096;
constexpr const char* kMagic = "drask-sound-project";

bool ValidName(const std::string& s, bool path)
{
    if (s.empty() || s.size() > kMaxName) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || (path && c == '/');
        if (!ok) return false;
    }
    return true;
}

// Event paths are looked up without regard to case: the game's prefixes
// ("Drask/Character/") and a project's own name ("drask") differ in it.
std::string PathKey(std::string path)
{
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return path;
}

// A media file name: relative, below the media folder.
bool ValidFile(const std::string& s)
{
    if (!ValidName(s, true) || s.front() == '/' || s.back() == '/') return false;
    size_t start = 0;
    for (;;) {
        size_t slash = s.find('/', start);
        std::string part = s.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool ParseFloat(const std::string& s, float lo, float hi, float& out)
{
    if (s.empty() || s.size() > 32) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseUint(const std::string& s, uint32_t& out)
{
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    out = uint32_t(v);
    return true;
}

bool ParseBool(const std::string& s, bool& out)
{
    if (s == "0" || s == "1") {
        out = s == "1";
        return true;
    }
    return false;
}

float DistanceGain(float distance)
{
    return std::clamp(1.0f - (std::fabs(distance) - 0.5f), 0.0f, 1.0f);
}

struct CategoryEntry {
    std::string name, parent;
    float volume;
};
struct EventEntry {
    EventDef def;
    std::string category;
};
struct CueEntry {
    std::string name, event;
    uint32_t id;
};
struct ParamEntry {
    std::string name;
    uint32_t id;
    float value;
};

}  // namespace

// ---- parsing -----------------------------------------------------------------

Result EventSystem::ParseProject(const std::vector<uint8_t>& text, const std::string& file, ProjectData& out)
{
    std::vector<CategoryEntry> categories;
    std::vector<EventEntry> events;
    std::vector<CueEntry> cues;
    std::vector<ParamEntry> params;
    int lineNo = 0;
    bool sawMagic = false;
    auto fail = [&](const char* why) {
        db::Log(db::SND__ID, "Sound project %s, line %d: %s", file.c_str(), lineNo, why);
        return ERR_PROJECT_FORMAT;
    };
    // For what is checked once the whole file is read.
    auto failWhole = [&](const char* why) {
        db::Log(db::SND__ID, "Sound project %s: %s", file.c_str(), why);
        return ERR_PROJECT_FORMAT;
    };

    size_t pos = 0;
    int entries = 0;
    while (pos < text.size()) {
        size_t eol = pos;
        while (eol < text.size() && text[eol] != '\n') ++eol;
        ++lineNo;
        if (eol - pos > kMaxLine) return fail("line too long");
        std::string line(reinterpret_cast<const char*>(text.data()) + pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char c : line)
            if ((unsigned char)c < 0x20 && c != '\t') return fail("control character");
        // Split into words; '#' starts a comment.
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size() || line[i] == '#') break;
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            words.push_back(line.substr(start, i - start));
        }
        if (words.empty()) continue;
        if (!sawMagic) {
            if (words.size() != 2 || words[0] != kMagic || words[1] != "1")
                return fail("not a version 1 sound project");
            sawMagic = true;
            continue;
        }
        if (++entries > kMaxEntries) return fail("too many entries");
        const std::string& kind = words[0];
        if (words.size() < 2) return fail("entry without a name");
        const std::string& name = words[1];
        std::unordered_map<std::string, std::string> keys;
        for (size_t w = 2; w < words.size(); ++w) {
            size_t eq = words[w].find('=');
            if (eq == std::string::npos || eq == 0) return fail("expected key=value");
            if (!keys.emplace(words[w].substr(0, eq), words[w].substr(eq + 1)).second) return fail("repeated key");
        }
        auto take = [&](const char* key, std::string& value) {
            auto it = keys.find(key);
            if (it == keys.end()) return false;
            value = it->second;
            keys.erase(it);
            return true;
        };
        std::string v;
        if (kind == "project") {
            if (!out.name.empty() || !ValidName(name, false)) return fail("bad or repeated project name");
            out.name = name;
        } else if (kind == "category") {
            CategoryEntry c{name, "master", 1.0f};
            if (!ValidName(name, false) || name == "master") return fail("bad category name");
            if (take("parent", v)) c.parent = v;
            if (take("volume", v) && !ParseFloat(v, 0.0f, 1.0f, c.volume)) return fail("bad volume");
            bool parentKnown = c.parent == "master";
            for (auto& other : categories) {
                if (other.name == name) return fail("repeated category");
                if (other.name == c.parent) parentKnown = true;
            }
            if (!parentKnown) return fail("unknown parent category");
            categories.push_back(c);
        } else if (kind == "event") {
            if (out.name.empty()) return fail("event before the project line");
            EventEntry e;
            e.def.path = name;
            if (!ValidName(name, true) || name.compare(0, out.name.size() + 1, out.name + "/") != 0)
                return fail("event path outside the project");
            size_t g = out.name.size() + 1;
            size_t slash = name.find('/', g);
            if (slash == std::string::npos || slash == g || slash + 1 >= name.size())
                return fail("event path needs a group and a name");
            e.def.group = name.substr(g, slash - g);
            if (!take("file", e.def.file) || !ValidFile(e.def.file)) return fail("bad media file name");
            e.category = "master";
            if (take("category", v)) e.category = v;
            bool known = e.category == "master";
            for (auto& c : categories) known = known || c.name == e.category;
            if (!known) return fail("unknown category");
            if (take("volume", v) && !ParseFloat(v, 0.0f, 1.0f, e.def.volume)) return fail("bad volume");
            if (take("loop", v) && !ParseBool(v, e.def.loop)) return fail("bad loop flag");
            if (take("stream", v) && !ParseBool(v, e.def.stream)) return fail("bad stream flag");
            if (take("mode", v)) {
                if (v != "2d" && v != "3d") return fail("bad mode");
                e.def.is3d = v == "3d";
            }
            for (auto& other : events)
                if (PathKey(other.def.path) == PathKey(name)) return fail("repeated event");
            events.push_back(std::move(e));
        } else if (kind == "cue") {
            CueEntry c{name, "", 0};
            if (!ValidName(name, true)) return fail("bad cue name");
            if (!take("id", v) || !ParseUint(v, c.id)) return fail("bad cue id");
            if (!take("event", c.event)) return fail("cue without an event");
            cues.push_back(c);
        } else if (kind == "parameter") {
            ParamEntry p{name, 0, 0.0f};
            if (!ValidName(name, true)) return fail("bad parameter name");
            if (!take("id", v) || !ParseUint(v, p.id)) return fail("bad parameter id");
            if (take("value", v) && !ParseFloat(v, -1e6f, 1e6f, p.value)) return fail("bad parameter value");
            params.push_back(p);
        } else if (kind == "reverb") {
            ReverbProperties r;
            if (!ValidName(name, true)) return fail("bad reverb name");
            if (take("wet", v) && !ParseFloat(v, 0.0f, 1.0f, r.wet)) return fail("bad reverb wet level");
            if (take("decay", v) && !ParseFloat(v, 0.0f, 0.95f, r.decay)) return fail("bad reverb decay");
            if (take("delay", v) && (!ParseFloat(v, 0.0f, 1.0f, r.delay) || (r.delay > 0.0f && r.delay < 0.01f)))
                return fail("bad reverb delay");
            out.reverbs.emplace_back(name, r);
        } else {
            return fail("unknown entry");
        }
        if (!keys.empty()) return fail("unknown key");
    }
    if (!sawMagic) return failWhole("empty file");
    if (out.name.empty()) return failWhole("no project line");
    for (auto& p : mProjects)
        if (p->name == out.name) return failWhole("project already loaded");

    // Cues must name events of this project, and no id may be taken twice.
    for (auto& c : cues) {
        bool found = false;
        for (auto& e : events) found = found || PathKey(e.def.path) == PathKey(c.event);
        if (!found) return failWhole("cue names an unknown event");
        for (auto& other : mMusic->mCues)
            if (other.id == c.id || other.name == c.name) return failWhole("repeated cue");
        for (auto& other : cues)
            if (&other != &c && (other.id == c.id || other.name == c.name)) return failWhole("repeated cue");
    }
    for (auto& p : params) {
        for (auto& other : mMusic->mParameters)
            if (other.id == p.id || other.name == p.name) return failWhole("repeated parameter");
        for (auto& other : params)
            if (&other != &p && (other.id == p.id || other.name == p.name)) return failWhole("repeated parameter");
    }
    for (auto& c : categories) {
        EventCategory* existing = FindCategory(c.name);
        if (existing && (existing->mParent ? existing->mParent->mName : "") != c.parent)
            return failWhole("category conflicts with a loaded project");
    }

    // Everything checked: commit.
    for (auto& c : categories) {
        if (FindCategory(c.name)) continue;
        EventCategory* parent = FindCategory(c.parent);
        ChannelGroup* group = nullptr;
        Result r = mSystem->CreateChannelGroup(c.name.c_str(), parent->mGroup, &group);
        if (r != OK) return r;
        group->SetVolume(c.volume);
        parent->mChildren.push_back(std::unique_ptr<EventCategory>(new EventCategory(c.name, parent, group)));
        if (c.name == "music" && parent == mMaster.get()) mMusic->mGroup->SetParent(group);
    }
    for (auto& e : events) {
        auto def = std::make_unique<EventDef>(std::move(e.def));
        def->category = FindCategory(e.category);
        bool newGroup = true;
        for (auto& g : out.groups) newGroup = newGroup && g->mName != def->group;
        if (newGroup) out.groups.push_back(std::unique_ptr<EventGroup>(new EventGroup(this, &out, def->group)));
        out.byPath[PathKey(def->path)] = def.get();
        out.events.push_back(std::move(def));
    }
    for (auto& c : cues) mMusic->mCues.push_back(MusicSystem::Cue{c.name, c.id, out.byPath[PathKey(c.event)]});
    for (auto& p : params) mMusic->mParameters.push_back(MusicSystem::Parameter{p.name, p.id, p.value, p.value});
    return OK;
}

// ---- event system ------------------------------------------------------------

EventSystem::EventSystem() = default;

EventSystem::~EventSystem() = default;

Result EventSystem::Create(EventSystem** system)
{
    if (!system) return ERR_INVALID_PARAM;
    *system = nullptr;
    auto* s = new (std::nothrow) EventSystem();
    if (!s) return ERR_MEMORY;
    Result r = System::Create(&s->mSystem);
    if (r != OK) {
        delete s;
        return r;
    }
    *system = s;
    return OK;
}

Result EventSystem::Release()
{
    for (Event* e : mEvents) {
        e->mChannel.Stop();
        delete e;
    }
    mEvents.clear();
    if (mMusic) {
        mMusic->Reset();
        for (MusicPrompt* p : mMusic->mPrompts) delete p;
        mMusic->mPrompts.clear();
    }
    for (auto& p : mProjects)
        for (auto& def : p->events)
            if (def->sound) def->sound->Release();
    mProjects.clear();
    if (mSystem) mSystem->Release();
    mSystem = nullptr;
    delete this;
    return OK;
}

Result EventSystem::GetSystemObject(System** system)
{
    if (!system) return ERR_INVALID_PARAM;
    *system = mSystem;
    return mSystem ? OK : ERR_UNINITIALIZED;
}

Result EventSystem::Init(int maxChannels)
{
    if (mInitialized) return ERR_INITIALIZED;
    Result r = mSystem->Init(maxChannels);
    if (r != OK) return r;
    ChannelGroup* master = nullptr;
    mSystem->GetMasterChannelGroup(&master);
    ChannelGroup* group = nullptr;
    if ((r = mSystem->CreateChannelGroup("master category", master, &group)) != OK) return r;
    mMaster.reset(new EventCategory("master", nullptr, group));
    mMusic.reset(new MusicSystem(this));
    if ((r = mSystem->CreateChannelGroup("music system", group, &mMusic->mGroup)) != OK) return r;
    mMaxInstances = maxChannels;
    mInitialized = true;
    return OK;
}

Result EventSystem::SetMediaPath(const char* path)
{
    if (!path) return ERR_INVALID_PARAM;
    // The media path comes from code, not data; only a climb out of it is refused.
    std::string p = path;
    if (p.size() > 1024 || p.find("..") != std::string::npos) return ERR_INVALID_PARAM;
    if (!p.empty() && p.back() != '/') p += '/';
    mMediaPath = p;
    return OK;
}

Result EventSystem::Load(const char* file, EventProject** project)
{
    if (project) *project = nullptr;
    if (!mInitialized) return ERR_UNINITIALIZED;
    if (!file || !ValidFile(file)) return ERR_INVALID_PARAM;
    std::string path = mMediaPath + file;
    std::vector<uint8_t> text;
    Result r = mSystem->ReadFile(path.c_str(), kMaxProjectSize, text);
    if (r != OK) return r;
    auto data = std::make_unique<ProjectData>();
    r = ParseProject(text, path, *data);
    if (r != OK) return r;
    data->handle.reset(new EventProject(data.get()));
    if (project) *project = data->handle.get();
    mProjects.push_back(std::move(data));
    return OK;
}

const EventDef* EventSystem::FindEvent(const char* path) const
{
    for (auto& p : mProjects) {
        auto it = p->byPath.find(PathKey(path));
        if (it != p->byPath.end()) return it->second;
    }
    return nullptr;
}

EventCategory* EventSystem::FindCategory(const std::string& name) const
{
    if (!mMaster) return nullptr;
    std::vector<EventCategory*> open{mMaster.get()};
    while (!open.empty()) {
        EventCategory* c = open.back();
        open.pop_back();
        if (c->mName == name) return c;
        for (auto& child : c->mChildren) open.push_back(child.get());
    }
    return nullptr;
}

Result EventSystem::LoadDef(EventDef& def, bool allowStream)
{
    if (def.loaded) return OK;
    if (def.loadResult != OK) return def.loadResult;
    std::string path = mMediaPath + def.file;
    Result r = mSystem->CreateSound(path.c_str(), def.stream && allowStream, &def.sound);
    if (r != OK) {
        db::Log(db::SND__ID, "Sound file %s of event %s refused: %s", path.c_str(), def.path.c_str(), ResultText(r));
        def.loadResult = r;
        return r;
    }
    def.loaded = true;
    return OK;
}

Result EventSystem::GetEvent(const char* name, unsigned mode, Event** event)
{
    if (!event) return ERR_INVALID_PARAM;
    *event = nullptr;
    if (!mInitialized) return ERR_UNINITIALIZED;
    if (!name) return ERR_INVALID_PARAM;
    const EventDef* def = FindEvent(name);
    if (!def) return ERR_EVENT_NOTFOUND;
    if (!def->loaded) {
        if (def->loadResult != OK) return def->loadResult;
        if (mode & EVENT_ERROR_ON_DISKACCESS) return ERR_EVENT_NEEDS_LOAD;
        Result r = LoadDef(const_cast<EventDef&>(*def), true);
        if (r != OK) return r;
    }
    if (int(mEvents.size()) >= mMaxInstances) {
        Update();  // reclaim finished one-shots first
        if (int(mEvents.size()) >= mMaxInstances) return ERR_EVENT_FAILED;
    }
    auto* e = new (std::nothrow) Event(this, def);
    if (!e) return ERR_MEMORY;
    mEvents.push_back(e);
    *event = e;
    return OK;
}

Result EventSystem::GetCategory(const char* name, EventCategory** category)
{
    if (!category) return ERR_INVALID_PARAM;
    *category = nullptr;
    if (!mInitialized) return ERR_UNINITIALIZED;
    if (!name || std::strcmp(name, "master") != 0) return ERR_EVENT_NOTFOUND;  // only the root is found here
    *category = mMaster.get();
    return OK;
}

Result EventSystem::GetMusicSystem(MusicSystem** music)
{
    if (!music) return ERR_INVALID_PARAM;
    *music = mMusic.get();
    return mMusic ? OK : ERR_UNINITIALIZED;
}

Result EventSystem::GetReverbPreset(const char* name, ReverbProperties* properties) const
{
    if (!name || !properties) return ERR_INVALID_PARAM;
    for (auto& p : mProjects)
        for (auto& r : p->reverbs)
            if (r.first == name) {
                *properties = r.second;
                return OK;
            }
    return ERR_EVENT_NOTFOUND;
}

Result EventSystem::SetReverbProperties(const ReverbProperties* properties)
{
    return mSystem->SetReverbProperties(properties);
}

Result EventSystem::GetReverbProperties(ReverbProperties* properties) const
{
    return mSystem->GetReverbProperties(properties);
}

void EventSystem::DestroyEvent(Event* event)
{
    mEvents.erase(std::remove(mEvents.begin(), mEvents.end(), event), mEvents.end());
    delete event;
}

Result EventSystem::Update()
{
    if (!mInitialized) return ERR_UNINITIALIZED;
    for (size_t i = 0; i < mEvents.size();) {
        Event* e = mEvents[i];
        bool playing = false;
        e->mChannel.IsPlaying(&playing);
        if (e->mReleased && !playing) {
            mEvents.erase(mEvents.begin() + long(i));
            delete e;
        } else {
            ++i;
        }
    }
    auto& shots = mMusic->mOneShots;
    shots.erase(std::remove_if(shots.begin(), shots.end(),
                               [](const Channel& c) {
                                   bool playing = false;
                                   c.IsPlaying(&playing);
                                   return !playing;
                               }),
                shots.end());
    return mSystem->Update();
}

// ---- projects and groups -------------------------------------------------------

Result EventProject::GetNumGroups(int* count) const
{
    if (!count) return ERR_INVALID_PARAM;
    *count = int(mData->groups.size());
    return OK;
}

Result EventProject::GetGroupByIndex(int index, bool, EventGroup** group)
{
    if (!group) return ERR_INVALID_PARAM;
    *group = nullptr;
    if (index < 0 || index >= int(mData->groups.size())) return ERR_INVALID_PARAM;
    *group = mData->groups[size_t(index)].get();
    return OK;
}

const std::string& EventProject::GetName() const
{
    return mData->name;
}

Result EventGroup::LoadEventData(EventResource resource, EventMode)
{
    Result first = OK;
    for (auto& def : mProject->events) {
        if (def->group != mName) continue;
        Result r = mSystem->LoadDef(*def, resource == EventResource::StreamsAndSamples);
        if (first == OK) first = r;
    }
    return first;
}

// ---- categories --------------------------------------------------------------

Result EventCategory::GetCategory(const char* name, EventCategory** category)
{
    if (!category) return ERR_INVALID_PARAM;
    *category = nullptr;
    if (!name) return ERR_INVALID_PARAM;
    for (auto& c : mChildren)
        if (c->mName == name) {
            *category = c.get();
            return OK;
        }
    return ERR_EVENT_NOTFOUND;
}

Result EventCategory::SetVolume(float volume)
{
    if (!(volume >= 0.0f && volume <= 1.0f)) return ERR_INVALID_PARAM;
    return mGroup->SetVolume(volume);
}

Result EventCategory::GetVolume(float* volume) const
{
    return mGroup->GetVolume(volume);
}

// ---- events ------------------------------------------------------------------

Event::Event(EventSystem* system, const EventDef* def)
    : mSystem(system), mDef(def), mPan(this, "pan"), mDistance(this, "distance")
{
}

void Event::Apply()
{
    if (!mChannel.IsValidHandle()) return;
    float volume = mDef->volume;
    float pan = 0.0f;
    if (mDef->is3d) {
        volume *= DistanceGain(mDistance.mValue);
        pan = std::clamp(mPan.mValue * 2.0f, -1.0f, 1.0f);
    }
    mChannel.SetVolume(volume);
    mChannel.SetPan(pan);
}

Result Event::Start()
{
    if (mReleased) return ERR_INVALID_HANDLE;
    mChannel.Stop();
    Result r = mSystem->mSystem->PlaySound(mDef->sound, true, &mChannel);
    if (r != OK) return r;
    mChannel.SetChannelGroup(mDef->category->mGroup);
    mChannel.SetLooping(mDef->loop);
    Apply();
    return mChannel.SetPaused(mPaused);
}

Result Event::Stop(bool)
{
    if (mReleased) return ERR_INVALID_HANDLE;
    mChannel.Stop();
    return OK;
}

Result Event::Release(bool, bool)
{
    if (mReleased) return ERR_INVALID_HANDLE;
    mReleased = true;
    bool playing = false;
    mChannel.IsPlaying(&playing);
    if (!playing) mSystem->DestroyEvent(this);
    return OK;
}

Result Event::GetParameter(const char* name, EventParameter** parameter)
{
    if (!parameter) return ERR_INVALID_PARAM;
    *parameter = nullptr;
    if (!name) return ERR_INVALID_PARAM;
    if (mDef->is3d && std::strcmp(name, "pan") == 0) *parameter = &mPan;
    if (mDef->is3d && std::strcmp(name, "distance") == 0) *parameter = &mDistance;
    return *parameter ? OK : ERR_EVENT_NOTFOUND;
}

Result Event::SetPaused(bool paused)
{
    mPaused = paused;
    if (mChannel.IsValidHandle()) mChannel.SetPaused(paused);
    return OK;
}

Result Event::GetPaused(bool* paused) const
{
    if (!paused) return ERR_INVALID_PARAM;
    *paused = mPaused;
    return OK;
}

Result Event::IsPlaying(bool* playing) const
{
    if (!playing) return ERR_INVALID_PARAM;
    mChannel.IsPlaying(playing);
    return OK;
}

Result EventParameter::SetValue(float value)
{
    if (!std::isfinite(value)) return ERR_INVALID_PARAM;
    mValue = value;
    mOwner->Apply();
    return OK;
}

Result EventParameter::GetValue(float* value) const
{
    if (!value) return ERR_INVALID_PARAM;
    *value = mValue;
    return OK;
}

// ---- music -------------------------------------------------------------------

const MusicSystem::Cue* MusicSystem::FindCueById(uint32_t id) const
{
    for (auto& c : mCues)
        if (c.id == id) return &c;
    return nullptr;
}

Result MusicSystem::LoadSoundData(EventResource, EventMode)
{
    Result first = OK;
    for (auto& c : mCues) {
        Result r = mSystem->LoadDef(*c.def, false);
        if (first == OK) first = r;
    }
    return first;
}

Result MusicSystem::FreeSoundData(bool)
{
    // The cues' data belongs to their events; stopping the cues is all there is to do.
    return Reset();
}

Result MusicSystem::SetVolume(float volume)
{
    if (!(volume >= 0.0f && volume <= 1.0f)) return ERR_INVALID_PARAM;
    return mGroup->SetVolume(volume);
}

Result MusicSystem::GetVolume(float* volume) const
{
    return mGroup->GetVolume(volume);
}

Result MusicSystem::Reset()
{
    for (Channel& c : mOneShots) c.Stop();
    mOneShots.clear();
    for (MusicPrompt* p : mPrompts) p->mChannel.Stop();
    for (auto& p : mParameters) p.value = p.initial;
    return OK;
}

Result MusicSystem::FindCue(const char* name, uint32_t* id) const
{
    if (!name || !id) return ERR_INVALID_PARAM;
    for (auto& c : mCues)
        if (c.name == name) {
            *id = c.id;
            return OK;
        }
    return ERR_EVENT_NOTFOUND;
}

Result MusicSystem::FindParameter(const char* name, uint32_t* id) const
{
    if (!name || !id) return ERR_INVALID_PARAM;
    for (auto& p : mParameters)
        if (p.name == name) {
            *id = p.id;
            return OK;
        }
    return ERR_EVENT_NOTFOUND;
}

Result MusicSystem::StartCue(const Cue& cue, bool once, Channel* channel)
{
    if (!cue.def->loaded) return cue.def->loadResult != OK ? cue.def->loadResult : ERR_EVENT_NEEDS_LOAD;
    Result r = mSystem->mSystem->PlaySound(cue.def->sound, true, channel);
    if (r != OK) return r;
    channel->SetChannelGroup(mGroup);
    channel->SetVolume(cue.def->volume);
    channel->SetLooping(!once && cue.def->loop);
    return channel->SetPaused(false);
}

Result MusicSystem::PromptCue(uint32_t id)
{
    const Cue* cue = FindCueById(id);
    if (!cue) return ERR_EVENT_NOTFOUND;
    Channel channel;
    Result r = StartCue(*cue, true, &channel);
    if (r == OK) mOneShots.push_back(channel);
    return r;
}

Result MusicSystem::PrepareCue(uint32_t id, MusicPrompt** prompt)
{
    if (!prompt) return ERR_INVALID_PARAM;
    *prompt = nullptr;
    if (!FindCueById(id)) return ERR_EVENT_NOTFOUND;
    if (mPrompts.size() >= 1024) return ERR_EVENT_FAILED;
    auto* p = new (std::nothrow) MusicPrompt(this, id);
    if (!p) return ERR_MEMORY;
    mPrompts.push_back(p);
    *prompt = p;
    return OK;
}

Result MusicSystem::SetParameterValue(uint32_t id, float value)
{
    if (!std::isfinite(value)) return ERR_INVALID_PARAM;
    for (auto& p : mParameters)
        if (p.id == id) {
            p.value = value;
            return OK;
        }
    return ERR_EVENT_NOTFOUND;
}

Result MusicSystem::GetParameterValue(uint32_t id, float* value) const
{
    if (!value) return ERR_INVALID_PARAM;
    for (auto& p : mParameters)
        if (p.id == id) {
            *value = p.value;
            return OK;
        }
    return ERR_EVENT_NOTFOUND;
}

Result MusicPrompt::Begin()
{
    const MusicSystem::Cue* cue = mMusic->FindCueById(mCue);
    if (!cue) return ERR_EVENT_NOTFOUND;
    bool playing = false;
    mChannel.IsPlaying(&playing);
    if (playing) return OK;  // already under way
    return mMusic->StartCue(*cue, false, &mChannel);
}

Result MusicPrompt::End()
{
    mChannel.Stop();
    return OK;
}

Result MusicPrompt::Release()
{
    mChannel.Stop();
    auto& list = mMusic->mPrompts;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
    return OK;
}

bool MusicPrompt::IsActive() const
{
    bool playing = false;
    mChannel.IsPlaying(&playing);
    return playing;
}

}  // namespace snd
