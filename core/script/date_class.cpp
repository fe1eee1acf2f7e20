// Date (class 103): getters and setters in local time (indexes 0 … 20) and UTC (128 + i),
// the constructor (256) and Date.UTC (257).
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/host/host_services.h"
#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/core_classes.h"
#include "core/script/date_math.h"
#include "core/script/script_object.h"

namespace vexel {

namespace {

// Implements the script Date on a single number kept in the receiver's primitive: milliseconds in
// UTC, or NaN for an invalid date. dateMethods sorts calls by index, taking the constructor and
// Date.UTC first, then reads and writes on an object tagged kTagDate. Field reads shift the time
// by the zone unless the UTC form was called, split it and pick one field; field setters split it,
// replace fields, rebuild it with makeTime and store the result. Zone asks the host for offsets
// and treats a missing host as UTC.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kUtcBase = 128;

// The order carries meaning: dateMethods tells getters from setters by comparing with
// kGetMilliseconds and kSetMilliseconds. A UTC form is the local index plus 128, so 137 is the UTC
// setFullYear.
enum DateIndex { kGetFullYear = 0, kGetYear, kGetMonth, kGetDate, kGetDay, kGetHours, kGetMinutes,
                 kGetSeconds, kGetMilliseconds, kSetFullYear, kSetMonth, kSetDate, kSetHours,
                 kSetMinutes, kSetSeconds, kSetMilliseconds, kGetTime, kSetTime,
                 kGetTimezoneOffset, kToString, kSetYear, kDateCtor = 256, kDateUtc = 257 };

// Local time is the time value plus the zone's standard offset and its daylight saving.
struct Zone {
    HostServices* host;
    double offsetAt(double utc) const {
        return host == nullptr ? 0 : host->standardOffsetMs() + host->daylightSavingMs(utc);
    }
    double toLocal(double utc) const { return utc + offsetAt(utc); }
    // Daylight saving is looked up by UTC, which is not known yet, so local time less the standard
    // offset stands in for it. With one hour of each, 12:00 local is looked up at 11:00 and
    // becomes 10:00.
    double toUtc(double local) const {
        if (host == nullptr) return local;
        double standard = host->standardOffsetMs();
        return local - standard - host->daylightSavingMs(local - standard);
    }
};

// Adding 0.0 turns a negative zero, as left by truncating −0.5, into plain zero.
double timeClip(double t) { return std::isfinite(t) && std::fabs(t) <= kMaxTimeValue ? std::trunc(t) + 0.0 : kNaN; }

double numberArg(NativeCall& call, int32_t i) { return toNumber(call.engine, call.arg(i)); }

// The fields a setter of `index` writes, in argument order: the first and how many.
struct SetterFields {
    int first;  // 0 year, 1 month, 2 date, 3 hours, 4 minutes, 5 seconds, 6 ms
    int count;
};

// setHours(10, 30) gets first 3 and count 4; setter lowers the count to the two arguments given,
// so seconds and milliseconds keep their values.
SetterFields setterFields(int32_t index) {
    switch (index) {
        case kSetFullYear: return {0, 3};
        case kSetMonth: return {1, 2};
        case kSetDate: return {2, 1};
        case kSetHours: return {3, 4};
        case kSetMinutes: return {4, 3};
        case kSetSeconds: return {5, 2};
        case kSetMilliseconds: return {6, 1};
        default: return {0, 1};  // setYear
    }
}

// The array order is the numbering SetterFields uses. `i` must be 0 to 6, and the pointer is good
// only while `f` lives.
double* fieldAt(DateFields& f, int i) {
    double* fields[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    return fields[i];
}

double getter(const DateFields& f, int32_t index) {
    switch (index) {
        case kGetFullYear: return f.year;
        case kGetYear: return f.year - 1900;
        case kGetMonth: return f.month;
        case kGetDate: return f.date;
        case kGetDay: return f.weekDay;
        case kGetHours: return f.hours;
        case kGetMinutes: return f.minutes;
        case kGetSeconds: return f.seconds;
        default: return f.ms;
    }
}

double setter(NativeCall& call, double t, int32_t index, bool utc, const Zone& zone) {
    bool invalid = std::isnan(t);
    bool yearSetter = index == kSetFullYear || index == kSetYear;
    // Only the year setters revive an invalid date, starting from the fields of time 0, midnight
    // on 1 January 1970. Returning here also keeps NaN out of splitTime, which casts to integers.
    if (invalid && !yearSetter) return kNaN;
    DateFields f = splitTime(invalid ? 0 : utc ? t : zone.toLocal(t));
    SetterFields which = setterFields(index);
    int32_t count = call.argc < which.count ? call.argc : which.count;
    if (count == 0) return kNaN;
    for (int32_t i = 0; i < count; ++i) *fieldAt(f, which.first + i) = numberArg(call, i);
    // 99 means 1999, while 100 stays the year 100.
    if (index == kSetYear && f.year >= 0 && f.year <= 99) f.year = std::trunc(f.year) + 1900;
    // From version 7, a month given alone keeps the day inside the new month: 31 January 2023 with
    // setMonth(1) gives 28 February. In older code makeTime carries the surplus on to 3 March.
    if (index == kSetMonth && call.engine.version() >= 7 && count == 1 && std::isfinite(f.month)) {
        // Month 13 becomes month 1 of the next year, and −1 becomes month 11 of the year before.
        double year = std::trunc(f.year) + std::floor(std::trunc(f.month) / 12);
        int32_t month = int32_t(std::trunc(f.month) - std::floor(std::trunc(f.month) / 12) * 12);
        double last = daysInMonth(year, month);
        if (f.date > last) f.date = last;
    }
    double local = makeTime(f);
    return timeClip(utc ? local : zone.toUtc(local));
}

// "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d" over the local fields.
std::string dateText(double t, const Zone& zone) {
    if (std::isnan(t)) return "Invalid Date";
    double offset = zone.offsetAt(t);
    DateFields f = splitTime(t + offset);
    static const char kDays[] = "SunMonTueWedThuFriSat";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The sign is printed separately, so the absolute offset is used: 19800000 ms is 330 minutes,
    // shown as +0530.
    int32_t minutes = int32_t(std::fabs(offset) / 60000.0);
    char text[96];
    std::snprintf(text, sizeof text, "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %.0f",
                  kDays + int(f.weekDay) * 3, kMonths + int(f.month) * 3, int(f.date), int(f.hours),
                  int(f.minutes), int(f.seconds), offset < 0 ? '-' : '+', minutes / 60, minutes % 60, f.year);
    return text;
}

// The constructor's field list: up to seven arguments, stopping at the first undefined one.
int32_t definedArguments(NativeCall& call) {
    int32_t n = 0;
    while (n < call.argc && n < 7 && !call.arg(n).isUndefined()) ++n;
    return n;
}

double fieldsTime(NativeCall& call, int32_t n) {
    DateFields f;
    for (int32_t i = 0; i < n; ++i) *fieldAt(f, i) = numberArg(call, i);
    // Negative years are shifted too: 99 gives 1999 and −1 gives 1899. A NaN year fails the test
    // and makes makeTime return NaN.
    if (f.year < 100) f.year = std::trunc(f.year) + 1900;
    return makeTime(f);
}

void construct(NativeCall& call, const Zone& zone) {
    ScriptObject* self = call.thisObject;
    if (!call.construct || self == nullptr) return;
    int32_t n = definedArguments(call);
    double t;
    // An undefined first argument counts as none and gives the current time. A single argument is
    // already a UTC time value; two or more are local fields and need the zone.
    if (n == 0) t = call.engine.host() != nullptr ? call.engine.host()->currentTimeMs() : 0;
    else if (n == 1) t = numberArg(call, 0);
    else t = zone.toUtc(fieldsTime(call, n));
    self->nativeTag = kTagDate;
    self->primitive = ScriptValue::number(timeClip(t));
    call.result = call.thisValue;
}

}  // namespace

void dateMethods(NativeCall& call) {
    Zone zone{call.engine.host()};
    // This index and kDateUtc both lie above kUtcBase, so they must be handled before the UTC test
    // below.
    if (call.index == kDateCtor) return construct(call, zone);
    if (call.index == kDateUtc) {
        if (call.argc >= 2) call.result = ScriptValue::number(timeClip(fieldsTime(call, definedArguments(call))));
        return;
    }
    ScriptObject* self = call.thisObject;
    if (self == nullptr || self->nativeTag != kTagDate || !self->primitive.isNumber()) return;
    double t = self->primitive.asNumber();
    bool utc = call.index >= kUtcBase;
    int32_t index = utc ? call.index - kUtcBase : call.index;
    if (utc && index > kSetMilliseconds) return;
    if (index <= kGetMilliseconds) {
        call.result = ScriptValue::number(std::isnan(t) ? kNaN : getter(splitTime(utc ? t : zone.toLocal(t)), index));
    } else if (index == kGetTime) {
        call.result = ScriptValue::number(t);
    } else if (index == kGetTimezoneOffset) {
        // The sign is flipped because the result is what must be added to local time to reach UTC:
        // a zone one hour ahead gives −60.
        call.result = ScriptValue::number(std::isnan(t) ? kNaN : -zone.offsetAt(t) / 60000.0);
    } else if (index == kToString) {
        call.result = call.engine.makeString(dateText(t, zone));
    } else {
        double value = index == kSetTime ? timeClip(numberArg(call, 0)) : setter(call, t, index, utc, zone);
        self->primitive = ScriptValue::number(value);
        call.result = ScriptValue::number(value);
    }
}

}  // namespace vexel
