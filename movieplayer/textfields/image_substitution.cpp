#include "movieplayer/textfields/image_substitution.h"

#include <cmath>
#include <cstring>
#include <string>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_bitmap_data.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/image_substitutor.h"

void GMvEditTextImageMap::Set(const char* id, size_t size, GMvTextImageDesc* image)
{
    Entries[std::string(id, size)] = GPtr<GMvTextImageDesc>(image);
}

GMvTextImageDesc* GMvEditTextImageMap::Find(const char* id, size_t size) const
{
    auto it = Entries.find(std::string(id, size));
    return it == Entries.end() ? nullptr : it->second.GetPtr();
}

bool GMvEditTextImageMap::Remove(const char* id, size_t size)
{
    return Entries.erase(std::string(id, size)) != 0;
}

GMatrix2D GMvEditTextImageMatrix(double w, double h, double baseLineX, double baseLineY, double screenWidth,
                                 double screenHeight)
{
    GMatrix2D m;
    const double sx = w != 0 ? screenWidth / w : 1.0;
    const double sy = h != 0 ? screenHeight / h : 1.0;
    m.M[0][0] = float(sx);
    m.M[0][2] = float(-baseLineX * sx);
    m.M[1][1] = float(sy);
    m.M[1][2] = float(-baseLineY * sy);
    return m;
}

namespace {

// Script numbers become twips in a signed 32-bit field: NaN is 0, the rest
// saturates instead of reaching an undefined conversion.
int32_t TruncTwips(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The size of the bitmap in twips; 0 by 0 without image information.
void ImageSizeTwips(GMvImageResource* image, double* w, double* h)
{
    const GImageInfoBase* info = image ? image->GetImageInfo() : nullptr;
    const GRect<int> r = info ? info->GetRect() : GRect<int>(0, 0, 0, 0);
    *w = (double(r.Right) - double(r.Left)) * 20.0;
    *h = (double(r.Bottom) - double(r.Top)) * 20.0;
}

GPtr<GMvShapeWithStyles> ShapeForImage(GMvImageResource* image)
{
    GPtr<GMvShapeWithStyles> shape = GPtr<GMvShapeWithStyles>::Adopt(new GMvShapeWithStyles());
    shape->SetToImage(image, true);
    return shape;
}

GASBitmapData* AsBitmapData(GASEnvironment* env, const GASValue& v)
{
    GASObject* obj = v.ToObject(env);
    if (!obj || obj->GetObjectType() != GASObjectInterface::Object_BitmapData) return nullptr;
    return static_cast<GASBitmapData*>(obj);
}

// Empties the document's table: each removal takes every pattern of one
// image, and the table lets its storage go once nothing is left.
void EmptySubstitutor(GMvTextImageSubstitutor* subst)
{
    while (subst && !subst->IsEmpty()) {
        GPtr<GMvTextImageDesc> image((*subst)[0].pImageDesc);
        subst->RemoveImageDesc(image.GetPtr());
    }
}

}  // namespace

std::string GMvEditTextCharacter::NameForMessages() const
{
    std::optional<GASString> name = GetName();
    return name ? std::string(name->ToCStr(), name->GetSize()) : std::string();
}

void GMvEditTextCharacter::SetImageSubstitutions(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetBool(false);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr);
    if (!field || fn.NArgs < 1 || !fn.Env) return;
    const GASValue* arg = fn.Arg(0);
    if (!arg) return;
    GMvTextDocView* doc = field->pDocument.GetPtr();
    if (arg->IsNull()) {
        field->pImageMap.reset();
        EmptySubstitutor(doc->GetImageSubstitutor());
        doc->RequestReformat(true);
        field->SetDirtyFlag();
        return;
    }
    GASObject* obj = arg->ToObject(fn.Env);
    if (!obj) {
        fn.Env->LogScriptWarning(
            "%s.setImageSubstitutions() failed: parameter should be either 'null', object or array\n",
            field->NameForMessages().c_str());
        return;
    }
    GPtr<GASObject> hold(obj);
    if (obj->GetObjectType() == GASObjectInterface::Object_Array) {
        auto* array = static_cast<GASArrayObject*>(obj);
        for (int i = 0; i < array->GetElementCount(); ++i) {
            const GASValue* element = array->ElementAt(i);
            field->ProceedImageSubstitution(fn, i, element);
        }
    } else {
        field->ProceedImageSubstitution(fn, 0, arg);
    }
}

