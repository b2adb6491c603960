#include "movieplayer/builtins/as_date.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "movieplayer/kernel/num_format.h"
#include "movieplayer/script/as_saturate.h"

namespace {

const int DateMonthEnds[2][12] = {
    {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
const char* const DateDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const DateMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int64_t DateDaysPer400Years = 146097;
// A zone farther than a day from universal time is no zone a machine has.
const int32_t DateMaxOffset = 86400000;

int64_t DateFloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t DateFloorMod(int64_t a, int64_t b)
{
    return a - b * DateFloorDiv(a, b);
}

int DateRow(int64_t year)
{
    return GASDateCalendar::IsLeapYear(year) ? 1 : 0;
}

}  // namespace

namespace GASDateCalendar {

bool IsLeapYear(int64_t year)
{
    return DateFloorMod(year, 4) == 0 && (DateFloorMod(year, 100) != 0 || DateFloorMod(year, 400) == 0);
}

int DaysInYear(int64_t year)
{
    return IsLeapYear(year) ? 366 : 365;
}

int64_t DaysBeforeYear(int64_t year)
{
    return 365 * (year - 1970) + DateFloorDiv(year - 1969, 4) - DateFloorDiv(year - 1901, 100) +
           DateFloorDiv(year - 1601, 400);
}

int FirstDayOfMonth(int64_t year, int month)
{
    return month <= 0 ? 0 : DateMonthEnds[DateRow(year)][std::min(month, 12) - 1];
}

int MonthOfDay(int64_t year, int dayOfYear)
{
    const int* ends = DateMonthEnds[DateRow(year)];
    for (int m = 0; m < 12; ++m)
        if (dayOfYear < ends[m]) return m;
    return 11;
}

int DayOfMonth(int64_t year, int dayOfYear)
{
    return dayOfYear + 1 - FirstDayOfMonth(year, MonthOfDay(year, dayOfYear));
}

int WeekDay(int64_t time)
{
    return int(DateFloorMod(DateFloorDiv(time, MsPerDay) + 4, 7));
}

int64_t DaysOfDate(int64_t year, int64_t month, int64_t day)
{
    const int64_t y = year + DateFloorDiv(month, 12);
    const int m = int(DateFloorMod(month, 12));
    return DaysBeforeYear(y) + FirstDayOfMonth(y, m) + day - 1;
}

int64_t ClampTime(int64_t days, int64_t ms)
{
    int64_t time;
    if (__builtin_mul_overflow(days, MsPerDay, &time) || __builtin_add_overflow(time, ms, &time))
        return days < 0 ? -MaxTime : MaxTime;
    return std::clamp(time, -MaxTime, MaxTime);
}

}  // namespace GASDateCalendar

using namespace GASDateCalendar;

int64_t GASSystemClock::GetUtcMilliseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int32_t GASSystemClock::GetLocalOffset(int64_t utcMs) const
{
    const time_t seconds = time_t(DateFloorDiv(utcMs, 1000));
    tm local{};
    if (!localtime_r(&seconds, &local)) return 0;
    return int32_t(std::clamp<long>(local.tm_gmtoff, -86400, 86400) * 1000);
}

const GASSystemClock& GASSystemClock::Instance()
{
    static const GASSystemClock clock;
    return clock;
}

GASDate::GASDate(GASEnvironment* env) : GASObject(env)
{
    CommonInit(env);
}

GASDate::GASDate(GASEnvironment* env, int64_t time) : GASObject(env)
{
    CommonInit(env);
    SetDate(time);
}

void GASDate::CommonInit(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_Date));
}

