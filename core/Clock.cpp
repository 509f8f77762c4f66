/*
 * Keeps time as a base moment plus elapsed ticks and turns moments into local text.
 * ParseServerTime sets a base, ClockNow advances it by the tick counter, and the Format functions
 * convert the result. FormatNow and FormatDateMonthsFromNow do this on the base held by
 * AppContext.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/AppContext.h"

namespace {

bool ToLocal(std::int64_t seconds, tm& out) {
    __time64_t t = (__time64_t)seconds;
    // Fails for negative seconds, which the Format functions turn into an empty string.
    return _localtime64_s(&out, &t) == 0;
}

// A local time, daylight saving time not in force; -1 when it cannot be made.
std::int64_t FromLocal(int year, int month, int day, int hour, int minute, int second) {
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    // Normalises fields out of range instead of refusing them: 31 February 2023 becomes 3 March.
    __time64_t r = _mktime64(&t);
    return r < 0 ? -1 : (std::int64_t)r;
}

// A decimal field at a fixed position; a field beyond the text reads as 0.
int Field(const std::string& text, size_t pos, size_t len) {
    if (pos >= text.size()) return 0;
    return atoi(text.substr(pos, len).c_str());
}

}  // namespace

std::int64_t ClockNow(const TimeBase& base, std::uint32_t tickNow) {
    // With baseTick 4294967000 and tickNow 704 the difference is 296 + 704 = 1000 ms, one second.
    // It holds for up to 2^32 ms, about 49.7 days, after the base was set.
    std::uint32_t elapsed = tickNow - base.baseTick;  // unsigned: survives the wrap
    return base.baseSeconds + elapsed / 1000;
}

bool ParseServerTime(TimeBase& base, const std::string& text) {
    base.baseTick = GetTickCount();
    if (!text.empty()) {
        // Fields are read by position and separators are not checked. A date without a time reads
        // as midnight.
        std::int64_t seconds = FromLocal(Field(text, 0, 4), Field(text, 5, 2), Field(text, 8, 2),
                                         Field(text, 11, 2), Field(text, 14, 2), Field(text, 17, 2));
        if (seconds >= 0) {
            base.baseSeconds = seconds;
            return true;
        }
    }
    base.baseSeconds = (std::int64_t)_time64(nullptr);
    base.baseTick = GetTickCount();
    return false;
}

std::string FormatTime(std::int64_t seconds) {
    tm t;
    if (!ToLocal(seconds, t)) return std::string();
    char buf[64];
    snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string FormatDate(std::int64_t seconds) {
    tm t;
    if (!ToLocal(seconds, t)) return std::string();
    char buf[32];
    snprintf(buf, sizeof buf, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string FormatDateMonthsFrom(std::int64_t seconds, int months) {
    tm now;
    if (!ToLocal(seconds, now)) return std::string();
    int year = now.tm_year + 1900;
    int month = now.tm_mon + 1 + months;
    // January with months = -2 gives month -1, which becomes November of the year before.
    while (month < 1) {
        month += 12;
        --year;
    }
    while (month > 12) {
        month -= 12;
        ++year;
    }
    // For 31 March 2023 and months = -1 this yields 3 March; three steps back below reach 28
    // February.
    std::int64_t r = FromLocal(year, month, now.tm_mday, 0, 0, 0);
    if (r < 0) return std::string();
    // A day past the month's end carried into the next month: step back to
    // the target month's last day.
    const int target = year * 12 + month;
    tm t;
    while (ToLocal(r, t) && (t.tm_year + 1900) * 12 + t.tm_mon + 1 > target) r -= 86400;
    while (ToLocal(r, t) && (t.tm_year + 1900) * 12 + t.tm_mon + 1 < target) r += 86400;
    return FormatDate(r);
}

std::string FormatNow() {
    return FormatTime(ClockNow(AppContext::GetInstance().GetTimeBase(), GetTickCount()));
}

std::string FormatDateMonthsFromNow(int months) {
    return FormatDateMonthsFrom(ClockNow(AppContext::GetInstance().GetTimeBase(), GetTickCount()),
                                months);
}
