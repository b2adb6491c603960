#pragma once

// The Date class: one instant kept as a time value together with its
// calendar fields split out twice, for universal time and for the local
// time of a fixed offset taken when the date is made. Every operation
// updates one side and derives the other from it.

#include <cstdint>

#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_prototypes.h"

// Calendar arithmetic on the proleptic Gregorian calendar, every year
// (negative ones too) by the same rule. Divisions floor.
namespace GASDateCalendar {
constexpr int64_t MsPerDay = 86400000;
// Time values are kept within this distance of 1970 (about 274 million
// years), so that every field and the local time stay representable.
constexpr int64_t MaxTime = 8640000000000000000LL;

bool IsLeapYear(int64_t year);
int DaysInYear(int64_t year);
// Days from 1 January 1970 to 1 January of year (negative before 1970).
int64_t DaysBeforeYear(int64_t year);
// The day of the year (0-based) on which month (0-11) begins.
int FirstDayOfMonth(int64_t year, int month);
// The month 0-11 of a day of the year, and the day of the month 1-31.
int MonthOfDay(int64_t year, int dayOfYear);
int DayOfMonth(int64_t year, int dayOfYear);
// 0 for Sunday; 1970-01-01 is a Thursday (4).
int WeekDay(int64_t time);
// Days from 1970 to the given day of a month; a month outside 0-11 carries
// into the year.
int64_t DaysOfDate(int64_t year, int64_t month, int64_t day);
// days whole days plus ms, or the nearer end of the kept range when the
// sum leaves it.
int64_t ClampTime(int64_t days, int64_t ms);
}  // namespace GASDateCalendar

// The system's clock, and the zone offset of localtime_r at an instant.
class GASSystemClock : public GASHostClock {
public:
    int64_t GetUtcMilliseconds() const override;
    int32_t GetLocalOffset(int64_t utcMs) const override;
    static const GASSystemClock& Instance();
};

class GASDate : public GASObject {
public:
    // 1 January 1970 on both sides, offset 0, on Date.prototype.
    explicit GASDate(GASEnvironment* env);
    GASDate(GASEnvironment* env, int64_t time);
    // The prototype's own instance part: no link, zero fields.
    explicit GASDate(GASStringContext* sc) : GASObject(sc) {}

    const char* GetTextValue(GASEnvironment*) const override { return "Date"; }
    ObjectType GetObjectType() const override { return Object_Date; }

    // Sets the universal side from a time value (kept in range) and derives
    // the local side.
    void SetDate(int64_t time);
    // The offset stays until the date is made again; kept within a day.
    void SetLocalOffset(int32_t offsetMs);
    // Sets the instant from local calendar fields; hours to milliseconds
    // beyond their ranges carry.
    void SetLocalFields(int64_t year, int64_t month, int64_t day, int64_t ms);

    // The fields of one side.
    struct Side {
        int64_t Time;
        int32_t MsOfDay;
        int32_t Year;
        int32_t DayOfYear;
        int32_t Month;  // 0 is January
        int32_t Date;   // day of the month, from 1
    };
    Side GetSide(bool local) const;
    // Sets the instant from a time value of one side.
    void SetSideTime(bool local, int64_t time);

    int64_t GetUtcTime() const { return UtcTime; }
    int32_t GetLocalOffset() const { return LocalOffset; }
    // The text form, "Thu Jan  1 00:00:00 GMT+0000 1970", into buffer.
    unsigned FormatText(char* buffer, unsigned size) const;

protected:
    void CommonInit(GASEnvironment* env);
    // The calendar fields of one side, worked out once per change so that
    // the getters only read them.
    struct SideFields {
        int32_t MsOfDay = 0;
        int32_t Year = 1970;
        int16_t DayOfYear = 0;
        int8_t Month = 0;
        int8_t Date = 1;
    };
    static void Split(int64_t time, SideFields* out);

    int64_t UtcTime = 0;
    int64_t LocalTime = 0;
    SideFields Utc;
    SideFields Local;
    int32_t LocalOffset = 0;
};

class GASDateProto : public GASPrototype<GASDate> {
public:
    GASDateProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void DateGetDate(const GASFnCall& fn);
    static void DateGetDay(const GASFnCall& fn);
    static void DateGetFullYear(const GASFnCall& fn);
    static void DateGetHours(const GASFnCall& fn);
    static void DateGetMilliseconds(const GASFnCall& fn);
    static void DateGetMinutes(const GASFnCall& fn);
    static void DateGetMonth(const GASFnCall& fn);
    static void DateGetSeconds(const GASFnCall& fn);
    static void DateGetTime(const GASFnCall& fn);
    static void DateGetTimezoneOffset(const GASFnCall& fn);
    static void DateGetYear(const GASFnCall& fn);
    static void DateGetUTCDate(const GASFnCall& fn);
    static void DateGetUTCDay(const GASFnCall& fn);
    static void DateGetUTCFullYear(const GASFnCall& fn);
    static void DateGetUTCHours(const GASFnCall& fn);
    static void DateGetUTCMilliseconds(const GASFnCall& fn);
    static void DateGetUTCMinutes(const GASFnCall& fn);
    static void DateGetUTCMonth(const GASFnCall& fn);
    static void DateGetUTCSeconds(const GASFnCall& fn);
    static void DateGetUTCYear(const GASFnCall& fn);
    static void DateSetDate(const GASFnCall& fn);
    static void DateSetFullYear(const GASFnCall& fn);
    static void DateSetHours(const GASFnCall& fn);
    static void DateSetMilliseconds(const GASFnCall& fn);
    static void DateSetMinutes(const GASFnCall& fn);
    static void DateSetMonth(const GASFnCall& fn);
    static void DateSetSeconds(const GASFnCall& fn);
    static void DateSetTime(const GASFnCall& fn);
    static void DateSetYear(const GASFnCall& fn);
    static void DateSetUTCDate(const GASFnCall& fn);
    static void DateSetUTCFullYear(const GASFnCall& fn);
    static void DateSetUTCHours(const GASFnCall& fn);
    static void DateSetUTCMilliseconds(const GASFnCall& fn);
    static void DateSetUTCMinutes(const GASFnCall& fn);
    static void DateSetUTCSeconds(const GASFnCall& fn);
    static void DateSetUTCMonth(const GASFnCall& fn);
    static void DateSetUTCYear(const GASFnCall& fn);
    static void DateToString(const GASFnCall& fn);
    static void DateValueOf(const GASFnCall& fn);
};

extern const GASNameFunction GAS_DateFunctionTable[];

class GASDateCtorFunction : public GASCFunctionObject {
public:
    // With "UTC" as a constant member.
    explicit GASDateCtorFunction(GASStringContext* sc);

    static const GASNameFunction StaticFunctionTable[];

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static void DateUTC(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);

private:
    static GASDate* MakeDate(GASEnvironment* env);
};