void GMvEditTextCharacter::ProceedImageSubstitution(const GASFnCall& call, int index, const GASValue* element)
{
    GASEnvironment* env = call.Env;
    if (!env || !element) return;
    GASObject* obj = element->ToObject(env);
    if (!obj) return;
    GPtr<GASObject> hold(obj);
    GMvTextImageSubstitutor* subst = pDocument->CreateImageSubstitutor();
    GASStringContext* sc = env->GetSC();
    const std::string name = NameForMessages();

    GASValue value;
    if (!obj->GetMemberRaw(sc, env->CreateConstString("subString"), &value)) {
        env->LogScriptWarning("%s.setImageSubstitutions() failed for #%d element - subString should be specified\n",
                              name.c_str(), index);
        return;
    }
    const GASString sub = value.ToString(env);
    const char* bytes = sub.ToCStr();
    const char* end = bytes + sub.GetSize();
    wchar_t chars[GMvTextImageSubstitutor::MaxSubStringLength] = {};
    unsigned length = 0;
    for (const char* cur = bytes; cur < end;) {
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
        if (length >= 15) {
            length = 16;
            break;
        }
        chars[length++] = wchar_t(c);
    }
    if (length > 15) {
        env->LogScriptWarning("%s.setImageSubstitutions() failed for #%d element - length of subString should not "
                              "exceed 15 characters\n",
                              name.c_str(), index);
        return;
    }

    GASValue imageValue;
    GASBitmapData* bitmap = nullptr;
    if (obj->GetMemberRaw(sc, env->CreateConstString("image"), &imageValue)) bitmap = AsBitmapData(env, imageValue);
    if (!bitmap) {
        env->LogScriptWarning(
            "%s.setImageSubstitutions() failed for #%d element - 'image' is not specified or not a BitmapData\n",
            name.c_str(), index);
        return;
    }
    GPtr<GMvShapeWithStyles> shape = ShapeForImage(bitmap->GetImage());
    double w = 0, h = 0;
    ImageSizeTwips(bitmap->GetImage(), &w, &h);
    if (w == 0 || h == 0) {
        env->LogScriptWarning("%s.setImageSubstitutions() failed for #%d element - image has one zero dimension\n",
                              name.c_str(), index);
        return;
    }

    auto optional = [&](const char* member, double fallback) {
        GASValue v;
        if (!obj->GetMemberRaw(sc, env->CreateConstString(member), &v)) return fallback;
        return v.ToNumber(env) * 20.0;
    };
    const double screenWidth = optional("width", w);
    const double screenHeight = optional("height", h);
    const double baseLineX = optional("baseLineX", 0);
    const double baseLineY = optional("baseLineY", h - 20);

    GPtr<GMvTextImageDesc> desc = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    desc->SetImageShape(shape.GetPtr());
    desc->BaseLineX = TruncTwips(baseLineX);
    desc->BaseLineY = TruncTwips(baseLineY);
    desc->ScreenWidth = uint32_t(TruncTwips(screenWidth));
    desc->ScreenHeight = uint32_t(TruncTwips(screenHeight));
    desc->Matrix = GMvEditTextImageMatrix(w, h, baseLineX, baseLineY, screenWidth, screenHeight);

    GASValue idValue;
    if (obj->GetMemberRaw(sc, env->CreateConstString("id"), &idValue)) {
        const GASString id = idValue.ToString(env);
        if (!pImageMap) pImageMap = std::make_unique<GMvEditTextImageMap>();
        pImageMap->Set(id.ToCStr(), id.GetSize(), desc.GetPtr());
    }

    GMvTextImageSubstitutor::Element e;
    if (e.Set(chars, length, desc.GetPtr())) subst->AddImageDesc(e);
    pDocument->RequestReformat(true);
    SetDirtyFlag();
}

