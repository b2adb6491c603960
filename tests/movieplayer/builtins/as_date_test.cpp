// Date: calendar fields against the C library's gmtime_r and timegm over
// seeded instants, the constructor's forms, the class function UTC, setters
// that carry out-of-range fields, the two sides under an injected zone, the
// text form and the this check.
#include <cmath>
#include <ctime>
#include <limits>
#include <random>

#include "movieplayer/builtins/as_date.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

const double DateNaN = std::numeric_limits<double>::quiet_NaN();

class DateFakeClock : public GASHostClock {
public:
    int64_t GetUtcMilliseconds() const override { return Now; }
    int32_t GetLocalOffset(int64_t) const override { return Offset; }
    int64_t Now = 0;
    int32_t Offset = 0;
};

// The C library's split of a time value in milliseconds.
struct DateRef {
    int64_t Year;
    int Month, Date, Day, Hours, Minutes, Seconds, Ms;
};

DateRef DateReference(int64_t ms)
{
    const int64_t day = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const time_t seconds = time_t(day);
    tm t{};
    gmtime_r(&seconds, &t);
    return {int64_t(t.tm_year) + 1900,        t.tm_mon, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec,
            int(ms - int64_t(seconds) * 1000)};
}

// timegm of calendar fields, which normalises fields out of their ranges.
int64_t DateTimegm(int64_t year, int month, int date, int hours = 0, int minutes = 0, int seconds = 0)
{
    tm t{};
    t.tm_year = int(year - 1900);
    t.tm_mon = month;
    t.tm_mday = date;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    return int64_t(timegm(&t)) * 1000;
}

class DateTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        Table.Clock = &Clock;
        Ctor = Global("Date");
        ASSERT_NE(Ctor, nullptr);
        Proto = GC->GetPrototype(GASBuiltin_Date);
    }

    GPtr<GASObject> New(std::vector<GASValue> args)
    {
        GPtr<GASObject> made = GPtr<GASObject>::Adopt(Ctor->CreateNewObject(Env()));
        Call(Ctor, made.GetPtr(), std::move(args));
        return made;
    }
    GPtr<GASObject> At(int64_t time) { return New({GASValue(double(time))}); }
    double Get(GASObject* date, const char* method) { return Call(Member(Proto, method), date, {}).ToNumber(Env()); }
    void Set(GASObject* date, const char* method, double x) { Call(Member(Proto, method), date, {GASValue(x)}); }
    // Year, month, date, hours, minutes, seconds, ms and weekday of a side.
    std::vector<double> Fields(GASObject* date, bool local)
    {
        static const char* const localNames[] = {"getFullYear", "getMonth",   "getDate",         "getHours",
                                                 "getMinutes",  "getSeconds", "getMilliseconds", "getDay"};
        static const char* const universal[] = {"getUTCFullYear", "getUTCMonth",   "getUTCDate",         "getUTCHours",
                                                "getUTCMinutes",  "getUTCSeconds", "getUTCMilliseconds", "getUTCDay"};
        std::vector<double> out;
        for (int i = 0; i < 8; ++i) out.push_back(Get(date, (local ? localNames : universal)[i]));
        return out;
    }
    static std::vector<double> RefFields(int64_t ms)
    {
        const DateRef r = DateReference(ms);
        return {double(r.Year),    double(r.Month),   double(r.Date), double(r.Hours),
                double(r.Minutes), double(r.Seconds), double(r.Ms),   double(r.Day)};
    }
    std::string TextOf(GASObject* date) { return Text(Call(Member(Proto, "toString"), date, {})); }

    DateFakeClock Clock;
    GASFunctionObject* Ctor = nullptr;
    GASObject* Proto = nullptr;
};