void GASDate::Split(int64_t time, SideFields* out)
{
    const int64_t day = DateFloorDiv(time, MsPerDay);
    out->MsOfDay = int32_t(time - day * MsPerDay);
    // Constant time over 400-year eras of years counted from 1 March, so
    // that the leap day ends the counted year.
    const int64_t z = day + 719468;  // days from 0000-03-01
    const int64_t era = DateFloorDiv(z, DateDaysPer400Years);
    const int64_t doe = z - era * DateDaysPer400Years;                          // 0 to 146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 to 399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0 to 365, from 1 March
    const int64_t mp = (5 * doy + 2) / 153;                                     // 0 is March
    const int month = int(mp < 10 ? mp + 2 : mp - 10);                          // 0 is January
    const int64_t year = yoe + era * 400 + (month <= 1 ? 1 : 0);
    out->Year = int32_t(year);
    out->Month = int8_t(month);
    out->Date = int8_t(doy - (153 * mp + 2) / 5 + 1);
    out->DayOfYear = int16_t(month <= 1 ? doy - 306 : doy + 59 + (IsLeapYear(year) ? 1 : 0));
}

void GASDate::SetDate(int64_t time)
{
    UtcTime = std::clamp(time, -MaxTime, MaxTime);
    Split(UtcTime, &Utc);
    LocalTime = UtcTime + LocalOffset;
    // Most instants keep their calendar day across the zone offset.
    const int64_t localMs = int64_t(Utc.MsOfDay) + LocalOffset;
    if (localMs >= 0 && localMs < MsPerDay) {
        Local = Utc;
        Local.MsOfDay = int32_t(localMs);
    } else {
        Split(LocalTime, &Local);
    }
}

void GASDate::SetLocalOffset(int32_t offsetMs)
{
    LocalOffset = std::clamp(offsetMs, -DateMaxOffset, DateMaxOffset);
    SetDate(UtcTime);
}

void GASDate::SetLocalFields(int64_t year, int64_t month, int64_t day, int64_t ms)
{
    SetSideTime(true, ClampTime(DaysOfDate(year, month, day), ms));
}

GASDate::Side GASDate::GetSide(bool local) const
{
    const SideFields& f = local ? Local : Utc;
    return Side{local ? LocalTime : UtcTime, f.MsOfDay, f.Year, f.DayOfYear, f.Month, f.Date};
}

void GASDate::SetSideTime(bool local, int64_t time)
{
    SetDate(local ? time - LocalOffset : time);
}

unsigned GASDate::FormatText(char* buffer, unsigned size) const
{
    const int month = Local.Month;
    const int32_t absOffset = LocalOffset < 0 ? -LocalOffset : LocalOffset;
    // The sign is printed apart so that a zone less than an hour west of
    // universal time keeps its minus.
    return G_Format(GMsgFormat::Sink(buffer, size), "{0} {1} {2:2} {3:02}:{4:02}:{5:02} GMT{6}{7:02}{8:02} {9}",
                    DateDayNames[WeekDay(LocalTime)], DateMonthNames[month], int(Local.Date),
                    int(Local.MsOfDay / 3600000), int(Local.MsOfDay % 3600000 / 60000), int(Local.MsOfDay % 60000 / 1000),
                    LocalOffset < 0 ? "-" : "+", int(absOffset / 3600000), int(absOffset % 3600000 / 60000),
                    int(Local.Year));
}

// Methods.

