/*
 * Converts between milliseconds since 1 January 1970 and Gregorian calendar fields, without regard
 * to zones. splitTime finds the year from the day number, then the month from a cumulative table.
 * makeTime goes the other way, carries fields that lie outside their usual range, and gives NaN
 * for non-finite fields or a time out of bounds.
 */
#include "core/script/date_math.h"

#include <cmath>
#include <limits>

namespace vexel {

namespace {

// The thirteenth entry is the length of the year, so daysInMonth can subtract neighbours for
// December too: 365 − 334 is 31.
constexpr int32_t kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

double positiveModulo(double a, double b) {
    double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

double yearFromTime(double t) {
    double day = std::floor(t / kMsPerDay);
    // The average year length gives only an estimate, which the loops correct: day 365 first
    // yields 1970 and is moved to 1971.
    double year = std::floor(day / 365.2425) + 1970;
    while (dayFromYear(year) > day) --year;
    while (dayFromYear(year + 1) <= day) ++year;
    return year;
}

}  // namespace

double dayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

bool isLeapYear(double y) {
    return (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
}

int32_t daysInMonth(double year, int32_t month) {
    const int32_t* starts = kMonthStart[isLeapYear(year) ? 1 : 0];
    return starts[month + 1] - starts[month];
}

DateFields splitTime(double t) {
    DateFields f;
    double day = std::floor(t / kMsPerDay);
    // Flooring the day keeps this from going negative before 1970: t = −1 is day −1 with 86399999
    // ms left, the last millisecond of 31 December 1969.
    double within = t - day * kMsPerDay;
    f.year = yearFromTime(t);
    int32_t dayInYear = int32_t(day - dayFromYear(f.year));
    const int32_t* starts = kMonthStart[isLeapYear(f.year) ? 1 : 0];
    int32_t m = 0;
    while (m < 11 && dayInYear >= starts[m + 1]) ++m;
    f.month = m;
    f.date = dayInYear - starts[m] + 1;
    f.hours = std::floor(within / 3600000.0);
    f.minutes = std::fmod(std::floor(within / 60000.0), 60);
    f.seconds = std::fmod(std::floor(within / 1000.0), 60);
    f.ms = std::fmod(within, 1000);
    // Day 0 was a Thursday, which is 4 when Sunday is 0.
    f.weekDay = positiveModulo(day + 4, 7);
    return f;
}

double makeTime(const DateFields& f) {
    const double parts[] = {f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms};
    for (double p : parts) {
        if (!std::isfinite(p)) return std::numeric_limits<double>::quiet_NaN();
    }
    // Month 12 becomes January of the next year. The date needs no such step, since days simply
    // add up: date 0 is the last day of the month before.
    double year = std::trunc(f.year) + std::floor(std::trunc(f.month) / 12);
    double month = positiveModulo(std::trunc(f.month), 12);
    if (std::fabs(year) > 400000) return std::numeric_limits<double>::quiet_NaN();
    double day = dayFromYear(year) + kMonthStart[isLeapYear(year) ? 1 : 0][int(month)] + std::trunc(f.date) - 1;
    double time = std::trunc(f.hours) * 3600000.0 + std::trunc(f.minutes) * 60000.0 +
                  std::trunc(f.seconds) * 1000.0 + std::trunc(f.ms);
    double t = day * kMsPerDay + time;
    return std::fabs(t) <= kMaxTimeValue ? t : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace vexel
