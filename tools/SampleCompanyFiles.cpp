// The sample company's options, its plan of files, and the writing of the
// base files, the damaged files and the truth file.
//
// The truth file holds one JSON object per line, each with a "type":
//   "company": company, seed, from, to
//   "route": line, route, directory, and by module stop_id, distance, name,
//            short_name, ns, ew (degrees x 60000), x, y (the stop's map
//            coordinates, whole metres east and north), timing_point (0/1); by
//            beacon beacon_code, beacon_distance
//   "day": line, route, date, file (relative to the company directory),
//          day_type, trips
//   "trip": line, route, date, trip (number in the file), every trip value
//           of the file, planned_departure (its timetable departure at
//           module 0, where a short trip would have left it: the program
//           sorts a day's trips by it, ties in file order), and arrays from
//           first_stop to last_stop of MAT, MLT,
//           MAA, MLA, TSA, TDSA, TCSA, TDMA, TCMA, NPAA, NPBA,
//           no_control_time_allowed; MPMA by beacon
//   "damaged": line, route, date, file, damage
// Every missing value is -1, the 16-bit counts included.
#include "tools/SampleCompany.h"
#include "tools/SampleMap.h"

#include "dbfiles/qdb.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace sample {

// The defaults named here must agree with Options and with ParseOptions: --year without --from
// starts on 20210101, the value ParseOptions sets when from is not given.
const char *const USAGE = "usage: make-sample-company [--seed N] [--out DIR] [--from YYYYMMDD] [--to YYYYMMDD]\n"
                          "                           [--routes N] [--year] [--busy] [--damaged] [--no-delays]\n"
                          "                           [--truth FILE]\n"
                          "  --seed N     the random seed (default 1); the same seed gives the same files\n"
                          "  --out DIR    the company directory to write (default sample-company)\n"
                          "  --from, --to the first and last date (default 20201201 to 20210131)\n"
                          "  --routes N   how many line routes, 1 to 20 (default 3)\n"
                          "  --year       one line route for 365 days from --from (default 20210101)\n"
                          "  --busy       busy line routes: 30 stops, 8 beacons, 250 to 300 trips a weekday\n"
                          "  --damaged    also write a few damaged base files, dated before --from\n"
                          "  --no-delays  the vehicles record no delays between stops nor control times\n"
                          "  --truth FILE write every trip's values as JSON lines to FILE\n";