TEST(DateCalendarTest, DaysBeforeYearMatchesTimegm)
{
    // Every year from -3000 to 4000 (leap centuries, year 0, negative years).
    for (int64_t y = -3000; y <= 4000; ++y)
        ASSERT_EQ(GASDateCalendar::DaysBeforeYear(y) * GASDateCalendar::MsPerDay, DateTimegm(y, 0, 1)) << y;
    for (int64_t y : {-1000000LL, -400LL, 0LL, 1600LL, 1900LL, 2000LL, 2100LL, 1000000LL, 200000000LL})
        EXPECT_EQ(GASDateCalendar::DaysBeforeYear(y) * GASDateCalendar::MsPerDay, DateTimegm(y, 0, 1)) << y;
}

TEST_F(DateTest, FieldsOfSeededInstantsMatchGmtime)
{
    std::mt19937_64 rng(20091231);
    std::uniform_int_distribution<int64_t> span(-100000000000000LL, 100000000000000LL);
    std::uniform_int_distribution<int32_t> zone(-14 * 3600000, 14 * 3600000);
    GPtr<GASObject> date = At(0);
    GASDate* d = static_cast<GASDate*>(date.GetPtr());
    for (int i = 0; i < 100000; ++i) {
        const int64_t t = i < 16 ? (i - 8) * 86400000LL / 3 : span(rng);
        const int32_t offset = i % 4 == 0 ? 0 : zone(rng);
        d->SetLocalOffset(offset);
        d->SetDate(t);
        ASSERT_EQ(Fields(d, false), RefFields(t)) << t;
        if (i % 8 == 0) {
            ASSERT_EQ(Fields(d, true), RefFields(t + offset)) << t << " " << offset;
        }
        ASSERT_EQ(Get(d, "getTime"), double(t));
    }
}

TEST_F(DateTest, ExtremeTimeValuesStayInRange)
{
    GPtr<GASObject> date = At(0);
    for (double v : {1e300, -1e300, DateNaN, 9.2e18, -9.2e18}) {
        Set(date.GetPtr(), "setTime", v);
        const double t = Get(date.GetPtr(), "getTime");
        EXPECT_LE(std::fabs(t), double(GASDateCalendar::MaxTime)) << v;
        EXPECT_EQ(Fields(date.GetPtr(), false), RefFields(int64_t(t))) << v;
    }
    // The largest kept instant still splits like the C library does.
    Set(date.GetPtr(), "setTime", double(GASDateCalendar::MaxTime));
    EXPECT_EQ(Fields(date.GetPtr(), false), RefFields(GASDateCalendar::MaxTime));
}

TEST_F(DateTest, ConstructorForms)
{
    Clock.Now = 1234567890123;
    EXPECT_EQ(Get(New({}).GetPtr(), "getTime"), 1234567890123.0);

    struct Case {
        std::vector<double> Args;
        int64_t Expected;
    };
    const Case cases[] = {
        {{0}, 0},
        {{2000}, 2000},  // one argument is a time value
        {{-1}, -1},
        {{-86400000}, -86400000},
        {{2000, 0}, DateTimegm(2000, 0, 1)},
        {{99, 11, 31}, DateTimegm(1999, 11, 31)},
        {{100, 0, 1}, DateTimegm(100, 0, 1)},
        {{-1, 0, 1}, DateTimegm(-1, 0, 1)},
        {{0, 0, 1}, DateTimegm(1900, 0, 1)},
        {{2009, 0, 32}, DateTimegm(2009, 1, 1)},
        {{2009, 12, 1}, DateTimegm(2010, 0, 1)},
        {{2009, 13, 1}, DateTimegm(2009, 13, 1)},  // months carry into years
        {{2009, -1, 1}, DateTimegm(2009, -1, 1)},
        {{2009, -25, 15}, DateTimegm(2009, -25, 15)},
        {{2009, 1, 31}, DateTimegm(2009, 1, 31)},  // a date beyond the month carries
        {{2008, 1, 29, 23, 59, 59, 999}, DateTimegm(2008, 1, 29, 23, 59, 59) + 999},
        {{2008, 1, 29, 24}, DateTimegm(2008, 2, 1)},
        {{2008, 0, 1, -1, 0, 0, -1}, DateTimegm(2007, 11, 31, 22, 59, 59) + 999},
        {{2000, 0, 1, 0, 90}, DateTimegm(2000, 0, 1, 1, 30)},
        {{1970, 0, 1, 1.9}, 3600000},  // fields truncate
    };
    for (const Case& c : cases) {
        std::vector<GASValue> args;
        for (double a : c.Args) args.push_back(GASValue(a));
        GPtr<GASObject> date = New(args);
        EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(c.Expected)) << c.Args.size() << " " << c.Args[0];
    }

    // Arguments too large or not numbers still leave a date within range.
    for (double bad : {DateNaN, 1e300, -1e300, 2147483647.0}) {
        GPtr<GASObject> date = New({GASValue(bad), GASValue(bad), GASValue(bad), GASValue(bad)});
        EXPECT_LE(std::fabs(Get(date.GetPtr(), "getTime")), double(GASDateCalendar::MaxTime));
    }
}

