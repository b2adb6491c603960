#pragma once

// Frame scripts: the DoAction and DoInitAction tags keep their blocks of
// byte code exactly as read, and when a sprite reaches their frame they queue
// one fresh executable buffer per request on the movie root's action queue
// (init actions ahead of frame actions).

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/character/sprite.h"

struct GMvTagInfo;

// The actions of one frame (tag 12).
class GASDoAction : public GASExecuteTag {
public:
    GASDoAction() = default;
    explicit GASDoAction(GASActionBufferData* data) : pData(data) {}

    // Queues the block at the frame-action level.
    void Execute(GMvSprite* sprite) override { ExecuteWithPriority(sprite, GMvSprite::Priority_Frame); }
    // Queues a new buffer over the block on the sprite at the given level;
    // nothing for a missing or null block, or a sprite without a script
    // environment.
    void ExecuteWithPriority(GMvSprite* sprite, int priority) override;
    bool IsActionTag() const override { return true; }

    GASActionBufferData* GetData() const { return pData.GetPtr(); }
    void SetData(GASActionBufferData* data) { pData = data; }

private:
    GPtr<GASActionBufferData> pData;
};

// The one-time initialisation actions of a frame (tag 59); they run once per
// sprite instance, before the frame's own tags.
class GASDoInitAction : public GASDoAction {
public:
    using GASDoAction::GASDoAction;
    void Execute(GMvSprite* sprite) override { ExecuteWithPriority(sprite, GMvSprite::Priority_InitAction); }
    bool IsActionTag() const override { return false; }
};

// Tag 12: the rest of the tag becomes the block, appended to the frame tags
// of the timeline being read (the movie's or the sprite's).
void GMv_DoActionLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
// Tag 59: a sprite id (not kept), then the block, appended to the init
// actions of the movie frame being read.
void GMv_DoInitActionLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