const GASNameFunction GAS_DateFunctionTable[] = {
    {"getDate", GASDateProto::DateGetDate},
    {"getDay", GASDateProto::DateGetDay},
    {"getFullYear", GASDateProto::DateGetFullYear},
    {"getHours", GASDateProto::DateGetHours},
    {"getMilliseconds", GASDateProto::DateGetMilliseconds},
    {"getMinutes", GASDateProto::DateGetMinutes},
    {"getMonth", GASDateProto::DateGetMonth},
    {"getSeconds", GASDateProto::DateGetSeconds},
    {"getTime", GASDateProto::DateGetTime},
    {"getTimezoneOffset", GASDateProto::DateGetTimezoneOffset},
    {"getYear", GASDateProto::DateGetYear},
    {"getUTCDate", GASDateProto::DateGetUTCDate},
    {"getUTCDay", GASDateProto::DateGetUTCDay},
    {"getUTCFullYear", GASDateProto::DateGetUTCFullYear},
    {"getUTCHours", GASDateProto::DateGetUTCHours},
    {"getUTCMilliseconds", GASDateProto::DateGetUTCMilliseconds},
    {"getUTCMinutes", GASDateProto::DateGetUTCMinutes},
    {"getUTCMonth", GASDateProto::DateGetUTCMonth},
    {"getUTCSeconds", GASDateProto::DateGetUTCSeconds},
    {"getUTCYear", GASDateProto::DateGetUTCYear},
    {"setDate", GASDateProto::DateSetDate},
    {"setFullYear", GASDateProto::DateSetFullYear},
    {"setHours", GASDateProto::DateSetHours},
    {"setMilliseconds", GASDateProto::DateSetMilliseconds},
    {"setMinutes", GASDateProto::DateSetMinutes},
    {"setMonth", GASDateProto::DateSetMonth},
    {"setSeconds", GASDateProto::DateSetSeconds},
    {"setTime", GASDateProto::DateSetTime},
    {"setYear", GASDateProto::DateSetYear},
    {"setUTCDate", GASDateProto::DateSetUTCDate},
    {"setUTCFullYear", GASDateProto::DateSetUTCFullYear},
    {"setUTCHours", GASDateProto::DateSetUTCHours},
    {"setUTCMilliseconds", GASDateProto::DateSetUTCMilliseconds},
    {"setUTCMinutes", GASDateProto::DateSetUTCMinutes},
    {"setUTCSeconds", GASDateProto::DateSetUTCSeconds},
    {"setUTCMonth", GASDateProto::DateSetUTCMonth},
    {"setUTCYear", GASDateProto::DateSetUTCYear},
    {"toString", GASDateProto::DateToString},
    {"valueOf", GASDateProto::DateValueOf},
    {nullptr, nullptr},
};

GASDateProto::GASDateProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASDate>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_DateFunctionTable, GASPropFlags::PropFlag_DontEnum);
}