namespace {

// A real date of 1901..2099 as yyyymmdd.
bool IsDate(int32_t date)
{
    // Splits yyyymmdd by division, e.g. 20210229 gives year 2021, month 2, day 29, which passes
    // these range checks.
    int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (year < 1901 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // The range checks alone accept days past a month's end. The date counts as real only when
    // converting it to ISO year, week and weekday and back gives the same yyyymmdd.
    int iso_year, week, weekday;
    qdb_date_to_week(date, &iso_year, &week, &weekday);
    return qdb_week_to_date(iso_year, week, weekday) == date;
}

// Steps back one day by lowering the ISO weekday and converting back. The damaged files take their
// dates from it, going back from options.from.
int32_t PreviousDate(int32_t date)
{
    int year, week, weekday;
    qdb_date_to_week(date, &year, &week, &weekday);
    return qdb_week_to_date(year, week, weekday - 1);
}

// Succeeds only when all of the text is the number: "", "12x" and out-of-range values fail. For
// the unsigned seed, "-1" fails too, because from_chars takes no minus sign for unsigned types.
template <typename T> bool ParseNumber(const std::string &text, T *value)
{
    const char *end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, *value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// With --year the range is 365 days counted inclusively, so 364 steps after from. From 20210101
// this gives 20211231.
int32_t LastDate(const Options &options)
{
    if (!options.year)
        return options.to;
    int32_t date = options.from;
    for (int i = 1; i < 365; ++i)
        date = NextDate(date);
    return date;
}

// ---- JSON lines ------------------------------------------------------------

class JsonLine {
public:
    // Every object starts with its "type" field, so Key always puts a comma before the fields that
    // follow.
    explicit JsonLine(const char *type) { Field("type", std::string(type)); }

    // Narrower integers such as the int32_t dates and codes widen to int64_t here, so one overload
    // prints them all.
    void Field(const char *name, int64_t value)
    {
        Key(name);
        Number(value);
    }
    void Field(const char *name, const std::string &value)
    {
        Key(name);
        Text(value);
    }
    // get maps each item to int64_t or std::string, which picks the matching Value overload. An
    // empty vector prints as [].
    template <typename T, typename Get> void Array(const char *name, const std::vector<T> &items, Get get)
    {
        Key(name);
        text_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                text_ += ',';
            Value(get(items[i]));
        }
        text_ += ']';
    }
    // Returns a closed copy ending in a newline, one JSON line. The builder itself stays open.
    std::string End() { return text_ + "}\n"; }

private:
    void Key(const char *name)
    {
        // The comma is left out only while text_ is still the bare "{", that is, for the "type"
        // key alone.
        text_ += text_.size() == 1 ? "" : ",";
        Text(name);
        text_ += ':';
    }
    void Value(int64_t value) { Number(value); }
    void Value(const std::string &value) { Text(value); }
    void Number(int64_t value)
    {
        // 24 bytes hold any int64_t: 19 digits plus a sign.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, result.ptr);
    }
    void Text(const std::string &value)
    {
        text_ += '"';
        for (char c : value) {
            unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (u < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                text_ += escape;
            } else {
                text_ += c;
            }
        }
        text_ += '"';
    }

    std::string text_ = "{";
};

// Turns the builder's 16-bit missing marker into -1, the one missing value the truth file uses.
int64_t Missing16(int32_t value)
{
    return value == builder::MISSING16 ? -1 : value;
}

// Every per-module array has one entry per module in module order, and every per-beacon array one
// per beacon. Readers can therefore zip them by index.
std::string RouteLine(const LineRoute &route)
{
    JsonLine json("route");
    json.Field("line", route.line);
    json.Field("route", route.route);
    json.Field("directory", route.directory);
    using Module = builder::ModuleDescription;
    json.Array("stop_id", route.modules, [](const Module &m) { return int64_t{m.stop_id}; });
    json.Array("distance", route.modules, [](const Module &m) { return int64_t{m.distance}; });
    json.Array("name", route.modules, [](const Module &m) { return m.name; });
    json.Array("short_name", route.modules, [](const Module &m) { return m.short_name; });
    json.Array("ns", route.modules, [](const Module &m) { return int64_t{m.ns}; });
    json.Array("ew", route.modules, [](const Module &m) { return int64_t{m.ew}; });
    // llround rounds halves away from zero, so a map coordinate of 12.5 metres is written as 13.
    json.Array("x", route.modules, [](const Module &m) { return static_cast<int64_t>(std::llround(m.geo_x)); });
    json.Array("y", route.modules, [](const Module &m) { return static_cast<int64_t>(std::llround(m.geo_y)); });
    // Copied into ints so that each timing point prints as 0 or 1.
    std::vector<int> timing(route.timing_points.begin(), route.timing_points.end());
    json.Array("timing_point", timing, [](int t) { return int64_t{t}; });
    using Beacon = builder::BeaconDescription;
    json.Array("beacon_code", route.beacons, [](const Beacon &b) { return int64_t{b.code}; });
    json.Array("beacon_distance", route.beacons, [](const Beacon &b) { return int64_t{b.distance}; });
    return json.End();
}

void Identify(JsonLine &json, const LineRoute &route, int32_t date)
{
    json.Field("line", route.line);
    json.Field("route", route.route);
    json.Field("date", date);
}

// The planned departures come from the date's own timetable, which includes any Saturday
// reinforcement trip. A recorded trip whose trip_id is not scheduled gets -1, and of two scheduled
// trips with one trip_id the later one wins.
std::string DayLines(const LineRoute &route, const builder::BaseFileDescription &day, const std::string &file,
                     uint64_t seed)
{
    std::map<int32_t, int32_t> departures; // by trip_id
    for (const ScheduledTrip &trip : DayTimetable(route, day.date, seed))
        departures[trip.trip_id] = trip.departure;

    JsonLine head("day");
    Identify(head, route, day.date);
    head.Field("file", file);
    head.Field("day_type", std::string(DayTypeName(DayTypeOf(day.date))));
    head.Field("trips", static_cast<int64_t>(day.trips.size()));
    std::string text = head.End();

    using Stop = builder::StopEventDescription;
    // k is the trip's position in the file, which follows the vehicle workings rather than time.
    // The "trip" field therefore differs from the order of planned_departure.
    for (size_t k = 0; k < day.trips.size(); ++k) {
        const builder::TripDescription &trip = day.trips[k];
        JsonLine json("trip");
        Identify(json, route, day.date);
        json.Field("trip", static_cast<int64_t>(k));
        json.Field("trip_id", trip.trip_id);
        const auto planned = departures.find(trip.trip_id);
        json.Field("planned_departure", planned == departures.end() ? int32_t{-1} : planned->second);
        json.Field("shift", trip.shift);
        json.Field("observed_shift", trip.observed_shift);
        json.Field("driver_id", trip.driver_id);
        json.Field("vehicle_id", trip.vehicle_id);
        // Copied to ints so each flag prints as a number, whatever the element type of trip.flags.
        std::vector<int> flags(trip.flags.begin(), trip.flags.end());
        json.Array("flags", flags, [](int f) { return int64_t{f}; });
        std::vector<std::string> comments(trip.flag_comments.begin(), trip.flag_comments.end());
        json.Array("flag_comments", comments, [](const std::string &c) { return c; });
        json.Field("first_stop", trip.first_stop);
        json.Field("last_stop", trip.last_stop);
        json.Field("vehicle_seats", Missing16(trip.vehicle_seats));
        json.Field("vehicle_stands", Missing16(trip.vehicle_stands));
        json.Field("vehicle_max_load", Missing16(trip.vehicle_max_load));
        json.Field("inherited", Missing16(trip.inherited));
        json.Field("bequeathed", Missing16(trip.bequeathed));
        json.Field("trip_source_filename", trip.trip_source_filename);
        json.Field("begin_odometer_value", trip.begin_odometer_value);
        json.Field("end_odometer_value", trip.end_odometer_value);
        json.Field("begin_time", trip.begin_time);
        json.Field("end_time", trip.end_time);
        // Keeps modules first_stop through last_stop inclusive, e.g. 2 to 5 gives 4 entries per
        // array. The slice needs 0 <= first_stop <= last_stop < stops.size().
        std::vector<Stop> stops(trip.stops.begin() + trip.first_stop, trip.stops.begin() + trip.last_stop + 1);
        json.Array("MAT", stops, [](const Stop &s) { return int64_t{s.mat}; });
        json.Array("MLT", stops, [](const Stop &s) { return int64_t{s.mlt}; });
        json.Array("MAA", stops, [](const Stop &s) { return int64_t{s.maa}; });
        json.Array("MLA", stops, [](const Stop &s) { return int64_t{s.mla}; });
        json.Array("TSA", stops, [](const Stop &s) { return Missing16(s.tsa); });
        json.Array("TDSA", stops, [](const Stop &s) { return Missing16(s.tdsa); });
        json.Array("TCSA", stops, [](const Stop &s) { return Missing16(s.tcsa); });
        json.Array("TDMA", stops, [](const Stop &s) { return Missing16(s.tdma); });
        json.Array("TCMA", stops, [](const Stop &s) { return Missing16(s.tcma); });
        json.Array("NPAA", stops, [](const Stop &s) { return Missing16(s.npaa); });
        json.Array("NPBA", stops, [](const Stop &s) { return Missing16(s.npba); });
        json.Array("no_control_time_allowed", stops, [](const Stop &s) { return int64_t{s.no_control_time_allowed}; });
        // MPMA is not sliced by stop: it has one entry per beacon of the whole line route.
        json.Array("MPMA", trip.mpma, [](int32_t t) { return int64_t{t}; });
        text += json.End();
    }
    return text;
}

// Works purely on the path text, without touching the disk. generic_string writes '/' separators
// on every platform, so the truth file does not depend on the system.
std::string Relative(const fs::path &file, const fs::path &company)
{
    return file.lexically_relative(company).generic_string();
}

// ---- Damaged files ---------------------------------------------------------

struct Damage {
    // Goes verbatim into the truth file's "damage" field.
    const char *what;
    // Changes the day's description before writing; null: written as it is.
    void (*describe)(builder::BaseFileDescription &);
    // Bytes of the written file to keep; -1 all; a fraction of it otherwise.
    int keep_percent;
};

// The entries are written in this order, each dated one day before the previous one, so each
// damage gets its own file name.
const Damage DAMAGES[] = {
    {"cut short", nullptr, 60},
    {"empty", nullptr, 0},
    {"wrong base item", [](builder::BaseFileDescription &d) { d.base_item_name = "QUELBAR Report"; }, -1},
    {"wrong magic", [](builder::BaseFileDescription &d) { d.magic = 0x12345678; }, -1},
};

// Writes a description as the file that line, route and date (-1: a virtual
// route) name in directory; *file gets its path. False with *error set.
bool WriteNamedBaseFile(const builder::BaseFileDescription &description, const fs::path &directory,
                        const std::string &line, const std::string &route, int32_t date, std::string *file,
                        std::string *error)
{
    // On failure qdb reports through qdb_error_message. The returned name is copied into *file at
    // once, before any other qdb call.
    const char *name = qdb_filename(directory.c_str(), line.c_str(), route.c_str(), date);
    if (!name) {
        *error = qdb_error_message;
        return false;
    }
    *file = name;
    std::string why;
    if (!builder::WriteBaseFile(description, *file, &why)) {
        *error = "cannot write " + *file + ": " + why;
        return false;
    }
    return true;
}

// These days are made like ordinary ones but dated before options.from, so they never replace a
// planned day's file. With from 20201201 the four files are dated 20201130 down to 20201127.
// --no-delays is not applied to them.
bool WriteDamaged(const Options &options, const LineRoute &route, const fs::path &directory, Summary *summary,
                  std::ofstream *truth, std::string *error)
{
    int32_t date = options.from;
    for (const Damage &damage : DAMAGES) {
        date = PreviousDate(date);
        builder::BaseFileDescription day = MakeDay(route, date, options.seed);
        if (damage.describe)
            damage.describe(day);
        std::string file;
        if (!WriteNamedBaseFile(day, directory, route.line, route.route, date, &file, error))
            return false;
        // Cuts after writing: a 10000-byte file at 60 percent keeps 6000 bytes, and 0 percent
        // leaves an empty file. A failed size query is reported the same way as a failed cut.
        if (damage.keep_percent >= 0) {
            std::error_code ec;
            uintmax_t size = fs::file_size(file, ec);
            if (!ec)
                fs::resize_file(file, size * static_cast<uintmax_t>(damage.keep_percent) / 100, ec);
            if (ec) {
                *error = "cannot cut " + file + " short: " + ec.message();
                return false;
            }
        }
        summary->damaged.push_back(file);
        if (truth) {
            JsonLine json("damaged");
            Identify(json, route, date);
            json.Field("file", Relative(file, options.out));
            json.Field("damage", std::string(damage.what));
            *truth << json.End();
        }
    }
    return true;
}

} // namespace

// Everything is parsed into a local copy, so *options stays untouched on any error. The four flags
// take no value; every other known option consumes the next argument, whatever it looks like.
bool ParseOptions(const std::vector<std::string> &arguments, Options *options, std::string *error)
{
    Options o;
    bool from_given = false, to_given = false, routes_given = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        if (option == "--year") {
            o.year = true;
            continue;
        }
        if (option == "--busy") {
            o.busy = true;
            continue;
        }
        if (option == "--damaged") {
            o.damaged = true;
            continue;
        }
        if (option == "--no-delays") {
            o.no_delays = true;
            continue;
        }
        if (option != "--seed" && option != "--out" && option != "--from" && option != "--to" && option != "--routes" &&
            option != "--truth") {
            *error = "unknown option \"" + option + "\"";
            return false;
        }
        if (i + 1 >= arguments.size()) {
            *error = option + " needs a value";
            return false;
        }
        const std::string &value = arguments[++i];
        bool good = true;
        if (option == "--seed") {
            good = ParseNumber(value, &o.seed);
        } else if (option == "--out") {
            o.out = value;
            good = !value.empty();
        } else if (option == "--truth") {
            o.truth = value;
            good = !value.empty();
        } else if (option == "--routes") {
            good = ParseNumber(value, &o.routes) && o.routes >= 1 && o.routes <= MAX_ROUTES;
            routes_given = true;
        } else {
            int32_t &date = option == "--from" ? o.from : o.to;
            (option == "--from" ? from_given : to_given) = true;
            // Exactly eight characters are required, so "2021011" fails even though it parses as a
            // number.
            good = value.size() == 8 && ParseNumber(value, &date) && IsDate(date);
        }
        if (!good) {
            *error = "bad value \"" + value + "\" for " + option;
            return false;
        }
    }
    // The year checks run after the loop, so the options may come in any order.
    if (o.year) {
        if (to_given || routes_given) {
            *error = "--year writes one line route for 365 days: leave out --to and --routes";
            return false;
        }
        if (!from_given)
            o.from = 20210101;
        // LastDate / 10000 is the last year, e.g. --year --from 20990601 ends in 2100 and is
        // refused.
        if (LastDate(o) / 10000 > 2099) {
            *error = "--year from " + std::to_string(o.from) + " runs past 2099";
            return false;
        }
    } else {
        if (o.from > o.to) {
            *error = "--from " + std::to_string(o.from) + " lies after --to " + std::to_string(o.to);
            return false;
        }
        // Counts the days inclusively; from == to gives 1. The loop stops as soon as the count
        // passes MAX_DAYS, so a range spanning centuries is not walked day by day.
        int days = 1;
        for (int32_t date = o.from; date < o.to && days <= MAX_DAYS; date = NextDate(date))
            ++days;
        if (days > MAX_DAYS) {
            *error = "more than " + std::to_string(MAX_DAYS) + " days from --from to --to";
            return false;
        }
    }
    *options = o;
    return true;
}

