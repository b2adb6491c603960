#include "movieplayer/kernel/msg_format.h"

#include "movieplayer/kernel/num_format.h"

GStringDataPtr GStringDataPtr::TakeField(char sep)
{
    size_t n = 0;
    while (n < Size && pStr[n] != sep) ++n;
    GStringDataPtr field(pStr, n);
    const size_t skip = n < Size ? n + 1 : n;
    pStr += skip;
    Size -= skip;
    return field;
}

void GFormatter::ReplaceWith(GFormatter* f, const GStringDataPtr& rest)
{
    if (!pParent || !f) return;
    if (!pParent->ReplaceFormatter(this, f, true)) return;
    f->Parse(rest);
}

// ---- GMsgFormat ----

GMsgFormat::GMsgFormat(const Sink& sink, GLocaleProvider* locale) : pLocaleProvider(locale), TheSink(sink) {}

GMsgFormat::~GMsgFormat()
{
    for (unsigned i = 0; i < RecordCount; ++i) {
        Record& r = At(i);
        if (r.Kind == kFormatter && r.Owned) Destroy(r.pFormatter);
    }
    for (GFormatter* f : Retired) Destroy(f);
}

void GMsgFormat::Destroy(GFormatter* f)
{
    if (!f) return;
    f->~GFormatter();
    if (!InArena(f)) GMemoryHeap::Free(f);
}

bool GMsgFormat::AddRecord(const Record& r)
{
    if (RecordCount < InlineRecords) {
        Records[RecordCount++] = r;
        return true;
    }
    if (!Overflow.PushBack(r)) return false;
    ++RecordCount;
    return true;
}

void GMsgFormat::AddStringRecord(const char* text, size_t length)
{
    while (length > 0) {
        const size_t n = length < 255 ? length : 255;
        Record r{};
        r.Kind = kText;
        r.Length = uint8_t(n);
        r.pText = text;
        if (!AddRecord(r)) return;
        text += n;
        length -= n;
    }
}

void GMsgFormat::AddFormatterRecord(GFormatter* formatter, bool owned)
{
    Record r{};
    r.Kind = kFormatter;
    r.Owned = owned;
    r.pFormatter = formatter;
    if (!AddRecord(r) && owned) Destroy(formatter);
}

void GMsgFormat::AddPlaceholder(unsigned argNum, const char* options, size_t length)
{
    Record r{};
    r.Kind = kPlaceholder;
    r.ArgNum = uint8_t(argNum);
    r.Length = uint8_t(length < 255 ? length : 255);
    r.pText = options;
    const unsigned index = RecordCount;
    if (!AddRecord(r)) return;
    if (FirstUnbound == 0xFFFF && index < 0xFFFF) FirstUnbound = uint16_t(index);
    for (size_t done = r.Length; done < length;) {
        const size_t n = length - done < 255 ? length - done : 255;
        Record more{};
        more.Kind = kOptionMore;
        more.Length = uint8_t(n);
        more.pText = options + done;
        if (!AddRecord(more)) return;
        done += n;
    }
    if (argNum == 255) ++UnnumberedCount;
}