namespace {

GASDate* DateThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_Date)) {
        fn.ThisPtrError("Date", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASDate*>(fn.ThisPtr->ToASObject());
}

double DateArgNumber(const GASFnCall& fn, int i)
{
    const GASValue* arg = i < fn.NArgs ? fn.Arg(i) : nullptr;
    return arg ? arg->ToNumber(fn.Env) : std::numeric_limits<double>::quiet_NaN();
}

// Calendar fields truncate to 32 bits, time values to 64, with the
// conversions' sentinel for NaN and values that do not fit.
int64_t DateArgField(const GASFnCall& fn, int i)
{
    return GASDoubleToInt32(DateArgNumber(fn, i));
}

int64_t DateArgTime(const GASFnCall& fn, int i)
{
    return GASDoubleToInt64(DateArgNumber(fn, i));
}

int64_t DateTwoDigitYear(int64_t year)
{
    return year >= 0 && year <= 99 ? year + 1900 : year;
}

enum class DateField { Date, Day, FullYear, Hours, Milliseconds, Minutes, Month, Seconds, Year };

template <DateField Field, bool Local>
void DateGet(const GASFnCall& fn)
{
    const GASDate* self = DateThis(fn);
    if (!self) return;
    const GASDate::Side s = self->GetSide(Local);
    int64_t v = 0;
    switch (Field) {
        case DateField::Date:
            v = s.Date;
            break;
        case DateField::Day:
            v = WeekDay(s.Time);
            break;
        case DateField::FullYear:
            v = s.Year;
            break;
        case DateField::Hours:
            v = s.MsOfDay / 3600000;
            break;
        case DateField::Milliseconds:
            v = s.MsOfDay % 1000;
            break;
        case DateField::Minutes:
            v = s.MsOfDay % 3600000 / 60000;
            break;
        case DateField::Month:
            v = s.Month;
            break;
        case DateField::Seconds:
            v = s.MsOfDay % 60000 / 1000;
            break;
        case DateField::Year:
            v = int64_t(s.Year) - 1900;
            break;
    }
    fn.Result->SetNumber(double(v));
}

// The new time value of the side, from its fields and the argument x.
template <DateField Field>
int64_t DateSetField(const GASDate::Side& s, int64_t x)
{
    switch (Field) {
        case DateField::Milliseconds:
            return s.Time + (x - s.MsOfDay % 1000);
        case DateField::Seconds:
            return s.Time + (x - s.MsOfDay % 60000 / 1000) * 1000;
        case DateField::Minutes:
            return s.Time + (x - s.MsOfDay % 3600000 / 60000) * 60000;
        case DateField::Hours:
            return s.Time + (x - s.MsOfDay / 3600000) * 3600000;
        case DateField::Date:
            return ClampTime(DaysOfDate(s.Year, MonthOfDay(s.Year, s.DayOfYear), x), s.MsOfDay);
        case DateField::Month: {
            // A day the new month lacks becomes its last; months beyond 0-11
            // carry into the year.
            const int64_t year = s.Year + DateFloorDiv(x, 12);
            const int month = int(DateFloorMod(x, 12));
            const int first = FirstDayOfMonth(year, month);
            const int length = DateMonthEnds[DateRow(year)][month] - first;
            const int day = std::min(DayOfMonth(s.Year, s.DayOfYear), length);
            return ClampTime(DaysBeforeYear(year) + first + day - 1, s.MsOfDay);
        }
        case DateField::FullYear:
        case DateField::Year: {
            const int64_t year = Field == DateField::Year ? DateTwoDigitYear(x) : x;
            int64_t dayOfYear = s.DayOfYear;
            if (dayOfYear > 59) dayOfYear += int(IsLeapYear(year)) - int(IsLeapYear(s.Year));
            return ClampTime(DaysBeforeYear(year) + dayOfYear, s.MsOfDay);
        }
        case DateField::Day:
            break;
    }
    return s.Time;
}

template <DateField Field, bool Local>
void DateSet(const GASFnCall& fn)
{
    GASDate* self = DateThis(fn);
    if (!self || fn.NArgs < 1) return;
    self->SetSideTime(Local, DateSetField<Field>(self->GetSide(Local), DateArgField(fn, 0)));
}

}  // namespace

void GASDateProto::DateGetDate(const GASFnCall& fn)
{
    DateGet<DateField::Date, true>(fn);
}
void GASDateProto::DateGetDay(const GASFnCall& fn)
{
    DateGet<DateField::Day, true>(fn);
}
void GASDateProto::DateGetFullYear(const GASFnCall& fn)
{
    DateGet<DateField::FullYear, true>(fn);
}
void GASDateProto::DateGetHours(const GASFnCall& fn)
{
    DateGet<DateField::Hours, true>(fn);
}
void GASDateProto::DateGetMilliseconds(const GASFnCall& fn)
{
    DateGet<DateField::Milliseconds, true>(fn);
}
void GASDateProto::DateGetMinutes(const GASFnCall& fn)
{
    DateGet<DateField::Minutes, true>(fn);
}
void GASDateProto::DateGetMonth(const GASFnCall& fn)
{
    DateGet<DateField::Month, true>(fn);
}
void GASDateProto::DateGetSeconds(const GASFnCall& fn)
{
    DateGet<DateField::Seconds, true>(fn);
}
void GASDateProto::DateGetYear(const GASFnCall& fn)
{
    DateGet<DateField::Year, true>(fn);
}
void GASDateProto::DateGetUTCDate(const GASFnCall& fn)
{
    DateGet<DateField::Date, false>(fn);
}
void GASDateProto::DateGetUTCDay(const GASFnCall& fn)
{
    DateGet<DateField::Day, false>(fn);
}
void GASDateProto::DateGetUTCFullYear(const GASFnCall& fn)
{
    DateGet<DateField::FullYear, false>(fn);
}
void GASDateProto::DateGetUTCHours(const GASFnCall& fn)
{
    DateGet<DateField::Hours, false>(fn);
}
void GASDateProto::DateGetUTCMilliseconds(const GASFnCall& fn)
{
    DateGet<DateField::Milliseconds, false>(fn);
}
void GASDateProto::DateGetUTCMinutes(const GASFnCall& fn)
{
    DateGet<DateField::Minutes, false>(fn);
}
void GASDateProto::DateGetUTCMonth(const GASFnCall& fn)
{
    DateGet<DateField::Month, false>(fn);
}
void GASDateProto::DateGetUTCSeconds(const GASFnCall& fn)
{
    DateGet<DateField::Seconds, false>(fn);
}
void GASDateProto::DateGetUTCYear(const GASFnCall& fn)
{
    DateGet<DateField::Year, false>(fn);
}