TEST_F(DateTest, LocalSideUnderInjectedZone)
{
    Clock.Offset = 3600000;  // one hour east
    GPtr<GASObject> late = New({GASValue(2009.0), GASValue(5.0), GASValue(15.0), GASValue(23.0), GASValue(30.0)});
    EXPECT_EQ(Get(late.GetPtr(), "getTime"), double(DateTimegm(2009, 5, 15, 22, 30)));
    EXPECT_EQ(Fields(late.GetPtr(), false), (std::vector<double>{2009, 5, 15, 22, 30, 0, 0, 1}));
    EXPECT_EQ(Fields(late.GetPtr(), true), (std::vector<double>{2009, 5, 15, 23, 30, 0, 0, 1}));
    EXPECT_EQ(Get(late.GetPtr(), "getTimezoneOffset"), -60);

    // Local midnight carries back into the previous universal year.
    GPtr<GASObject> early = New({GASValue(2010.0), GASValue(0.0), GASValue(1.0), GASValue(0.0), GASValue(30.0)});
    EXPECT_EQ(Fields(early.GetPtr(), false), (std::vector<double>{2009, 11, 31, 23, 30, 0, 0, 4}));
    EXPECT_EQ(Fields(early.GetPtr(), true), (std::vector<double>{2010, 0, 1, 0, 30, 0, 0, 5}));

    // West of universal time the local day ends before the universal one.
    Clock.Offset = -(3 * 3600000 + 1800000);
    GPtr<GASObject> west = At(DateTimegm(2000, 11, 31, 23, 0));
    EXPECT_EQ(Fields(west.GetPtr(), true), (std::vector<double>{2000, 11, 31, 19, 30, 0, 0, 0}));
    EXPECT_EQ(Get(west.GetPtr(), "getTimezoneOffset"), 210);
    // The offset is taken when the date is made and kept afterwards.
    Clock.Offset = 0;
    EXPECT_EQ(Get(west.GetPtr(), "getTimezoneOffset"), 210);
}

TEST_F(DateTest, ClassFunctionUtc)
{
    GASFunctionObject* utc = Member(Ctor, "UTC");
    ASSERT_NE(utc, nullptr);
    struct Case {
        std::vector<double> Args;
        double Expected;
    };
    const Case cases[] = {
        {{2000, 0}, 946684800000.0},
        {{1970, 0, 1, 1.5}, 5400000.0},  // the time of day is not truncated
        {{2000}, 0.0},
        {{}, 0.0},
        {{99, 11, 31}, double(DateTimegm(1999, 11, 31))},
        {{2009, 12, 1}, double(DateTimegm(2010, 0, 1))},
        {{2009, 14, 1}, double(DateTimegm(2010, 2, 1))},
        {{2009, 0, 32}, double(DateTimegm(2009, 1, 1))},
        {{2000, 0, 1, 0, 0, 0, 0.25}, double(DateTimegm(2000, 0, 1)) + 0.25},
        {{2000, 0, 1, DateNaN}, DateNaN},
        {{DateNaN, 0}, DateNaN},
        {{1e15, 0}, DateNaN},
        {{2000, 1e300}, DateNaN},
        {{300000000, 0}, DateNaN},  // beyond the time values a date holds
    };
    for (const Case& c : cases) {
        std::vector<GASValue> args;
        for (double a : c.Args) args.push_back(GASValue(a));
        const double got = Call(utc, Ctor, args).ToNumber(Env());
        if (std::isnan(c.Expected))
            EXPECT_TRUE(std::isnan(got)) << c.Args.size();
        else
            EXPECT_EQ(got, c.Expected) << c.Args.size();
    }
}

