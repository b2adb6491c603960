#include "movieplayer/script/as_environment.h"

#include <cstring>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/as_character.h"

void GASTraceText(GASEnvironment* env, const GASString& text)
{
    if (!env) return;
    constexpr unsigned maxBytes = 1999;
    char line[maxBytes + 1];
    const unsigned size = text.GetSize();
    const unsigned kept = size < maxBytes ? size : maxBytes;
    std::memcpy(line, text.ToCStr(), kept);
    line[kept] = 0;
    for (unsigned i = 0; i < kept; ++i)
        if (line[i] == '\r') line[i] = '\n';
    if (size > maxBytes)
        env->LogScriptMessage("%s ...<truncated>\n", line);
    else
        env->LogScriptMessage("%s\n", line);
}

// ---------------------------------------------------------------------------
// What the interpreter asks of the environment about its target: whether a
// running script must stop, and the loads it queues through the root.

bool GASEnvironment::TargetNeedsTermination(int execType) const
{
    GMvASCharacter* target = pTarget;
    if (target->IsUnloaded() || IsCharacterUnloaded(target)) return true;
    const bool removable = execType == GASActionBuffer::Exec_Block || execType == GASActionBuffer::Exec_Event;
    return removable && target->GetDepth() < -1;
}

void GASEnvironment::AddLoadQueueEntry(const GASString& target, const GASString& url, int method)
{
    if (GMvCharacterRoot* root = pTarget ? pTarget->GetCharacterRoot() : nullptr)
        root->AddLoadQueueEntry(target, url, method);
}

void GASEnvironment::AddVarLoadQueueEntry(const GASString& target, const GASString& url, int method)
{
    if (GMvCharacterRoot* root = pTarget ? pTarget->GetCharacterRoot() : nullptr)
        root->AddVarLoadQueueEntry(target, url, method);
}

void GASEnvironment::DeclareLocal(const GASString& name)
{
    if (!GetLocal(name, nullptr)) AddLocal(name, GASValue());
}