void GASDateProto::DateGetTime(const GASFnCall& fn)
{
    if (const GASDate* self = DateThis(fn)) fn.Result->SetNumber(double(self->GetUtcTime()));
}

void GASDateProto::DateValueOf(const GASFnCall& fn)
{
    if (const GASDate* self = DateThis(fn)) fn.Result->SetNumber(double(self->GetUtcTime()));
}

void GASDateProto::DateGetTimezoneOffset(const GASFnCall& fn)
{
    if (const GASDate* self = DateThis(fn)) fn.Result->SetNumber(double(-self->GetLocalOffset() / 60000));
}

void GASDateProto::DateSetDate(const GASFnCall& fn)
{
    DateSet<DateField::Date, true>(fn);
}
void GASDateProto::DateSetFullYear(const GASFnCall& fn)
{
    DateSet<DateField::FullYear, true>(fn);
}
void GASDateProto::DateSetHours(const GASFnCall& fn)
{
    DateSet<DateField::Hours, true>(fn);
}
void GASDateProto::DateSetMilliseconds(const GASFnCall& fn)
{
    DateSet<DateField::Milliseconds, true>(fn);
}
void GASDateProto::DateSetMinutes(const GASFnCall& fn)
{
    DateSet<DateField::Minutes, true>(fn);
}
void GASDateProto::DateSetMonth(const GASFnCall& fn)
{
    DateSet<DateField::Month, true>(fn);
}
void GASDateProto::DateSetSeconds(const GASFnCall& fn)
{
    DateSet<DateField::Seconds, true>(fn);
}
void GASDateProto::DateSetYear(const GASFnCall& fn)
{
    DateSet<DateField::Year, true>(fn);
}
void GASDateProto::DateSetUTCDate(const GASFnCall& fn)
{
    DateSet<DateField::Date, false>(fn);
}
void GASDateProto::DateSetUTCFullYear(const GASFnCall& fn)
{
    DateSet<DateField::FullYear, false>(fn);
}
void GASDateProto::DateSetUTCHours(const GASFnCall& fn)
{
    DateSet<DateField::Hours, false>(fn);
}
void GASDateProto::DateSetUTCMilliseconds(const GASFnCall& fn)
{
    DateSet<DateField::Milliseconds, false>(fn);
}
void GASDateProto::DateSetUTCMinutes(const GASFnCall& fn)
{
    DateSet<DateField::Minutes, false>(fn);
}
void GASDateProto::DateSetUTCSeconds(const GASFnCall& fn)
{
    DateSet<DateField::Seconds, false>(fn);
}
void GASDateProto::DateSetUTCMonth(const GASFnCall& fn)
{
    DateSet<DateField::Month, false>(fn);
}
void GASDateProto::DateSetUTCYear(const GASFnCall& fn)
{
    DateSet<DateField::Year, false>(fn);
}