// Days are listed route by route and by date within each route, the order in which
// MakeSampleCompany writes them. With --year nothing is missing.
Plan PlanCompany(const Options &options)
{
    Plan plan;
    plan.routes = MakeLineRoutes(options.seed, options.year ? 1 : options.routes, options.busy);
    const int32_t last = LastDate(options);
    for (const LineRoute &route : plan.routes)
        for (int32_t date = options.from; date <= last; date = NextDate(date)) {
            if (options.year || DayIsRecorded(route, date, options.seed))
                plan.days.push_back({route.index, date});
            else
                plan.missing.push_back({route.index, date});
        }
    return plan;
}

// The steps run in this order: truth header, route directories, maps and route lines, day files,
// virtual route and company map, damaged files, then close and rename the truth file. Files
// written before a failure stay on disk.
bool MakeSampleCompany(const Options &options, Summary *summary, std::string *error)
{
    *summary = Summary{};
    const Plan plan = PlanCompany(options);
    const fs::path company = options.out;
    summary->routes = static_cast<int>(plan.routes.size());

    std::ofstream truth;
    // The truth file is written under this temporary name and renamed only once everything has
    // succeeded.
    const std::string truth_temporary = options.truth + ".tmp";
    // A run that fails leaves no half-written truth file behind.
    struct Cleanup {
        std::ofstream &truth;
        const std::string &file;
        bool done = false;
        ~Cleanup()
        {
            if (done || file.empty())
                return;
            truth.close();
            std::error_code ignored;
            fs::remove(file + ".tmp", ignored);
        }
    } cleanup{truth, options.truth};
    if (!options.truth.empty()) {
        // Binary mode keeps each "\n" as a single byte on every platform, which keeps the output
        // byte-identical.
        truth.open(truth_temporary, std::ios::binary | std::ios::trunc);
        if (!truth) {
            *error = "cannot write " + truth_temporary;
            return false;
        }
        JsonLine json("company");
        json.Field("company", std::string(COMPANY_NAME));
        json.Field("seed", static_cast<int64_t>(options.seed));
        json.Field("from", options.from);
        // "to" is the computed last date, so with --year it is 364 days after from rather than
        // options.to.
        json.Field("to", LastDate(options));
        truth << json.End();
    }

    for (const LineRoute &route : plan.routes) {
        std::error_code ec;
        fs::create_directories(company / route.directory, ec);
        if (ec) {
            *error = "cannot create " + (company / route.directory).string() + ": " + ec.message();
            return false;
        }
        if (truth.is_open())
            truth << RouteLine(route);
        // Each route's map gets its own key; seed 1 and index 0 give 0x100000001. The company-wide
        // map below uses the plain seed.
        const uint64_t key = options.seed ^ (static_cast<uint64_t>(route.index + 1) << 32);
        if (!WriteStreetMap({route.modules}, key, company / route.directory, error))
            return false;
        summary->maps.push_back((company / route.directory / "map.bmp").string());
    }

    for (const PlannedDay &planned : plan.days) {
        const LineRoute &route = plan.routes[static_cast<size_t>(planned.route)];
        // The day is regenerated from the seed for each date. The delays are cleared before both
        // the file and the truth lines, so the two agree.
        builder::BaseFileDescription day = MakeDay(route, planned.date, options.seed);
        if (options.no_delays)
            ClearDelaysAndControlTimes(day);
        const fs::path directory = company / route.directory;
        std::string file;
        if (!WriteNamedBaseFile(day, directory, route.line, route.route, planned.date, &file, error))
            return false;
        summary->files.push_back(file);
        summary->trips += static_cast<int>(day.trips.size());
        if (truth.is_open())
            truth << DayLines(route, day, Relative(file, company), options.seed);
    }

    builder::BaseFileDescription transfer;
    // Returns false when the routes hold only one line. In that case neither the virtual-route
    // file nor the company-wide map is written.
    if (MakeVirtualRoute(plan.routes, options.from, LastDate(options), &transfer)) {
        std::string file;
        // Date -1 makes qdb name a virtual route's file, placed directly in the company directory.
        if (!WriteNamedBaseFile(transfer, company, VIRTUAL_LINE, VIRTUAL_ROUTE, -1, &file, error))
            return false;
        summary->virtual_route = file;
        // The virtual route's map lies beside its file and covers every line.
        std::vector<std::vector<builder::ModuleDescription>> lines;
        for (const LineRoute &route : plan.routes)
            lines.push_back(route.modules);
        if (!WriteStreetMap(lines, options.seed, company, error))
            return false;
        summary->maps.push_back((company / "map.bmp").string());
    }

    // Damaged files go only into the first line route's directory. With no routes the step is
    // skipped.
    if (options.damaged && !plan.routes.empty() &&
        !WriteDamaged(options, plan.routes.front(), company / plan.routes.front().directory, summary,
                      truth.is_open() ? &truth : nullptr, error))
        return false;

    if (truth.is_open()) {
        // close flushes the buffer, so checking the stream afterwards catches write failures still
        // held in memory.
        truth.close();
        if (!truth) {
            *error = "cannot write " + truth_temporary;
            return false;
        }
        std::error_code ec;
        // The rename happens only after a clean close, so an existing truth file of that name is
        // replaced only by a complete one.
        fs::rename(truth_temporary, options.truth, ec);
        if (ec) {
            *error = "cannot rename " + truth_temporary + " to " + options.truth + ": " + ec.message();
            return false;
        }
    }
    // After the rename the temporary file no longer exists; done keeps the destructor from trying
    // to remove it.
    cleanup.done = true;
    return true;
}

} // namespace sample
