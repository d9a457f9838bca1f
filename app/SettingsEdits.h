// The rules of the settings dialogs, without widgets: reading the numbers
// typed into their edits and the punctuality-class editor's grid. A dialog
// enables OK only while every value it shows passes these rules; none of them
// ever shows a message.
//
// Numbers are read in the C locale whatever the user's locale: "2,5" is not a
// number here. White space may stand before and after a number, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A finite real number >= 0 ("2.5", "150", " 0.25 "); none for "2.5%", "2,5",
// "-1", "" or "inf".
std::optional<double> ReadNonNegativeReal(std::string_view text);
// A whole number in int32 range; none for anything else ("30s", "", "1e3").
std::optional<std::int32_t> ReadWholeNumber(std::string_view text);
// A whole number >= 0.
std::optional<std::int32_t> ReadNonNegativeWholeNumber(std::string_view text);

// The error-limits dialog: relative error in percent, absolute in metres.
struct ErrorLimitsEdit {
    float relativeFraction = 0; // what MaxRelativeDistanceTolerance becomes (percent / 100)
    std::int32_t absoluteMetres = 0;
};
std::optional<ErrorLimitsEdit> ReadErrorLimits(std::string_view relativePercent, std::string_view absoluteMetres);
// The relative error as the dialog shows it: percent with one decimal ("2.5").
std::string RelativeErrorText(float fraction);

// The font-size dialog: a whole number from MIN_GRAPH_FONT_SIZE to MAX_GRAPH_FONT_SIZE.
std::optional<std::int32_t> ReadGraphFontSize(std::string_view text);
// The window-size dialog: width >= MIN_GRAPH_WIN_WIDTH, height >= MIN_GRAPH_WIN_HEIGHT.
struct GraphWindowSizeEdit {
    std::int32_t width = 0, height = 0;
};
std::optional<GraphWindowSizeEdit> ReadGraphWindowSize(std::string_view width, std::string_view height);

// The punctuality-class editor: the bounds as typed, one text per class
// (class i has the lower bound bounds[i]; the class below the first bound is
// open and not edited). The operations act as the editor's buttons do.
class PunctualityClassEdit {
public:
    explicit PunctualityClassEdit(const std::vector<std::int32_t> &bounds);

    const std::vector<std::string> &Bounds() const { return bounds_; }
    void SetBound(std::size_t index, std::string text); // index < Bounds().size()

    // Inserts an empty bound before index; the bounds from index on move one class up.
    void Insert(std::size_t index);
    // Removes the bound of class index; the later ones move one class down.
    // Refused (false) while only MIN_PUNC_DEV_CLASSES bounds are left.
    bool Delete(std::size_t index);
    // Sorts the bounds in ascending order; only when every bound is a number.
    bool Sort();

    // The check after every change.
    struct Check {
        bool okEnabled = false;
        bool sortEnabled = false;
        bool deleteEnabled = false;
        std::string status; // "" or "Bad value for class N" / "Bad sorting order at class N"
    };
    Check Checked() const;
    // The bounds for PuncDevClasses; none unless Checked().okEnabled.
    std::optional<std::vector<std::int32_t>> Accepted() const;

private:
    std::vector<std::string> bounds_;
};