void GMvEditTextCharacter::UpdateImageSubstitution(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetBool(false);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr);
    if (!field || fn.NArgs < 1 || !fn.Env || !field->pImageMap) return;
    const GASValue* idArg = fn.Arg(0);
    if (!idArg) return;
    const GASString id = idArg->ToString(fn.Env);
    GPtr<GMvTextImageDesc> desc(field->pImageMap->Find(id.ToCStr(), id.GetSize()));
    if (!desc || fn.NArgs < 2) return;
    const GASValue* image = fn.Arg(1);
    if (!image || image->IsNullish()) {
        GMvTextDocView* doc = field->pDocument.GetPtr();
        doc->CreateImageSubstitutor()->RemoveImageDesc(desc.GetPtr());
        doc->RequestReformat(true);
        field->pImageMap->Remove(id.ToCStr(), id.GetSize());
        field->SetDirtyFlag();
        return;
    }
    // The old sizes, baseline and matrix stay: a bitmap of another size is
    // drawn with the old factors.
    if (GASBitmapData* bitmap = AsBitmapData(fn.Env, *image)) {
        GPtr<GMvShapeWithStyles> shape = ShapeForImage(bitmap->GetImage());
        desc->SetImageShape(shape.GetPtr());
        field->SetDirtyFlag();
    }
}

GMvTextImageDesc* GMvEditTextCharacter::FindImageSubstitution(const char* id) const
{
    return pImageMap && id ? pImageMap->Find(id, std::strlen(id)) : nullptr;
}

void GMvEditTextCharacter::ProcessImageTags(GMvStyledText::HTMLImageTagInfoArray& tags)
{
    if (tags.GetSize() == 0) return;
    SetDirtyFlag();
    GASEnvironment* env = GetASEnvironment();
    if (!env) return;
    GMvASCharacter* target = env->GetTarget();
    GMvMovieDefImpl* movieDef = target ? target->GetResourceMovieDef() : nullptr;
    GASGlobalContext* gc = env->GetGC();
    const GASScriptClassTable* table = gc ? gc->GetClassTable() : nullptr;
    const GASHostImages* host = table ? table->Images : nullptr;

    for (unsigned i = 0; i < tags.GetSize(); ++i) {
        GMvStyledText::HTMLImageTagInfo& tag = tags[i];
        if (!tag.ImageDesc) continue;
        const char* s = tag.Url.ToCStr();
        const unsigned size = tag.Url.GetSize();
        bool hostUrl = false;
        if (size > 0 && (s[0] == 'i' || s[0] == 'I')) {
            hostUrl = (size >= 6 && GString::CompareNoCase(s, "img://", 6) == 0) ||
                      (size >= 8 && GString::CompareNoCase(s, "imgps://", 8) == 0);
        }

        GPtr<GMvImageResource> image;
        if (hostUrl) {
            // Without the host's image loader nothing can stand for the
            // picture: no placeholder is drawn in the text.
            GPtr<GMvState> loader;
            if (host) loader = GPtr<GMvState>::Adopt(host->GetImageLoader(pMovieRoot));
            GPtr<GASBitmapData> bitmap;
            if (loader) bitmap = GPtr<GASBitmapData>::Adopt(GASBitmapData::LoadBitmap(env, tag.Url));
            if (!bitmap || !bitmap->GetImage()) {
                env->LogScriptWarning("ProcessImageTags: can't load the image '%s'\n", s);
                continue;
            }
            image = bitmap->GetImage();
        } else {
            GMvResourceBindData data;
            if (!movieDef || !movieDef->GetExportedResource(&data, s) || !data.pResource) {
                env->LogScriptWarning("ProcessImageTags: can't find a resource for export name '%s'\n", s);
                continue;
            }
            if ((data.pResource->GetResourceTypeCode() >> 8) != GMvResource::RT_Image) continue;
            // The export found is the image itself; the movie's binding keeps
            // it alive as long as the movie.
            image = static_cast<GMvImageResource*>(data.pResource.GetPtr());
        }

        GMvTextHTMLImageTagDesc* desc = tag.ImageDesc.GetPtr();
        GPtr<GMvShapeWithStyles> shape = ShapeForImage(image.GetPtr());
        desc->SetImageShape(shape.GetPtr());
        double w = 0, h = 0;
        ImageSizeTwips(image.GetPtr(), &w, &h);
        const double screenWidth = tag.Width ? double(tag.Width) : w;
        const double screenHeight = tag.Height ? double(tag.Height) : h;
        desc->ScreenWidth = uint32_t(TruncTwips(screenWidth));
        desc->ScreenHeight = uint32_t(TruncTwips(screenHeight));
        desc->Matrix = GMvEditTextImageMatrix(w, h, 0, h - 20 + double(tag.VSpace), screenWidth, screenHeight);
        pDocument->RequestReformat(true);
    }
}
