// The root's list of root nodes: the shared loading record and font
// manager of every movie definition that sprites use as a root.

#include <new>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/movie/movie_root.h"

GMvRootMovieDefNode* GMvMovieRoot::AcquireRootNode(GMvMovieDefImpl* bindDef, bool imported)
{
    if (!bindDef) return nullptr;
    for (GMvRootMovieDefNode* n = pRootMovieDefNodes; n; n = n->pNext) {
        if (n->pMovieDef == bindDef && n->Imported == imported) {
            ++n->SpriteCount;
            return n;
        }
    }
    auto* node = new (std::nothrow) GMvRootMovieDefNode();
    if (!node) return nullptr;
    node->SpriteCount = 1;
    node->pMovieDef = bindDef;
    bindDef->AddRef();
    node->Imported = imported;
    node->pTimeline = bindDef->GetDataDef();
    node->BytesLoaded = GetMovieBytes(bindDef, true);
    node->LoadingFrame = imported ? 0 : bindDef->GetLoadingFrame();
    // Without font states (the root is going) text finds no fonts here.
    if (pFontStates) node->pFontManager = new (pHeap) GMvFontManager(bindDef, pFontStates.GetPtr());
    node->pRoot = this;
    node->pFree = &GMvMovieRoot::FreeRootNode;
    node->pNext = pRootMovieDefNodes;
    if (pRootMovieDefNodes) pRootMovieDefNodes->pPrev = node;
    pRootMovieDefNodes = node;
    return node;
}

void GMvMovieRoot::FreeRootNode(GMvRootMovieDefNode* node)
{
    if (!node) return;
    if (GMvMovieRoot* root = node->pRoot) {
        if (node->pPrev)
            node->pPrev->pNext = node->pNext;
        else if (root->pRootMovieDefNodes == node)
            root->pRootMovieDefNodes = node->pNext;
        if (node->pNext) node->pNext->pPrev = node->pPrev;
    }
    if (node->pFontManager) node->pFontManager->Release();
    if (node->pMovieDef) node->pMovieDef->Release();
    delete node;
}

void GMvMovieRoot::UpdateRootNodeLoadingStats()
{
    for (GMvRootMovieDefNode* n = pRootMovieDefNodes; n; n = n->pNext) {
        if (n->Imported || !n->pMovieDef) continue;
        n->BytesLoaded = GetMovieBytes(n->pMovieDef, true);
        n->LoadingFrame = n->pMovieDef->GetLoadingFrame();
    }
}

void GMvMovieRoot::ReleaseRootNodeFontManagers()
{
    for (GMvRootMovieDefNode* n = pRootMovieDefNodes; n; n = n->pNext) {
        if (n->pFontManager) n->pFontManager->Release();
        n->pFontManager = nullptr;
    }
}

void GMvMovieRoot::OrphanRootNodes()
{
    // Sprites still held elsewhere free their node themselves, without the root.
    GMvRootMovieDefNode* n = pRootMovieDefNodes;
    pRootMovieDefNodes = nullptr;
    while (n) {
        GMvRootMovieDefNode* next = n->pNext;
        n->pPrev = n->pNext = nullptr;
        n->pRoot = nullptr;
        n = next;
    }
}
