/*
 * Turns the texts of the settings dialogs' edits into checked values. The generic readers accept
 * one number with blanks around it and nothing else, and the per-dialog readers add each setting's
 * range check on top. PunctualityClassEdit keeps the class bounds as raw typed texts, so the grid
 * can hold half-typed values; Sort, Checked and Accepted parse those texts again on every call,
 * and Accepted hands out numbers only when Checked would enable OK.
 */
#include "app/SettingsEdits.h"

#include "basics/Settings.h"
#include "basics/TextScan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The six characters std::isspace accepts in the C locale, tested directly so that the user's
// locale cannot widen the set.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The offset must not pass the end; an offset at the end gives true, so a number that fills the
// rest of the text passes.
bool OnlyBlanksFrom(std::string_view text, std::size_t offset)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(offset), text.end(), IsBlank);
}

std::size_t SkipBlanks(std::string_view text, std::size_t offset)
{
    while (offset < text.size() && IsBlank(text[offset]))
        ++offset;
    return offset;
}

} // namespace

std::optional<double> ReadNonNegativeReal(std::string_view text)
{
    // std::from_chars takes neither leading blanks nor a '+', so both are stepped over here; a
    // second sign, as in "+-1", then fails the digit test below.
    std::size_t pos = SkipBlanks(text, 0);
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    double value = 0;
    const char *begin = text.data() + pos;
    const char *end = text.data() + text.size();
    // Fixed or scientific notation only: no "inf", "nan" or hexadecimal.
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.'))
        return std::nullopt;
    // Example " 2.5 ": pos is 1, from_chars reads "2.5" and stops at the trailing blank, which
    // passes below. "1e999" ends with an out-of-range error and gives none.
    auto [last, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value) || value < 0.0)
        return std::nullopt;
    // Anything but blanks after the number refuses it: for "2.5%" the parse stops at '%'.
    if (!OnlyBlanksFrom(text, static_cast<std::size_t>(last - text.data())))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view text)
{
    std::size_t offset = 0;
    std::int32_t value = 0;
    // A ScanResult other than Ok, or anything but blanks after the scanned number, gives none.
    if (ScanInt(text, offset, value) != ScanResult::Ok || !OnlyBlanksFrom(text, offset))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ReadNonNegativeWholeNumber(std::string_view text)
{
    const auto value = ReadWholeNumber(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<ErrorLimitsEdit> ReadErrorLimits(std::string_view relativePercent, std::string_view absoluteMetres)
{
    const auto relative = ReadNonNegativeReal(relativePercent);
    const auto absolute = ReadNonNegativeWholeNumber(absoluteMetres);
    // The setting is a float: a percentage beyond its range is not a tolerance.
    if (!relative || !absolute || !IsValidTolerance(static_cast<float>(*relative * 0.01)))
        return std::nullopt;
    return ErrorLimitsEdit{static_cast<float>(*relative * 0.01), *absolute};
}

std::string RelativeErrorText(float fraction)
{
    char text[64];
    // Example 0.025f: widened to double and multiplied by 100, it prints as "2.5".
    std::snprintf(text, sizeof text, "%.1f", 100.0 * static_cast<double>(fraction));
    return text;
}

std::optional<std::int32_t> ReadGraphFontSize(std::string_view text)
{
    const auto size = ReadWholeNumber(text);
    if (!size || !IsValidGraphFontSize(*size))
        return std::nullopt;
    return size;
}

std::optional<GraphWindowSizeEdit> ReadGraphWindowSize(std::string_view width, std::string_view height)
{
    const auto w = ReadWholeNumber(width);
    const auto h = ReadWholeNumber(height);
    if (!w || !h || !IsValidGraphWinWidth(*w) || !IsValidGraphWinHeight(*h))
        return std::nullopt;
    return GraphWindowSizeEdit{*w, *h};
}

// The bounds become plain number texts, so a fresh editor passes Checked if they ascend and the
// first lies above -9999.
PunctualityClassEdit::PunctualityClassEdit(const std::vector<std::int32_t> &bounds)
{
    for (std::int32_t bound : bounds)
        bounds_.push_back(std::to_string(bound));
}

void PunctualityClassEdit::SetBound(std::size_t index, std::string text)
{
    // An index out of range is ignored without notice.
    if (index < bounds_.size())
        bounds_[index] = std::move(text);
}

void PunctualityClassEdit::Insert(std::size_t index)
{
    // An index equal to the count appends an empty bound at the end.
    if (index <= bounds_.size())
        bounds_.insert(bounds_.begin() + static_cast<std::ptrdiff_t>(index), std::string());
}

bool PunctualityClassEdit::Delete(std::size_t index)
{
    // The same count test sets deleteEnabled in Checked, so the button and this refusal agree.
    if (index >= bounds_.size() || bounds_.size() <= MIN_PUNC_DEV_CLASSES)
        return false;
    bounds_.erase(bounds_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// All or nothing: one unreadable text returns false before any bound is touched. Example "30",
// "-5", "10" becomes "-5", "10", "30"; texts such as " 7 " come back as "7".
bool PunctualityClassEdit::Sort()
{
    std::vector<std::int32_t> values;
    for (const std::string &text : bounds_) {
        const auto value = ReadWholeNumber(text);
        if (!value)
            return false;
        values.push_back(*value);
    }
    std::stable_sort(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); i++)
        bounds_[i] = std::to_string(values[i]);
    return true;
}

// An unreadable bound stops the check at once and leaves OK and Sort disabled. An order fault does
// not stop it, so status names the last bad class: "-5", "10", "10", "3" ends with class 3, Sort
// enabled and OK disabled. Equal bounds count as out of order. With no bounds the loop does not
// run and OK is enabled.
PunctualityClassEdit::Check PunctualityClassEdit::Checked() const
{
    // Below every allowed first bound, so that the first must lie above it.
    constexpr std::int32_t LOWEST_BOUND = -9999;
    Check check;
    check.deleteEnabled = bounds_.size() > MIN_PUNC_DEV_CLASSES;
    std::int64_t previous = LOWEST_BOUND;
    bool outOfOrder = false;
    for (std::size_t i = 0; i < bounds_.size(); i++) {
        const auto value = ReadWholeNumber(bounds_[i]);
        if (!value) {
            check.status = "Bad value for class " + std::to_string(i);
            return check;
        }
        if (previous >= *value) {
            check.status = "Bad sorting order at class " + std::to_string(i);
            outOfOrder = true;
        }
        previous = *value;
    }
    check.sortEnabled = outOfOrder;
    check.okEnabled = !outOfOrder;
    return check;
}

std::optional<std::vector<std::int32_t>> PunctualityClassEdit::Accepted() const
{
    if (!Checked().okEnabled)
        return std::nullopt;
    std::vector<std::int32_t> values;
    // OK was enabled only after Checked read every text, so each read here yields a value.
    for (const std::string &text : bounds_)
        values.push_back(*ReadWholeNumber(text));
    return values;
}
