#pragma once

// A small clip tree for the classes bound to characters: clips with content
// bounds of their own under a fake movie root that finds them by path.

#include <memory>

#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/builtins/geom_fixture.h"
#include "tests/movieplayer/script/fake_character_root.h"

// A clip whose content spans a fixed rectangle (twips) in its own space.
class GeomClip : public GMvSprite {
public:
    GeomClip(GMvCharacterRoot* root, GMvSprite* parent) : GMvSprite(nullptr, nullptr, root, parent, 0x40001) {}
    GRect<float> GetBounds(const GMatrix2D& m) const override
    {
        GRect<float> r;
        m.EncloseTransform(&r, Content);
        return r;
    }
    GRect<float> Content{0, 0, 0, 0};
};

class GeomClipTest : public GeomClassTest {
protected:
    void SetUp() override
    {
        GeomClassTest::SetUp();
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Level = Clip(nullptr, nullptr);
        Level->SetLevel(0);
    }
    void TearDown() override
    {
        Level = nullptr;
        Root.reset();
        GeomClassTest::TearDown();
    }
    GPtr<GeomClip> Clip(GMvSprite* parent, const char* name)
    {
        auto clip = GPtr<GeomClip>::Adopt(new GeomClip(Root.get(), parent));
        if (name) {
            clip->SetName(N(name));
            Root->Targets[clip->GetAbsolutePath()] = clip.GetPtr();
        }
        return clip;
    }
    GASValue Ref(GMvASCharacter* c) { return GASValue(c); }

    std::unique_ptr<FakeCharacterRoot> Root;
    GPtr<GeomClip> Level;
};
