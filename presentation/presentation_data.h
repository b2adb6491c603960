#pragma once

// A level's presentation handlers, read from "defaultpresentation.lua": what
// runs when named simulation events happen, plus the generic-event
// translators. Each loaded level owns one.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "presentation/presentation_event.h"

class LuaObject;

class cPresentationEventHandler {
public:
    explicit cPresentationEventHandler(const char* name);
    virtual ~cPresentationEventHandler() = default;
    cPresentationEventHandler(const cPresentationEventHandler&) = delete;
    cPresentationEventHandler& operator=(const cPresentationEventHandler&) = delete;

    virtual void Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const = 0;

    uint32_t mNameHash;
    std::string mName;
};

// An action list read from a handler's "actions" table and run with the
// event. The state graphs' action container provides it; the presentation
// sits below them and only holds the list.
class cPresentationActions {
public:
    virtual ~cPresentationActions() = default;
    // Reads the actions of the current table.
    virtual bool LoadLua(LuaObject& lua) = 0;
    virtual void Do(const sPresentationEvent& event) const = 0;
};

class cPresentationActionFactory {
public:
    virtual ~cPresentationActionFactory() = default;
    virtual std::unique_ptr<cPresentationActions> CreateActions() const = 0;
};

class cActionEventHandler : public cPresentationEventHandler {
public:
    cActionEventHandler(const char* name, std::unique_ptr<cPresentationActions> actions);
    // False when the current table has no "actions" table or they fail to read.
    bool LoadLua(LuaObject& lua);
    void Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const override;

private:
    std::unique_ptr<cPresentationActions> mActions;
};

// Posts message 2: the duration as a little-endian float, then the text as a
// 7-bit-length string.
class cHelpBoxEventHandler : public cPresentationEventHandler {
public:
    explicit cHelpBoxEventHandler(const char* name) : cPresentationEventHandler(name) {}
    void Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const override;
    static sMessage MakeMessage(float duration, const char* text);
};

// Posts message 17 with the definition id (play) or 18 (stop). The id, not a
// pointer, travels: the screen looks the definition up when the message is
// handled, so one unloaded in between is skipped rather than used.
class cCinematicEventHandler : public cPresentationEventHandler {
public:
    explicit cCinematicEventHandler(const char* name) : cPresentationEventHandler(name) {}
    void Execute(const sPresentationEvent& event, cMessageQueue<sMessage>& appQueue) const override;
};

class cPresentationData {
public:
    struct EventTranslator {
        uint32_t mTag = 0;
        uint32_t mFrom = 0;
        uint32_t mTo = 0;  // 0 suppresses the event
        bool operator<(const EventTranslator& other) const;
        bool operator==(const EventTranslator& other) const = default;
    };

    // Without an action factory, entries with actions cannot be built and are skipped.
    explicit cPresentationData(const cPresentationActionFactory* actions = nullptr);
    virtual ~cPresentationData();
    cPresentationData(const cPresentationData&) = delete;
    cPresentationData& operator=(const cPresentationData&) = delete;

    void SetActionFactory(const cPresentationActionFactory* actions) { mActionFactory = actions; }

    // Drops every handler and translator and installs the two built-ins.
    void Reset();
    // Runs the file in a data-only Lua state with the global LEVEL set to the
    // level's name. True when it defines "Events" or "GenericEvents".
    bool LoadFromLua(const char* fileName, const char* levelName);
    // Reads the tables of a state that has run the file; `fileName` names it in logs.
    bool LoadFromLua(LuaObject& lua, const char* fileName);

    const cPresentationEventHandler* FindEventHandler(uint32_t hash) const;
    const cPresentationEventHandler* FindGenericEventHandler(uint32_t hash) const;
    uint32_t TranslateGenericEvent(uint32_t tag, uint32_t from) const;

    size_t CountEventHandlers() const { return mEventHandlers.size(); }
    size_t CountGenericEventHandlers() const { return mGenericEventHandlers.size(); }
    const std::vector<EventTranslator>& GetTranslators() const { return mTranslators; }

private:
    using HandlerMap = std::map<uint32_t, std::unique_ptr<cPresentationEventHandler>>;
    bool ReadHandlers(LuaObject& lua, const char* table, const char* nameKey, HandlerMap& handlers,
                      const char* duplicateFormat, const char* fileName);
    void ReadTranslators(LuaObject& lua);

    HandlerMap mEventHandlers;
    HandlerMap mGenericEventHandlers;
    std::vector<EventTranslator> mTranslators;  // kept sorted
    const cPresentationActionFactory* mActionFactory;
};
