// The texture bank jobs: bank XML parsed and image files read on the loader
// threads, images uploaded on the render thread.

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/dds_reader.h"
#include "graphics/device_texture.h"
#include "graphics/texture_manager.h"

namespace Rendering {

namespace {

bool NameIs(const TiXmlElement* e, const char* name)
{
    return e->Value() && strcasecmp(e->Value(), name) == 0;
}

// A missing attribute, or one that does not parse as a number, counts as 0;
// values beyond a float saturate.
float Number(const TiXmlElement* e, const char* name)
{
    double v = 0;
    if (e->QueryDoubleAttribute(name, &v) != TIXML_SUCCESS || v != v) return 0;
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

bool StartsWith(const std::vector<char>& text, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return at + n <= text.size() && std::memcmp(text.data() + at, prefix, n) == 0;
}

// The XML parser descends recursively into nested elements, so text nested
// deeper than any bank needs is refused before it is parsed.
constexpr int kMaxBankNesting = 64;
constexpr size_t kXmlPadding = 16;

bool NestingWithinLimit(const std::vector<char>& text)
{
    int depth = 0;
    const size_t n = text.size();
    auto skipPast = [&](size_t from, const char* end) {
        for (size_t j = from; j < n; ++j)
            if (StartsWith(text, j, end)) return j + std::strlen(end) - 1;
        return n;
    };
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '<') continue;
        if (StartsWith(text, i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (StartsWith(text, i, "<?") || StartsWith(text, i, "<!")) {
            i = skipPast(i + 2, ">");
        } else if (StartsWith(text, i, "</")) {
            if (depth > 0) --depth;
            i = skipPast(i + 2, ">");
        } else {
            // An element start: its end is the first '>' outside quotes.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (!(j < n && text[j - 1] == '/') && ++depth > kMaxBankNesting) return false;
            i = j;
        }
    }
    return true;
}

}  // namespace

TextureManager::JobLoadTextureBankDef::JobLoadTextureBankDef(TextureManager* manager, std::string path, bool reload,
                                                             eAllocationType allocation, std::vector<char> xml)
    : JobInterface(THREAD_TYPE_WORKER, 0),
      mManager(manager),
      mReload(reload),
      mPath(std::move(path)),
      mXml(std::move(xml)),
      mAllocation(allocation)
{
}

void TextureManager::JobLoadTextureBankDef::OnCompletion()
{
    mManager->mCompleted.store(1);
}

JobInterface::Finished_Status TextureManager::JobLoadTextureBankDef::Execute()
{
    if (mXml.empty() && !Util::LoadFile(mPath.c_str(), mXml)) return Failed;
    mDef = std::make_unique<TextureBankDef>(mPath);
    db::Log(db::LOAD_ID, "TextureBankDef::TextureBankDef( %s )", mPath.c_str());
    if (!NestingWithinLimit(mXml)) {
        db::Log(db::GAME_ID, "TextureBankDef: %s nests elements deeper than %d", mPath.c_str(), kMaxBankNesting);
        std::vector<char>().swap(mXml);
        return Failed;
    }
    // The parser steps over a whole UTF-8 sequence at a lead byte, which can
    // carry it past a single terminator at the end of the text.
    mXml.resize(mXml.size() + kXmlPadding, '\0');
    TiXmlDocument doc;
    doc.Parse(mXml.data());
    std::vector<char>().swap(mXml);
    if (doc.Error()) {
        db::Log(db::GAME_ID, "TextureBankDef: %s does not parse: %s", mPath.c_str(), doc.ErrorDesc());
        return Failed;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root || !NameIs(root, "TextureInfo")) {
        db::Log(db::GAME_ID, "TextureBankDef: %s has no TextureInfo root", mPath.c_str());
        return Failed;
    }
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (NameIs(child, "Image"))
            ParseImageNode(child);
        else if (NameIs(child, "Bank"))
            ParseBankNode(child);
    }
    return Succeeded;
}

void TextureManager::JobLoadTextureBankDef::ParseImageNode(const TiXmlElement* image)
{
    const char* filename = image->Attribute("filename");
    const char* alias = image->Attribute("alias");
    if (!filename) {
        db::Log(db::GAME_ID, "TextureBankDef: an Image of %s has no filename", mPath.c_str());
        return;
    }
    const uint32_t key = Util::Hash(filename);
    const float width = Number(image, "w");
    const float height = Number(image, "h");
    std::shared_ptr<Texture> texture;
    mManager->mLock.LockWrite();
    if (!mReload) {
        auto known = mManager->mTextures.find(key);
        if (known != mManager->mTextures.end()) texture = known->second.lock();
    }
    if (!texture) {
        texture = std::make_shared<Texture>(filename, mAllocation);
        ThreadManager::AddJobPtr(ThreadManager::MakeJob<JobLoadTexture>(mManager, texture), true, true);
        mManager->mTextures[key] = texture;
    }
    // Under the lock: other banks' jobs may declare the same image.
    texture->SetSize(width, height);
    mManager->mLock.UnlockWrite();
    mDef->mTextures[key] = texture;
    if (alias) mDef->mTextures[Util::Hash(alias)] = texture;
}

void TextureManager::JobLoadTextureBankDef::ParseBankNode(const TiXmlElement* bank)
{
    const char* name = bank->Attribute("name");
    if (!name || !*name) return;
    std::unique_ptr<TextureBank> table;
    for (const TiXmlElement* t = bank->FirstChildElement(); t; t = t->NextSiblingElement()) {
        if (!NameIs(t, "Texture")) continue;
        const char* subName = t->Attribute("name");
        const char* file = t->Attribute("file");
        if (!subName || !file) continue;
        auto found = mDef->mTextures.find(Util::Hash(file));
        if (found == mDef->mTextures.end()) continue;
        const std::shared_ptr<Texture>& texture = found->second;
        const float tw = texture->GetWidth(), th = texture->GetHeight();
        // A zero size would give infinite UVs.
        if (!(tw > 0) || !(th > 0)) {
            db::Log(db::GAME_ID, "TextureBankDef: %s skips sub-texture %s: image %s has no size", mPath.c_str(),
                    subName, file);
            continue;
        }
        auto sub = std::make_shared<SubTexture>();
        sub->mTexture = texture;
        sub->mU = Number(t, "x") / tw;
        sub->mV = Number(t, "y") / th;
        sub->mW = Number(t, "w") / tw;
        sub->mH = Number(t, "h") / th;
        sub->mHDRAdd = Number(t, "HDRadd");
        sub->mHDRMultiplier = Number(t, "HDRmult");
        if (!table) table = std::make_unique<TextureBank>();
        (*table)[Util::Hash(subName)] = std::move(sub);
    }
    if (table) mDef->mBanks[Util::Hash(name)] = std::move(table);
}

TextureManager::JobLoadTexture::JobLoadTexture(TextureManager* manager, std::shared_ptr<Texture> texture)
    : JobInterface(THREAD_TYPE_WORKER, 0), mManager(manager), mTexture(std::move(texture))
{
}

JobInterface::Finished_Status TextureManager::JobLoadTexture::Execute()
{
    auto upload = ThreadManager::MakeJob<JobUploadTexture>(mTexture);
    std::vector<char>& buffer = upload->Buffer();
    const std::string& path = mTexture->GetPath();
    if (!Util::LoadFile(path.c_str(), buffer)) {
        const std::string replacement = FileUtil::RemoveExtension(path.c_str()) + ".dds";
        if (Util::LoadFile(replacement.c_str(), buffer)) {
            db::Log(db::LOAD_ID, "Failed to load texture \"%s\", replacing content with \"%s\"", path.c_str(),
                    replacement.c_str());
        } else if (Util::LoadFile("textures/default.dds", buffer)) {
            db::Log(db::LOAD_ID, "Failed to load texture \"%s\", replacing content with \"textures/default.dds\"",
                    path.c_str());
        }
    }
    if (buffer.size() > g_large_texture_size && !mManager->GetWhitelist().count(path)) {
        std::vector<char>().swap(buffer);
        db::Log(db::LOAD_ID, "%s was too big, replacing with too_big.dds", path.c_str());
        Util::LoadFile("textures/too_big.dds", buffer);
    }
    ThreadManager::AddJobPtr(upload, true, true);
    return Succeeded;
}

TextureManager::JobUploadTexture::JobUploadTexture(std::shared_ptr<Texture> texture)
    : JobInterface(THREAD_TYPE_MAIN, 0), mTexture(std::move(texture))
{
}

JobInterface::Finished_Status TextureManager::JobUploadTexture::Execute()
{
    if (mBuffer.empty()) return Failed;
    HWTexture* made = nullptr;
    if (IsDds(mBuffer.data(), mBuffer.size())) {
        DdsImage image;
        unsigned glName = 0;
        if (ReadDds(mBuffer.data(), mBuffer.size(), image, mTexture->GetPath().c_str()) &&
            QGraphics::create_texture_from_dds(mBuffer.data(), mBuffer.size(), &glName))
            made = new HWTexture(glName, image.width, image.height);
    } else {
        db::Log(db::GAME_ID, "JobUploadTexture: %s is not a DDS image", mTexture->GetPath().c_str());
    }
    if (made) mTexture->SetHWTexture(made);
    std::vector<char>().swap(mBuffer);
    return made ? Succeeded : Failed;
}

}  // namespace Rendering
