// Checks of the departure-time popup.
#include "app/TimesEdit.h"

#include "basics/TextScan.h"

// "7:05" gives 7 × 3600 + 5 × 60 = 25500 seconds.
std::int32_t ParseDepartureTime(std::string_view text)
{
    // Exactly "%d:%d" and nothing after it, not even a blank.
    std::size_t at = 0;
    std::int32_t hours = 0, minutes = 0;
    // The colon must come right where ScanInt stops after the hours; text that ends before a colon
    // also gives -1.
    if (ScanInt(text, at, hours) != ScanResult::Ok || at >= text.size() || text[at] != ':')
        return -1;
    ++at;
    if (ScanInt(text, at, minutes) != ScanResult::Ok || at != text.size())
        return -1;
    // Each part is bounded on its own, so "30:59" passes while "31:00" and "7:60" give -1.
    if (hours < 0 || hours > 30 || minutes < 0 || minutes > 59)
        return -1;
    return hours * 3600 + minutes * 60;
}

bool TimesEdit::Change(std::string_view earliestText, std::string_view latestText)
{
    const std::int32_t earliest = ParseDepartureTime(earliestText);
    if (earliest >= 0)
        EditedEarliest = earliest;
    const std::int32_t latest = ParseDepartureTime(latestText);
    if (latest >= 0)
        EditedLatest = latest;
    // An earliest time that is valid but later than the latest is still stored, yet OK stays
    // disabled.
    return earliest >= 0 && latest >= 0 && EditedEarliest <= EditedLatest;
}
