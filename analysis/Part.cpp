// The partition analysis without its window (see Part.h).
#include "analysis/Part.h"

#include "basics/ShowError.h"

#include <algorithm>

// Each list is searched for percent and the neighbouring entry is taken. For example, 80 gives
// minimum 75, maximum 85 and attainability 80, while 70 gives 65 and 75 but no attainability. The
// minimum scan stops at index 1 and the maximum scan stops before the last index, so 50 has no
// minimum and 99 no maximum.
AttainabilityMenuChoice AttainabilityMenusFor(int percent)
{
    AttainabilityMenuChoice choice;
    const auto &low = MINIMUM_ATTAINABILITY_TAGS;
    for (std::size_t i = low.size() - 1; i >= 1; --i)
        if (low[i] == percent)
            choice.minimum = low[i - 1];
    const auto &high = MAXIMUM_ATTAINABILITY_TAGS;
    for (std::size_t i = 0; i + 1 < high.size(); ++i)
        if (high[i] == percent)
            choice.maximum = high[i + 1];
    if (std::find(ATTAINABILITY_TAGS.begin(), ATTAINABILITY_TAGS.end(), percent) != ATTAINABILITY_TAGS.end())
        choice.attainability = percent;
    return choice;
}

// Column 0 holds the row labels and row 0 is excluded; the counts row stays whole numbers even
// with m:ss on.
bool PartIsTimeCell(int column, int row, bool showTimesAsMMSS)
{
    return showTimesAsMMSS && column >= 1 && row >= 1 && row != PART_ROW_COUNTS;
}

PartAnalysis::PartAnalysis(TextTable *windowTable) : collection(PartitionSlotLayout(), windowTable) {}

// menusPending_ starts true, so the first call always returns a choice. A menu without a match
// leaves its bound in settings unchanged, and a match is stored as a fraction, so 75 becomes 0.75.
std::optional<AttainabilityMenuChoice> PartAnalysis::SynchroniseMenus(int companyPercent)
{
    if (!menusPending_ && companyPercent == menusPercent_)
        return std::nullopt;
    menusPercent_ = companyPercent;
    menusPending_ = false;
    const AttainabilityMenuChoice choice = AttainabilityMenusFor(companyPercent);
    if (choice.minimum)
        settings.MinimumAttainability = *choice.minimum * 0.01;
    if (choice.maximum)
        settings.MaximumAttainability = *choice.maximum * 0.01;
    return choice;
}

// collected is 0 for the first trip of a run, so the sums start empty. Any Take result other than
// SLOT_TAKEN is handed back unchanged with nothing added. A taken time goes both into the slot
// sums and into the collection's numbers.
int PartAnalysis::CollectSectionTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    if (collected == 0)
        sums.Clear();
    SectionTime time;
    const int result = collection.Take(collected, day, trip, firstStop, lastStop, time);
    if (result != SLOT_TAKEN)
        return result;
    const std::int32_t seconds = useGrossTime ? time.gross : time.net;
    sums.Add(time.slot, seconds);
    collection.Write(time.slot, 0, seconds);
    return COLLECT_COUNT_DAY;
}

int PartAnalysis::Show(const CollectInput &input, const SlotRunInput &slotInput,
                       std::optional<int> attainabilityPercent, std::int32_t tripTimeStep, bool showTimesAsMMSS,
                       CollectProgress *progress)
{
    AssertCheck(tripTimeStep >= MINSTEP, "TripTimeStepSize >= MINSTEP", "TFormPart::FormShow", __FILE__, __LINE__);
    // BeginRun before the collection and EndRun after it bracket every CollectSectionTime call of
    // this showing.
    collection.BeginRun(input, slotInput);
    sums.Clear();
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
            return CollectSectionTime(collected, day, trip, firstStop, lastStop);
        },
        daysUsed, CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0}, progress);
    collection.EndRun();
    // With no trips used the periods are not recomputed, but the labels and counts below are still
    // written.
    if (used > 0) {
        // The checked attainability item overrides the percentage held in daysUsed: 85 becomes
        // 0.85.
        if (attainabilityPercent)
            daysUsed.da_Percentage = static_cast<float>(*attainabilityPercent * 0.01);
        NoticeTooFewTrips(used);
        Recompute(tripTimeStep, showTimesAsMMSS);
    }
    TextTable &table = collection.table;
    table.setCell(0, PART_ROW_CURRENT_TTT, "      current TTT");
    table.setCell(0, PART_ROW_ATTAINABILITY_TTT, " attainability TTT");
    table.setCell(0, PART_ROW_TOLERANCE_TTT, "  tolerance TTT");
    table.setCell(0, PART_ROW_MEDIAN, "        50% value");
    table.setCell(0, PART_ROW_ATTAINABILITY, AttainabilityRowLabel(daysUsed.da_Percentage));
    table.setCell(0, PART_ROW_COUNTS, PART_COUNTS_LABEL);
    for (int s = collection.FirstSlot; s <= collection.LastSlot; ++s)
        table.setCell(collection.Column(s), PART_ROW_COUNTS, std::to_string(sums.counts[static_cast<std::size_t>(s)]));
    return used;
}

void PartAnalysis::Recompute(std::int32_t tripTimeStep, bool showTimesAsMMSS)
{
    PartitionRun run;
    run.FirstSlot = collection.FirstSlot;
    run.LastSlot = collection.LastSlot;
    run.Step = tripTimeStep;
    run.Attainability = daysUsed.da_Percentage;
    run.Counting = daysUsed.da_PercentageCounting != 0;
    run.ShowTimesAsMMSS = showTimesAsMMSS;
    RePartition(partition, sums, settings, run, collection.table, collection.Numbers());
}

std::string PartAnalysis::InfoLabel() const
{
    return TripsCollectedLabel(collection.TripsCounted);
}
