// Texts to OLE automation dates, where the program once asked the system's
// variant conversion: the date texts the records hold, and common forms.
//
// An OLE automation date counts days since 30 December 1899 00:00; the
// fraction is the time of day. Before that day the whole part is negative
// and the fraction still counts forward from midnight, so 29 December 1899
// 06:00 is -1.25.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Reads, all in UTC (no time-zone conversion):
// - the records' date text "Jan 05, 2010 14:03:11" (month names in English,
//   any case; the time may be left out);
// - the records' form of a time past the year 9999, "(0x%08x 0x%08x)": the
//   upper and lower halves of a FILETIME (100 ns since 1 January 1601);
// - ISO "2010-01-05 14:03:11" or "2010-01-05T14:03:11" with an optional "Z",
//   and "2010-01-05";
// - month/day/year "1/5/2010 2:03:11 PM", "1/5/2010 14:03" or "1/5/2010".
// Blanks around the text are ignored. Nothing for anything else: "None", an
// empty text, an impossible date (Feb 30) or time (25:00), other words.
std::optional<double> ParseOleDate(std::u16string_view text);

// ParseOleDate, or 0.0 (30 December 1899 00:00) when the text does not parse.
double OleDateOrZero(std::u16string_view text);

// The OLE automation date of a FILETIME.
double OleDateFromFiletime(unsigned long long filetime);

}  // namespace platform
