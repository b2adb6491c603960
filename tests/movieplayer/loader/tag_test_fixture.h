#pragma once

#include <functional>

#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/loader/resource_creators.h"
#include "tools/movie/movie_image_writer.h"

// Loads a one-frame movie of the given tags, routed to the loaders under
// test, and finds what they registered.
class TagLoadTest : public LoadTest {
protected:
    void Load(const std::vector<std::pair<int, std::vector<uint8_t>>>& tags,
              std::function<void(moviewriter::Writer&)> before = nullptr)
    {
        moviewriter::Writer w;
        if (before) before(w);
        for (const auto& [code, body] : tags) w.Tag(code, body, body.size() >= 63);
        w.ShowFrame();
        w.End();
        ASSERT_TRUE(Begin(moviewriter::SimpleMovie(moviewriter::Signature::GMV, {}, w.Take()), &Tables, LoadFlags));
        Process->Execute();
    }

    // The deferred data registered under the id, or null.
    const GMvResourceData* DataOf(uint32_t id) const
    {
        GMvResourceHandle handle;
        if (!Data()->GetResourceHandle(&handle, id) || !handle.IsIndex()) return nullptr;
        for (GMvResourceDataNode* n = Data()->GetBindData().Resources.First(); n;
             n = n->pNext.load(std::memory_order_relaxed))
            if (n->BindIndex == handle.GetBindIndex()) return &n->Data;
        return nullptr;
    }
    template <class T>
    T* PayloadOf(uint32_t id, GMvResourceData::DataInterface* creator) const
    {
        const GMvResourceData* d = DataOf(id);
        return d && d->GetCreator() == creator ? static_cast<T*>(d->GetPayload()) : nullptr;
    }
    unsigned ResourceCount() const
    {
        unsigned n = 0;
        for (GMvResourceDataNode* p = Data()->GetBindData().Resources.First(); p;
             p = p->pNext.load(std::memory_order_relaxed))
            ++n;
        return n;
    }
    unsigned ErrorsContaining(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries)
            if (e.Text.find(text) != std::string::npos) ++n;
        return n;
    }

    GMvTagLoaderTables Tables = GMvTagLoaderTables::Default();
    uint32_t LoadFlags = 0;
};
