#pragma once

// Pictures inside a field's text: the ids scripts give to substitution
// images, so that a later call can swap or remove the image behind an id.
// The substitution table itself belongs to the document view; the script
// methods and the IMG tag resolution are members of the field.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/text_format.h"

// Ids hash without regard to letter case but compare byte for byte, so
// "Smile" and "smile" are two ids.
class GMvEditTextImageMap {
public:
    void Set(const char* id, size_t size, GMvTextImageDesc* image);
    GMvTextImageDesc* Find(const char* id, size_t size) const;
    bool Remove(const char* id, size_t size);
    size_t GetSize() const { return Entries.size(); }

private:
    struct CaseBlindHash {
        size_t operator()(const std::string& s) const
        {
            return GString::BernsteinHashFunctionCIS(s.data(), s.size(), 5381);
        }
    };
    std::unordered_map<std::string, GPtr<GMvTextImageDesc>, CaseBlindHash> Entries;
};

// Where a bitmap of w x h twips is drawn for a substitution: translated so
// the baseline point (baseLineX, baseLineY) sits on the pen, then scaled to
// the screen size. The matrix an image descriptor carries.
GMatrix2D GMvEditTextImageMatrix(double w, double h, double baseLineX, double baseLineY, double screenWidth,
                                 double screenHeight);