TEST_F(DateTest, SettersCarryLikeTimegm)
{
    // Out-of-range hours, minutes, seconds and dates normalise as timegm
    // normalises the same fields.
    struct Case {
        const char* Method;
        int Field;  // 0 date, 1 hours, 2 minutes, 3 seconds
    };
    const Case cases[] = {{"setUTCDate", 0}, {"setUTCHours", 1}, {"setUTCMinutes", 2}, {"setUTCSeconds", 3},
                          {"setDate", 0},    {"setHours", 1},    {"setMinutes", 2},    {"setSeconds", 3}};
    std::mt19937 rng(115);
    std::uniform_int_distribution<int> year(-500, 3000), month(0, 11), day(1, 28), hour(0, 23), minute(0, 59),
        value(-5000, 5000);
    GPtr<GASObject> date = At(0);
    for (int i = 0; i < 4000; ++i) {
        const Case& c = cases[i % 8];
        int f[4] = {day(rng), hour(rng), minute(rng), minute(rng)};
        const int64_t y = year(rng);
        const int m = month(rng);
        Set(date.GetPtr(), "setTime", double(DateTimegm(y, m, f[0], f[1], f[2], f[3]) + 123));
        const int x = value(rng);
        Set(date.GetPtr(), c.Method, x);
        f[c.Field] = x;
        ASSERT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(y, m, f[0], f[1], f[2], f[3]) + 123))
            << c.Method << " " << x;
    }

    Set(date.GetPtr(), "setTime", 0.0);
    Set(date.GetPtr(), "setMilliseconds", -1);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), -1.0);
    EXPECT_EQ(Get(date.GetPtr(), "getUTCFullYear"), 1969);
    Set(date.GetPtr(), "setUTCMilliseconds", 2500);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), 1500.0);

    // No argument: no change.
    Call(Member(Proto, "setHours"), date.GetPtr(), {});
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), 1500.0);
}

TEST_F(DateTest, MonthAndYearSetters)
{
    GPtr<GASObject> date = At(DateTimegm(2009, 0, 31, 10));
    Set(date.GetPtr(), "setMonth", 1);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2009, 1, 28, 10)));
    Set(date.GetPtr(), "setTime", double(DateTimegm(2008, 0, 31, 10)));
    Set(date.GetPtr(), "setUTCMonth", 1);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2008, 1, 29, 10)));
    // Months beyond 0-11 carry into the year.
    Set(date.GetPtr(), "setMonth", 13);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2009, 1, 28, 10)));
    Set(date.GetPtr(), "setMonth", -1);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2008, 11, 28, 10)));
    Set(date.GetPtr(), "setMonth", 1e300);  // saturates; the date stays in range
    EXPECT_LE(std::fabs(Get(date.GetPtr(), "getTime")), double(GASDateCalendar::MaxTime));

    Set(date.GetPtr(), "setTime", double(DateTimegm(2008, 1, 29, 6)));
    Set(date.GetPtr(), "setFullYear", 2009);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2009, 2, 1, 6)));
    Set(date.GetPtr(), "setTime", double(DateTimegm(2009, 11, 31)));
    Set(date.GetPtr(), "setUTCFullYear", 2012);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2012, 11, 31)));
    EXPECT_EQ(Get(date.GetPtr(), "getYear"), 112);

    Set(date.GetPtr(), "setYear", 5);
    EXPECT_EQ(Get(date.GetPtr(), "getFullYear"), 1905);
    Set(date.GetPtr(), "setFullYear", 5);
    EXPECT_EQ(Get(date.GetPtr(), "getFullYear"), 5);
    Set(date.GetPtr(), "setUTCYear", -3);
    EXPECT_EQ(Get(date.GetPtr(), "getUTCFullYear"), -3);
    EXPECT_EQ(Get(date.GetPtr(), "getUTCYear"), -1903);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(-3, 11, 31)));
}

