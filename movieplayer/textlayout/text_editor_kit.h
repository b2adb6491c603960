#pragma once

// Stands in for the editor kit until text editing is built: the view only
// asks whether the text is read-only, for the composition string (none yet)
// and for the position conversions, which are the identity without one.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/composition_string.h"

class GMvTextDocView;

class GMvTextEditorKit : public GRefCountBaseNTS<GMvTextEditorKit, 324> {
public:
    explicit GMvTextEditorKit(GMvTextDocView* view) : pView(view) {}

    bool IsReadOnly() const { return ReadOnly; }
    void SetReadOnly(bool v) { ReadOnly = v; }
    GMvTextDocView* GetDocument() const { return pView; }

    // Null while no composition is open.
    const GMvTextCompositionString* GetCompositionString() const { return nullptr; }
    unsigned GlyphPos2TextPos(unsigned pos) const { return pos; }
    unsigned TextPos2GlyphPos(unsigned pos) const { return pos; }
    unsigned TextPos2GlyphOffset(unsigned pos) const { return pos; }

private:
    GMvTextDocView* pView;  // the owner; not held
    bool ReadOnly = false;
};
