// The calendar arithmetic of Date: time values in milliseconds since 1970-01-01 UTC and
// the year, month, day and time-of-day fields they break into.
#pragma once

#include <cstdint>

namespace vexel {

constexpr double kMsPerDay = 86400000.0;
// Time values beyond ±8.64e15 ms (about ±275000 years) are invalid.
constexpr double kMaxTimeValue = 8.64e15;

struct DateFields {
    double year = 1970;
    double month = 0;  // 0 … 11
    double date = 1;   // 1 … 31
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    double ms = 0;
    double weekDay = 4;  // 0 = Sunday
};

double dayFromYear(double year);
bool isLeapYear(double year);
int32_t daysInMonth(double year, int32_t month);
// The fields of a valid time value.
DateFields splitTime(double t);
// MakeDay/MakeTime/MakeDate over fields that may lie outside their ranges; NaN when any
// field is not finite or the result is out of range.
double makeTime(const DateFields& f);

}  // namespace vexel