void GASDateProto::DateSetTime(const GASFnCall& fn)
{
    GASDate* self = DateThis(fn);
    if (self && fn.NArgs >= 1) self->SetDate(DateArgTime(fn, 0));
}

void GASDateProto::DateToString(const GASFnCall& fn)
{
    const GASDate* self = DateThis(fn);
    if (!self) return;
    char buffer[128];
    self->FormatText(buffer, sizeof buffer);
    fn.Result->SetString(fn.Env->CreateString(buffer));
}

// The constructor and the class function.

const GASNameFunction GASDateCtorFunction::StaticFunctionTable[] = {
    {"UTC", GASDateCtorFunction::DateUTC},
    {nullptr, nullptr},
};

GASDateCtorFunction::GASDateCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASDateCtorFunction::CreateNewObject(GASEnvironment* env)
{
    return MakeDate(env);
}

GASDate* GASDateCtorFunction::MakeDate(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASDate(env) : new GASDate(env);
}

void GASDateCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASDate> date;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_Date &&
        !fn.ThisPtr->IsBuiltinPrototype()) {
        date = static_cast<GASDate*>(fn.ThisPtr->ToASObject());
    } else {
        // A plain call works on a fresh date and answers its text.
        date = GPtr<GASDate>::Adopt(MakeDate(fn.Env));
        if (!date) return;
    }

    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    const GASScriptClassTable* table = gc ? gc->GetClassTable() : nullptr;
    const GASHostClock& clock = table && table->Clock ? *table->Clock : GASSystemClock::Instance();
    const int64_t now = clock.GetUtcMilliseconds();
    date->SetLocalOffset(clock.GetLocalOffset(now));
    date->SetDate(now);

    if (fn.NArgs == 1) {
        date->SetDate(DateArgTime(fn, 0));
    } else if (fn.NArgs >= 2) {
        const int64_t year = DateTwoDigitYear(DateArgField(fn, 0));
        const int64_t month = DateArgField(fn, 1);
        const int64_t day = fn.NArgs >= 3 ? DateArgField(fn, 2) : 1;
        static const int64_t unitMs[4] = {3600000, 60000, 1000, 1};
        int64_t ms = 0;
        for (int i = 3; i < fn.NArgs && i < 7; ++i) ms += DateArgField(fn, i) * unitMs[i - 3];
        date->SetLocalFields(year, month, day, ms);
    }

    fn.Result->SetAsObject(date.GetPtr());
    const GASString text = fn.Result->ToStringImpl(fn.Env, -1, false);
    fn.Result->SetString(text);
}

void GASDateCtorFunction::DateUTC(const GASFnCall& fn)
{
    if (fn.NArgs < 2) {
        fn.Result->SetNumber(0);
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Year, month and date truncate; a field too large for any time value
    // a date can hold makes the whole result NaN, as a NaN field does.
    const double limit = 1e12;
    double fields[3] = {DateArgNumber(fn, 0), DateArgNumber(fn, 1), fn.NArgs >= 3 ? DateArgNumber(fn, 2) : 1.0};
    for (double& f : fields) {
        f = std::trunc(f);
        if (!(std::fabs(f) <= limit)) {
            fn.Result->SetNumber(nan);
            return;
        }
    }
    const int64_t days = DaysOfDate(DateTwoDigitYear(int64_t(fields[0])), int64_t(fields[1]), int64_t(fields[2]));
    static const double unitMs[4] = {3600000.0, 60000.0, 1000.0, 1.0};
    double ms = 0;
    for (int i = 3; i < fn.NArgs && i < 7; ++i) ms += DateArgNumber(fn, i) * unitMs[i - 3];
    const double result = double(days) * double(MsPerDay) + ms;
    fn.Result->SetNumber(std::fabs(result) <= double(MaxTime) ? result : nan);
}

GASFunctionRef GASDateCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASDateCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASDateProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Date, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Date), GASValue(ctorRef));
    return ctorRef;
}