void GMsgFormat::Parse(const char* format)
{
    if (!format) return;
    const char* p = format;
    const char* text = p;
    while (*p) {
        if (*p == EscapeChar) {
            if (p[1] == 0) {
                ++p;
                break;
            }
            AddStringRecord(text, size_t(p - text));
            text = p + 1;
            p += 2;
            continue;
        }
        if (*p != '{') {
            ++p;
            continue;
        }
        AddStringRecord(text, size_t(p - text));
        const char* close = strchr(p + 1, '}');
        if (!close) {
            // An unterminated placeholder drops the rest of the format.
            text = p = p + strlen(p);
            break;
        }
        const char* s = p + 1;
        while (s < close && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')) ++s;
        if (s < close) {
            if (*s < '0' || *s > '9') {
                AddPlaceholder(255, s, size_t(close - s));
            } else {
                unsigned arg = 0;
                while (s < close && *s >= '0' && *s <= '9') {
                    if (arg < 1000) arg = arg * 10 + unsigned(*s - '0');
                    ++s;
                }
                while (s < close && *s != ':') ++s;
                if (s < close) ++s;
                // Argument numbers are 8-bit and 255 means "unnumbered":
                // larger numbers name no argument and stay empty.
                if (arg < 255) AddPlaceholder(arg, s, size_t(close - s));
            }
        } else if (close > p + 1) {
            // Only white space: nothing.
        }
        p = text = close + 1;
    }
    AddStringRecord(text, size_t(p - text));
}

bool GMsgFormat::NextFormatter()
{
    CurrentRecord = -1;
    if (FirstUnbound == 0xFFFF) return false;
    while (FirstUnbound < RecordCount && At(FirstUnbound).Kind != kPlaceholder) ++FirstUnbound;
    for (unsigned i = FirstUnbound; i < RecordCount; ++i) {
        const Record& r = At(i);
        if (r.Kind == kPlaceholder && r.ArgNum == CurrentArgNum) {
            CurrentRecord = int(i);
            return true;
        }
    }
    return false;
}

void GMsgFormat::Bind(GFormatter* formatter, bool owned)
{
    if (CurrentRecord < 0) {
        if (owned) Destroy(formatter);
        return;
    }
    const unsigned index = unsigned(CurrentRecord);
    CurrentRecord = -1;
    Record& r = At(index);
    if (!formatter) {
        // No formatter (out of memory): the placeholder stays empty and is
        // not offered again.
        r.Kind = kText;
        r.Length = 0;
        return;
    }
    const char* options = r.pText;
    size_t length = r.Length;
    for (unsigned i = index + 1; i < RecordCount && At(i).Kind == kOptionMore; ++i) length += At(i).Length;
    r.Kind = kFormatter;
    r.Owned = owned;
    r.pFormatter = formatter;
    if (length) formatter->Parse(GStringDataPtr(options, length));
}

bool GMsgFormat::ReplaceFormatter(GFormatter* oldFormatter, GFormatter* newFormatter, bool owned)
{
    for (unsigned i = 0; i < RecordCount; ++i) {
        Record& r = At(i);
        if (r.Kind == kFormatter && r.pFormatter == oldFormatter) {
            // The old one may still be running (it asked for its
            // replacement), so an owned one is destroyed with the message.
            if (r.Owned && !Retired.PushBack(oldFormatter)) return false;
            r.pFormatter = newFormatter;
            r.Owned = owned;
            return true;
        }
    }
    return false;
}

void GMsgFormat::FinishFormatD()
{
    if (UnnumberedCount > 0) {
        CurrentArgNum = 255;
        while (NextFormatter()) {
            Bind(MakeFormatter<GResourceFormatter>(*this, GResourceFormatter::ValueType(0u)), true);
        }
    }
    MakeString();
}

void GMsgFormat::MakeString()
{
    uint64_t size = 0;
    for (unsigned i = 0; i < RecordCount; ++i) {
        Record& r = At(i);
        if (r.Kind == kText) {
            size += r.Length;
        } else if (r.Kind == kFormatter && r.pFormatter) {
            r.pFormatter->Convert();
            size += r.pFormatter->GetSize();
        }
    }
    if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
    ResultSize = unsigned(size);
    switch (TheSink.SinkType) {
        case Sink::tStr:
            static_cast<GString*>(TheSink.pTarget)->AssignString(*this, ResultSize);
            break;
        case Sink::tStrBuffer: {
            auto* buf = static_cast<GStringBuffer*>(TheSink.pTarget);
            buf->Reserve(buf->GetSize() + ResultSize);
            for (unsigned i = 0; i < RecordCount; ++i) {
                const Record& r = At(i);
                if (r.Kind == kText) {
                    buf->AppendString(r.pText, r.Length);
                } else if (r.Kind == kFormatter && r.pFormatter) {
                    const GStringDataPtr s = r.pFormatter->GetResult();
                    buf->AppendString(s.pStr, int(s.Size));
                }
            }
            break;
        }
        case Sink::tDataPtr: {
            if (TheSink.Capacity == 0 || !TheSink.pTarget) break;
            char* array = static_cast<char*>(TheSink.pTarget);
            const size_t cap = TheSink.Capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : TheSink.Capacity;
            InitString(array, unsigned(cap));
            array[ResultSize < cap - 1 ? ResultSize : cap - 1] = 0;
            break;
        }
    }
}

void GMsgFormat::InitString(char* buffer, unsigned size) const
{
    unsigned used = 0;
    for (unsigned i = 0; i < RecordCount && used < size; ++i) {
        const Record& r = At(i);
        GStringDataPtr s;
        if (r.Kind == kText)
            s = GStringDataPtr(r.pText, r.Length);
        else if (r.Kind == kFormatter && r.pFormatter)
            s = r.pFormatter->GetResult();
        else
            continue;
        const size_t n = s.Size < size - used ? s.Size : size - used;
        if (n) memcpy(buffer + used, s.pStr, n);
        used += unsigned(n);
    }
}

// ---- simple formatters ----

void GStrFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    const GStringDataPtr field = rest.TakeField(':');
    ReplaceByLocale(field, rest, Value);
}

void GBoolFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    const GStringDataPtr field = rest.TakeField(':');
    if (field.StartsWith("sw")) {
        CustomText = true;
        TrueText = rest.TakeField(':');
        FalseText = rest.TakeField(':');
        return;
    }
    ReplaceByLocale(field, rest, Value);
}

void GBoolFormatter::Convert()
{
    if (Converted) return;
    if (CustomText)
        Result = Value ? TrueText : FalseText;
    else
        Result = Value ? GStringDataPtr("true", 4) : GStringDataPtr("false", 5);
    Converted = true;
}

void GSwitchFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    while (!rest.IsEmpty()) {
        const GStringDataPtr key = rest.TakeField(':');
        if (key.IsEmpty() || key[0] < '0' || key[0] > '9') {
            DefaultText = key;
            return;
        }
        GStringDataPtr digits = key;
        const int k = G_ReadInteger(digits, 0, ':');
        Texts.Set(k, rest.TakeField(':'));
    }
}

void GSwitchFormatter::Convert()
{
    if (Converted) return;
    const GStringDataPtr* text = Texts.Get(Value);
    Result = text ? *text : DefaultText;
    Converted = true;
}

GResourceFormatter::GResourceFormatter(const ValueType& v) : Value(v), pProvider(v.pRP) {}

GResourceFormatter::GResourceFormatter(GMsgFormat& parent, const ValueType& v)
    : GFormatter(parent), Value(v), pProvider(v.pRP)
{
    if (!pProvider && parent.GetLocaleProvider()) pProvider = parent.GetLocaleProvider()->GetResourceProvider();
}

void GResourceFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    const GStringDataPtr field = rest.TakeField(':');
    ReplaceByLocale(field, rest, Value);
}

void GResourceFormatter::Convert()
{
    if (Converted) return;
    if (pProvider) {
        const GFmtResource::TAttrs* attrs = nullptr;
        Reflect(attrs);
        Result = pProvider->MakeString(Value, attrs);
    }
    Converted = true;
}