TEST_F(DateTest, LocalSettersUnderZone)
{
    Clock.Offset = 3600000;
    // 00:30 local on 1 January: setting the local hour moves both sides.
    GPtr<GASObject> date = New({GASValue(2010.0), GASValue(0.0), GASValue(1.0), GASValue(0.0), GASValue(30.0)});
    Set(date.GetPtr(), "setHours", 2);
    EXPECT_EQ(Get(date.GetPtr(), "getTime"), double(DateTimegm(2010, 0, 1, 1, 30)));
    Set(date.GetPtr(), "setUTCHours", -1);
    EXPECT_EQ(Fields(date.GetPtr(), true), (std::vector<double>{2010, 0, 1, 0, 30, 0, 0, 5}));
    EXPECT_EQ(Fields(date.GetPtr(), false), (std::vector<double>{2009, 11, 31, 23, 30, 0, 0, 4}));
}

TEST_F(DateTest, TextForm)
{
    EXPECT_EQ(TextOf(At(0).GetPtr()), "Thu Jan  1 00:00:00 GMT+0000 1970");
    // The class called without new answers the text of its arguments.
    EXPECT_EQ(Text(Call(Ctor, nullptr, {GASValue(0.0)})), "Thu Jan  1 00:00:00 GMT+0000 1970");

    struct Case {
        int32_t Offset;
        int64_t Time;
        const char* Expected;
    };
    const Case cases[] = {
        {3600000, 0, "Thu Jan  1 01:00:00 GMT+0100 1970"},
        {-(3 * 3600000 + 1800000), 0, "Wed Dec 31 20:30:00 GMT-0330 1969"},
        {-1800000, 0, "Wed Dec 31 23:30:00 GMT-0030 1969"},
        {0, DateTimegm(2009, 9, 15, 7, 8, 9), "Thu Oct 15 07:08:09 GMT+0000 2009"},
        {0, DateTimegm(-44, 2, 15), "Thu Mar 15 00:00:00 GMT+0000 -44"},
        {0, DateTimegm(5, 6, 4), "Mon Jul  4 00:00:00 GMT+0000 5"},
    };
    for (const Case& c : cases) {
        Clock.Offset = c.Offset;
        EXPECT_EQ(TextOf(At(c.Time).GetPtr()), c.Expected);
    }
}

TEST_F(DateTest, MethodsCheckThis)
{
    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    for (const char* method : {"getDate", "getUTCDay", "setHours", "toString", "valueOf"}) {
        Log->Lines.clear();
        const GASValue result = Call(Member(Proto, method), plain.GetPtr(), {GASValue(1.0)});
        EXPECT_TRUE(result.IsUndefined()) << method;
        ASSERT_EQ(Log->Lines.size(), 1u) << method;
        EXPECT_EQ(Log->Lines[0].Text, "Error: Null or invalid 'this' is used for a method of Date class.\n");
    }
    // The prototype is a date of its own.
    EXPECT_EQ(Get(Proto, "getUTCFullYear"), 1970);
    EXPECT_TRUE(Shown(Proto).empty());
}

TEST(DateSystemClockTest, NowAndZoneFromTheCLibrary)
{
    const GASSystemClock& clock = GASSystemClock::Instance();
    const int64_t now = clock.GetUtcMilliseconds();
    EXPECT_LE(std::llabs(now / 1000 - int64_t(time(nullptr))), 2);
    const time_t seconds = time_t(now / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(clock.GetLocalOffset(now), int32_t(local.tm_gmtoff * 1000));
}

}  // namespace
