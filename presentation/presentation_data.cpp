#include "presentation/presentation_data.h"

#include <algorithm>
#include <tuple>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

cPresentationEventHandler::cPresentationEventHandler(const char* name)
    : mNameHash(Util::HashI(name ? name : "")), mName(name ? name : "")
{
}

cActionEventHandler::cActionEventHandler(const char* name, std::unique_ptr<cPresentationActions> actions)
    : cPresentationEventHandler(name), mActions(std::move(actions))
{
}

bool cActionEventHandler::LoadLua(LuaObject& lua)
{
    if (!mActions || !lua.PushTable("actions")) return false;
    const bool ok = mActions->LoadLua(lua);
    lua.PopTable();
    return ok;
}

void cActionEventHandler::Execute(const sPresentationEvent& event, cMessageQueue<sMessage>&) const
{
    mActions->Do(event);
}

sMessage cHelpBoxEventHandler::MakeMessage(float duration, const char* text)
{
    sMessage message(MSG_ShowHelpBox);
    BinaryWriter writer(message.mPayload);
    writer.Write(duration);
    writer.Write(std::string(text ? text : ""));
    return message;
}

void cHelpBoxEventHandler::Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const
{
    appQueue.PostMessage(MakeMessage(event.mHelpBoxDuration, event.mHelpBoxText));
}

void cCinematicEventHandler::Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const
{
    if (event.mCinematicID != 0) {
        sMessage message(MSG_PlayCinematic);
        message.mArg1 = intptr_t(event.mCinematicID);
        appQueue.PostMessage(message);
    } else {
        appQueue.PostMessage(sMessage(MSG_StopCinematic));
    }
}

bool cPresentationData::EventTranslator::operator<(const EventTranslator& other) const
{
    return std::tie(mTag, mFrom, mTo) < std::tie(other.mTag, other.mFrom, other.mTo);
}

cPresentationData::cPresentationData(const cPresentationActionFactory* actions) : mActionFactory(actions)
{
    Reset();
}

cPresentationData::~cPresentationData() = default;

void cPresentationData::Reset()
{
    mEventHandlers.clear();
    mGenericEventHandlers.clear();
    mTranslators.clear();
    mEventHandlers[PresentationEvents::kCinematic] = std::make_unique<cCinematicEventHandler>("OnPlayCinematic");
    mEventHandlers[PresentationEvents::kHelpBox] = std::make_unique<cHelpBoxEventHandler>("OnHelpBox");
}

bool cPresentationData::LoadFromLua(const char* fileName, const char* levelName)
{
    Reset();
    LuaObject lua;
    // Data only: base, table, string and math.
    lua.NewState(nullptr);
    lua.SetString("LEVEL", levelName ? levelName : "");
    if (!lua.DoFile(fileName)) {
        db::Log(db::GAME_ID, "Could not load presentation file %s", fileName ? fileName : "(null)");
        return false;
    }
    return LoadFromLua(lua, fileName);
}

bool cPresentationData::LoadFromLua(LuaObject& lua, const char* fileName)
{
    Reset();
    if (!fileName) fileName = "";
    const bool events =
        ReadHandlers(lua, "Events", "event", mEventHandlers, "Event %s defined multiple times in %s", fileName);
    const bool generic = ReadHandlers(lua, "GenericEvents", "name", mGenericEventHandlers,
                                      "Generic Event %s defined multiple times in %s", fileName);
    ReadTranslators(lua);
    return events || generic;
}

bool cPresentationData::ReadHandlers(LuaObject& lua, const char* table, const char* nameKey, HandlerMap& handlers,
                                     const char* duplicateFormat, const char* fileName)
{
    if (!lua.PushTable(table)) return false;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) continue;
            std::string name;
            if (!lua.GetString(nameKey, name) || !mActionFactory) continue;
            auto handler = std::make_unique<cActionEventHandler>(name.c_str(), mActionFactory->CreateActions());
            if (!handler->LoadLua(lua)) continue;
            std::unique_ptr<cPresentationEventHandler>& slot = handlers[handler->mNameHash];
            if (slot) db::Log(db::GAME_ID, duplicateFormat, name.c_str(), fileName);
            slot = std::move(handler);
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return true;
}

void cPresentationData::ReadTranslators(LuaObject& lua)
{
    if (!lua.PushTable("EventTranslators")) return;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) continue;
            // Cut to the lengths of the fixed buffers the names were always read into.
            char tag[32];
            char from[64];
            char to[64];
            if (!lua.GetString("tag", tag, sizeof(tag)) || !lua.GetString("from", from, sizeof(from))) continue;
            EventTranslator translator;
            translator.mTag = Util::HashI(tag);
            translator.mFrom = Util::HashI(from);
            translator.mTo = lua.GetString("to", to, sizeof(to)) ? Util::HashI(to) : 0;
            mTranslators.insert(std::lower_bound(mTranslators.begin(), mTranslators.end(), translator), translator);
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

const cPresentationEventHandler* cPresentationData::FindEventHandler(uint32_t hash) const
{
    const auto it = mEventHandlers.find(hash);
    return it == mEventHandlers.end() ? nullptr : it->second.get();
}

const cPresentationEventHandler* cPresentationData::FindGenericEventHandler(uint32_t hash) const
{
    const auto it = mGenericEventHandlers.find(hash);
    return it == mGenericEventHandlers.end() ? nullptr : it->second.get();
}

uint32_t cPresentationData::TranslateGenericEvent(uint32_t tag, uint32_t from) const
{
    const EventTranslator key{tag, from, 0};
    const auto it = std::lower_bound(mTranslators.begin(), mTranslators.end(), key);
    if (it != mTranslators.end() && it->mTag == tag && it->mFrom == from) return it->mTo;
    return from;
}
