// Line routes, timetables and recorded days of the sample company.
//
// A recorded trip is simulated stop by stop. The run from one stop to the
// next is free running plus TDMA (delay between stops: traffic lights and
// congestion, growing in the peaks) plus TCMA (a driver slowing down ahead of
// an early timing point); the stay at a stop is TSA (boarding and alighting)
// plus TDSA (delay at the stop) plus TCSA (holding at a timing point until
// the scheduled departure). So MLA - MAA = TSA + TDSA + TCSA and
// MAA(s) - MLA(s - 1) > TDMA(s) + TCMA(s) hold by construction, before the
// recorder's gaps are punched in.
#include "tools/SampleCompany.h"

#include "dbfiles/qdb.h"
#include "tools/SampleRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numeric>

namespace sample {

using builder::MISSING;
using builder::MISSING16;

namespace {

// Independent random streams of one seed.
enum Stream : uint64_t { STREAM_NAMES = 1, STREAM_LINE, STREAM_DAY, STREAM_MISSING, STREAM_INCIDENTS };

constexpr int32_t HOUR = 3600;
constexpr int32_t MINUTE = 60;

// Rounds half up: 2.5 gives 3 and -2.5 gives -2.
int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// A smooth bump around centre that is 0 beyond halfwidth: the shape of a peak.
double Bump(double t, double centre, double halfwidth)
{
    // With x the distance from the centre in halfwidths, (1 - x²)² is 1 at the centre and falls
    // smoothly to 0 at the edges. For t = 8:37:30, centre 8:00 and halfwidth 1.25 h, x is 0.5 and
    // the result 0.5625.
    double x = (t - centre) / halfwidth;
    if (x <= -1 || x >= 1)
        return 0;
    double y = 1 - x * x;
    return y * y;
}

// Hours to seconds, for the peak centres below.
double Hours(double h)
{
    return h * HOUR;
}

// ---- Geometry --------------------------------------------------------------

// The city centre all lines pass, degrees x 60000, and metres per degree.
constexpr int32_t CENTRE_NS = 52 * 60000;
constexpr int32_t CENTRE_EW = 5 * 60000;
// Metres per degree of latitude; a degree of longitude is taken as this times COS_CENTRE_LATITUDE.
constexpr double METRES_PER_DEGREE = 111320.0;
constexpr double COS_CENTRE_LATITUDE = 0.6156614753256583; // cos 52 degrees

struct Vector {
    double x = 0, y = 0; // metres east, north
};

// A zero vector yields due east, so callers never divide by zero.
Vector Normalised(Vector v)
{
    double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length == 0)
        return {1, 0};
    return {v.x / length, v.y / length};
}

// v turned by a small angle (radians, |a| < 1), by the angle's series.
Vector Turned(Vector v, double a)
{
    // Cosine and sine by their series up to a⁶ and a⁷. The arms turn by at most 0.7 rad, where the
    // next terms stay below about 2e-6, and the result is normalised so its length stays 1.
    double a2 = a * a;
    double c = 1 - a2 / 2 + a2 * a2 / 24 - a2 * a2 * a2 / 720;
    double s = a * (1 - a2 / 6 + a2 * a2 / 120 - a2 * a2 * a2 / 5040);
    return Normalised({v.x * c - v.y * s, v.x * s + v.y * c});
}

// A line's number is LINE_NUMBERS[index]; each line gives two routes, so the ten numbers cover
// MAX_ROUTES routes.
const int LINE_NUMBERS[] = {12, 5, 31, 7, 44, 3, 18, 9, 27, 60};
static_assert(std::size(LINE_NUMBERS) * 2 >= MAX_ROUTES);

// 36 first words and 9 second words make 324 stop names.
const char *const NAME_FIRST[] = {"Mill",   "Oak",     "Church", "Station", "Bridge",  "Market", "King",    "Queen",
                                  "Castle", "River",   "Meadow", "Willow",  "Elm",     "Birch",  "Harbour", "Canal",
                                  "Forest", "Garden",  "Hill",   "Lake",    "Orchard", "Abbey",  "College", "Victoria",
                                  "Albert", "Beacon",  "Cedar",  "Chapel",  "Dock",    "Fox",    "Granary", "Heath",
                                  "Ivy",    "Juniper", "Linden", "Nelson"};
const char *const NAME_SECOND[] = {"Road", "Street", "Lane", "Square", "Avenue", "Gate", "Green", "Way", "Park"};

const char *const HUB_NAME = "Central Station";
const char *const HUB_SHORT_NAME = "CS";

// Every stop name but the hub's, in an order of the seed.
std::vector<std::string> StopNames(uint64_t seed)
{
    // The order depends only on the seed's names stream, so stop names do not change with other
    // draws.
    std::vector<std::string> names;
    for (const char *first : NAME_FIRST)
        for (const char *second : NAME_SECOND)
            names.push_back(std::string(first) + " " + second);
    Random random = Random::For(seed, {STREAM_NAMES});
    random.Shuffle(names);
    return names;
}

// A two-letter short name not yet in used: the initials, else the first
// letter with another letter of the name, else with a digit.
std::string ShortName(const std::string &name, std::vector<std::string> &used)
{
    // Candidates are tried in order, and the first free one is taken and recorded. For "Mill Road"
    // these are "MR", then "MI", "ML", "ML", "MR", "MO", "MA", "MD", then "M1" to "M9". When all
    // are used, the first two letters are returned and not recorded.
    auto free = [&used](const std::string &s) { return std::find(used.begin(), used.end(), s) == used.end(); };
    std::vector<std::string> candidates;
    size_t blank = name.find(' ');
    if (blank != std::string::npos && blank + 1 < name.size())
        candidates.push_back({name[0], name[blank + 1]});
    for (char c : name)
        if (c != ' ' && c != name[0])
            candidates.push_back({name[0], c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c});
    for (char digit = '1'; digit <= '9'; ++digit)
        candidates.push_back({name[0], digit});
    for (const std::string &candidate : candidates)
        if (free(candidate)) {
            used.push_back(candidate);
            return candidate;
        }
    return name.substr(0, 2);
}

// One line's stops in the order of its first direction.
struct Line {
    // Every vector is indexed by module in the first direction and has one entry per stop.
    int index = 0, number = 0;
    int hub = 0;
    std::vector<int32_t> distance; // metres
    std::vector<Vector> position;  // metres from the centre
    std::vector<std::string> names, short_names;
    std::vector<int32_t> stop_number; // the physical stop; the hub's is the same on every line
    std::vector<int32_t> radius;      // metres
    std::vector<bool> timing_points;
    std::vector<double> boarding, alighting; // weights of the first direction
    std::vector<int32_t> beacon_distance;
    int short_first = 0, short_last = 0;
    double speed = 6;
    int seats = 0, stands = 0, max_load = 0;
};

Line MakeLine(uint64_t seed, int index, const std::vector<std::string> &names, size_t &next_name, bool busy)
{
    // Each line has its own stream, so one line's draws do not depend on another's; only the stop
    // names, taken in turn through next_name, link the lines.
    Random random = Random::For(seed, {STREAM_LINE, static_cast<uint64_t>(index)});
    Line line;
    line.index = index;
    line.number = LINE_NUMBERS[index];
    // The stop count is drawn even when busy, where 30 is used, so every later draw of this line's
    // stream is the same in both modes; drawn_beacons below does the same.
    const int drawn_stops = random.Between(12, 30);
    const int n = busy ? 30 : drawn_stops;
    // The hub lies in the middle third: with 30 stops, between 10 and 20.
    line.hub = random.Between(n / 3, (2 * n) / 3);

    // Stops are closer together near the centre.
    std::vector<int32_t> gap(static_cast<size_t>(n), 0); // gap[i]: from module i - 1 to i
    line.distance.assign(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i) {
        // A gap is central when its midpoint i - 0.5 lies within 2.5 of the hub: with the hub at
        // 10, gaps 9 to 12.
        bool central = std::abs(2 * i - 1 - 2 * line.hub) < 5;
        gap[static_cast<size_t>(i)] = central ? random.Between(250, 500) : random.Between(350, 900);
        line.distance[static_cast<size_t>(i)] = line.distance[static_cast<size_t>(i) - 1] + gap[static_cast<size_t>(i)];
    }

    // Two arms out of the centre that wind a little; roads are longer than
    // the straight line between their stops.
    line.position.assign(static_cast<size_t>(n), Vector{});
    // Two normal draws give a direction equally likely at every angle.
    Vector heading = Normalised({random.Normal(), random.Normal()});
    Vector arm = heading;
    // The hub stays at the origin. The first arm is laid from it back to module 0, each straight
    // step being 0.88 of the road gap, so roads are longer than the straight lines.
    for (int i = line.hub - 1; i >= 0; --i) {
        arm = Turned(arm, random.Uniform(-0.35, 0.35));
        double step = 0.88 * gap[static_cast<size_t>(i) + 1];
        const Vector &from = line.position[static_cast<size_t>(i) + 1];
        line.position[static_cast<size_t>(i)] = {from.x + arm.x * step, from.y + arm.y * step};
    }
    // The second arm starts opposite the first, turned by up to 0.7 rad, and is laid from the hub
    // to the last module.
    arm = Turned({-heading.x, -heading.y}, random.Uniform(-0.7, 0.7));
    for (int i = line.hub + 1; i < n; ++i) {
        arm = Turned(arm, random.Uniform(-0.35, 0.35));
        double step = 0.88 * gap[static_cast<size_t>(i)];
        const Vector &from = line.position[static_cast<size_t>(i) - 1];
        line.position[static_cast<size_t>(i)] = {from.x + arm.x * step, from.y + arm.y * step};
    }

    // used is per line and starts with the hub's "CS", so short names are unique within a line and
    // no other stop takes the hub's.
    std::vector<std::string> used = {HUB_SHORT_NAME};
    const int timing_step = random.Between(4, 6);
    for (int i = 0; i < n; ++i) {
        bool hub = i == line.hub;
        // Names are taken in turn across lines and wrap round only after all 324 have been used.
        std::string name = hub ? HUB_NAME : names[next_name++ % names.size()];
        line.short_names.push_back(hub ? HUB_SHORT_NAME : ShortName(name, used));
        line.names.push_back(name);
        // The hub is stop 100 on every line; other stops are 100 × (index + 2) + module, e.g. 205
        // for module 5 of line index 0.
        line.stop_number.push_back(hub ? 100 : 100 * (index + 2) + i);
        line.radius.push_back(random.Between(20, 40));
        // Timing points are both ends, the hub, and every timing_step-th module that is neither
        // next to the hub nor among the last two before the end. With step 5, hub 12 and 25 stops,
        // they are modules 0, 5, 10, 12, 15, 20 and 24.
        line.timing_points.push_back(i == 0 || hub || i == n - 1 ||
                                     (i % timing_step == 0 && std::abs(i - line.hub) > 1 && i < n - 2));
        // Weights within two stops of the hub are half as large again; the hub's own weights are
        // fixed at 5.
        double near_centre = std::abs(i - line.hub) <= 2 ? 1.5 : 1.0;
        line.boarding.push_back(hub ? 5.0 : random.Uniform(0.3, 1.6) * near_centre);
        line.alighting.push_back(hub ? 5.0 : random.Uniform(0.3, 1.6) * near_centre);
    }
    // Nobody boards at the last stop or alights at the first; the last stop's alighting weight is
    // fixed.
    line.boarding[static_cast<size_t>(n) - 1] = 0;
    line.alighting[0] = 0;
    line.alighting[static_cast<size_t>(n) - 1] = 2.0;

    // A few beacons, each in its own gap between stops.
    std::vector<int> gaps(static_cast<size_t>(n) - 1);
    std::iota(gaps.begin(), gaps.end(), 1);
    random.Shuffle(gaps);
    const int drawn_beacons = random.Between(2, 5);
    gaps.resize(static_cast<size_t>(busy ? 8 : drawn_beacons));
    std::sort(gaps.begin(), gaps.end());
    // A beacon sits 30 to 70 per cent into its gap: a 400 m gap starting at 1200 m with a draw of
    // 50 gives 1400 m.
    for (int g : gaps)
        line.beacon_distance.push_back(line.distance[static_cast<size_t>(g) - 1] +
                                       gap[static_cast<size_t>(g)] * random.Between(30, 70) / 100);

    // Short turns start two or more stops before the hub and end two or more after it where the
    // route allows, never at either end.
    line.short_first = random.Between(1, std::max(1, line.hub - 2));
    line.short_last = random.Between(std::min(n - 2, line.hub + 2), n - 2);
    // 19 to 24 km/h in metres per second, 5.3 to 6.7 m/s.
    line.speed = random.Between(19, 24) / 3.6;
    // Vehicle size follows the line index, so both directions of a line use the same type.
    switch (index % 3) {
    case 0: // articulated
        line.seats = 51, line.stands = 99, line.max_load = 150;
        break;
    case 1: // standard
        line.seats = 37, line.stands = 53, line.max_load = 90;
        break;
    default: // midibus
        line.seats = 27, line.stands = 33, line.max_load = 60;
        break;
    }
    return line;
}

// The line seen in one direction (1 as made, 2 reversed).
LineRoute Direction(const Line &line, int direction, int index)
{
    LineRoute r;
    r.index = index;
    r.line = std::to_string(line.number);
    r.route = std::to_string(direction);
    r.line_number = line.number;
    // directory stays empty when qdb_filename returns null.
    const char *file = qdb_filename("", r.line.c_str(), r.route.c_str(), -1);
    r.directory = file ? std::string(file + 1, 16) : std::string();

    const int n = static_cast<int>(line.distance.size());
    const int32_t length = line.distance.back();
    const bool reversed = direction == 2;
    // at maps a module of this direction to the line's index: reversed with 20 stops, module 0 is
    // index 19.
    auto at = [&](int m) { return static_cast<size_t>(reversed ? n - 1 - m : m); };
    for (int m = 0; m < n; ++m) {
        size_t i = at(m);
        builder::ModuleDescription module;
        // The same physical stop gets a different id per direction: the hub, stop 100, is 1001 and
        // 1002.
        module.stop_id = line.stop_number[i] * 10 + direction;
        // Distances are measured from this direction's first module.
        module.distance = reversed ? length - line.distance[i] : line.distance[i];
        module.name = line.names[i];
        module.short_name = line.short_names[i];
        const Vector &p = line.position[i];
        // North-south is metres over metres per degree, times 60000, so 1113.2 m north adds 600.
        // East-west uses the shorter degree of longitude at 52 degrees.
        module.ns = CENTRE_NS + Round(p.y / METRES_PER_DEGREE * 60000);
        module.ew = CENTRE_EW + Round(p.x / (METRES_PER_DEGREE * COS_CENTRE_LATITUDE) * 60000);
        // geo_x and geo_y are whole metres east and north of the centre.
        module.geo_x = static_cast<float>(Round(p.x));
        module.geo_y = static_cast<float>(Round(p.y));
        module.geo_radius = static_cast<float>(line.radius[i]);
        r.modules.push_back(module);
        r.timing_points.push_back(line.timing_points[i]);
        // What goes one way comes back the other.
        r.boarding_weight.push_back(reversed ? line.alighting[i] : line.boarding[i]);
        r.alighting_weight.push_back(reversed ? line.boarding[i] : line.alighting[i]);
    }
    // Swapping the weights already gives zero at the ends; only the last stop's alighting weight
    // changes, to the 2.0 of the first direction.
    if (reversed) {
        r.boarding_weight[static_cast<size_t>(n) - 1] = 0;
        r.alighting_weight[0] = 0;
        r.alighting_weight[static_cast<size_t>(n) - 1] = 2.0;
    }
    const int nb = static_cast<int>(line.beacon_distance.size());
    for (int b = 0; b < nb; ++b) {
        int i = reversed ? nb - 1 - b : b;
        int32_t d = line.beacon_distance[static_cast<size_t>(i)];
        // Beacons are listed in this direction's distance order, with codes kept from the line's
        // order: line index 1, direction 2, beacon 3 gives 500 + 20 + 10 + 3 = 533.
        r.beacons.push_back({500 + 20 * line.index + 10 * (direction - 1) + i, reversed ? length - d : d});
    }
    r.hub = reversed ? n - 1 - line.hub : line.hub;
    // The short-turn stops swap roles when reversed, so short_first stays before short_last.
    r.short_first = reversed ? n - 1 - line.short_last : line.short_first;
    r.short_last = reversed ? n - 1 - line.short_first : line.short_last;
    r.speed = line.speed;
    r.vehicle_seats = line.seats;
    r.vehicle_stands = line.stands;
    r.vehicle_max_load = line.max_load;
    // Each route has 40 vehicle numbers of its own: line index 2, direction 2 uses 2250 to 2289.
    r.fleet_first = 2000 + 100 * line.index + 50 * (direction - 1);
    r.fleet_size = 40;
    return r;
}

// ---- Timetables --------------------------------------------------------------

struct Band {
    int32_t from;    // seconds
    int32_t headway; // seconds
};

const std::vector<Band> &Bands(DayType type)
{
    // Each band starts at from, in seconds since midnight, and lasts until the next. The 450 s
    // bands at 7:00 and 15:00 are the weekday peaks in which MakeTimetable turns trips short.
    static const std::vector<Band> weekday = {{19800, 1200}, {23400, 900}, {25200, 450}, {32400, 600},
                                              {54000, 450},  {66600, 900}, {72000, 1800}};
    static const std::vector<Band> saturday = {{21600, 1800}, {25200, 1200}, {32400, 720}, {64800, 900}, {72000, 1800}};
    static const std::vector<Band> sunday = {{25200, 1800}, {36000, 1200}, {68400, 1800}};
    return type == DayType::WEEKDAY ? weekday : type == DayType::SATURDAY ? saturday : sunday;
}

// Scheduled running times grow in the busy hours, as planners set them per period.
double PlannedRunFactor(int32_t departure, DayType type)
{
    // The factor depends on the departure from module 0 and applies to the whole trip: a weekday
    // trip leaving at 8:00 gets 1.06.
    double h = departure / static_cast<double>(HOUR);
    switch (type) {
    case DayType::WEEKDAY:
        return h < 7 ? 0.95 : h < 9.5 ? 1.06 : h < 15 ? 1.0 : h < 18.5 ? 1.08 : h < 20 ? 1.0 : 0.95;
    case DayType::SATURDAY:
        return h < 10 ? 0.95 : h < 18 ? 1.02 : 0.95;
    default:
        return 0.95;
    }
}

// Running is slower near the centre.
double CentreFactor(const LineRoute &route, int module)
{
    // Needs module ≥ 1. The gap's midpoint is compared with the hub's distance, and within 1500 m
    // the speed is taken as 0.8 of the line's.
    int32_t centre = route.modules[static_cast<size_t>(route.hub)].distance;
    int32_t middle = (route.modules[static_cast<size_t>(module) - 1].distance +
                      route.modules[static_cast<size_t>(module)].distance) /
                     2;
    return std::abs(middle - centre) < 1500 ? 0.8 : 1.0;
}

int32_t Gap(const LineRoute &route, int module)
{
    return route.modules[static_cast<size_t>(module)].distance -
           route.modules[static_cast<size_t>(module) - 1].distance;
}

// Times of a trip over the whole route that leaves module 0 at departure.
void ScheduleFullRoute(const LineRoute &route, DayType type, int32_t departure, std::vector<int32_t> &mat,
                       std::vector<int32_t> &mlt)
{
    // Module 0 arrives and leaves at departure; each later module's arrival follows the previous
    // departure by the run time.
    const int n = static_cast<int>(route.modules.size());
    const double factor = PlannedRunFactor(departure, type);
    mat.assign(static_cast<size_t>(n), departure);
    mlt.assign(static_cast<size_t>(n), departure);
    // A 450 m gap outside the centre at 6 m/s with factor 1 gives (75 + 18) × 1 = 93 s.
    for (int s = 1; s < n; ++s) {
        size_t i = static_cast<size_t>(s);
        // 18 s in every run for an average stop.
        int32_t run = Round((Gap(route, s) / (route.speed * CentreFactor(route, s)) + 18) * factor);
        mat[i] = mlt[i - 1] + run;
        mlt[i] = mat[i];
        if (route.timing_points[i] && s != n - 1) {
            // Published to the half minute; a minute more at the hub for transfers.
            int32_t ready = mat[i] + (s == route.hub ? MINUTE : 0);
            // Rounds up to the next half minute, so ready 1000 s gives 1020 s. The last module
            // keeps mlt equal to mat.
            mlt[i] = (ready + 29) / 30 * 30;
        }
    }
}

} // namespace

std::vector<LineRoute> MakeLineRoutes(uint64_t seed, int count, bool busy)
{
    std::vector<LineRoute> routes;
    const std::vector<std::string> names = StopNames(seed);
    size_t next_name = 0;
    // Lines are made until count routes exist, direction 1 before 2, so an odd count leaves the
    // last line with direction 1 only. The names counter runs on across lines.
    for (int line_index = 0; static_cast<int>(routes.size()) < count; ++line_index) {
        Line line = MakeLine(seed, line_index, names, next_name, busy);
        for (int direction = 1; direction <= 2 && static_cast<int>(routes.size()) < count; ++direction) {
            routes.push_back(Direction(line, direction, static_cast<int>(routes.size())));
            // Frequency 3 divides every headway by three, e.g. 900 s to 300 s.
            routes.back().frequency = busy ? 3 : 1;
        }
    }
    return routes;
}

DayType DayTypeOf(int32_t date)
{
    // 1 January and 25 and 26 December count as Sundays; otherwise qdb_date_to_week's weekday 5 is
    // Saturday and 6 is Sunday.
    int month_day = date % 10000;
    if (month_day == 101 || month_day == 1225 || month_day == 1226)
        return DayType::SUNDAY;
    int weekday = 0;
    qdb_date_to_week(date, nullptr, nullptr, &weekday);
    return weekday == 6 ? DayType::SUNDAY : weekday == 5 ? DayType::SATURDAY : DayType::WEEKDAY;
}

const char *DayTypeName(DayType type)
{
    return type == DayType::WEEKDAY ? "weekday" : type == DayType::SATURDAY ? "saturday" : "sunday";
}

int32_t NextDate(int32_t date)
{
    int year, week, weekday;
    qdb_date_to_week(date, &year, &week, &weekday);
    // The next day is found through year, week and weekday + 1.
    return qdb_week_to_date(year, week, weekday + 1);
}

std::vector<ScheduledTrip> MakeTimetable(const LineRoute &route, DayType type)
{
    const int n = static_cast<int>(route.modules.size());
    const std::vector<Band> &bands = Bands(type);
    // The last trip arrives by 24:50, so that no time passes 25:00.
    constexpr int32_t LATEST_ARRIVAL = 24 * HOUR + 50 * MINUTE;

    std::vector<ScheduledTrip> trips;
    std::vector<int32_t> mat, mlt;
    size_t band = 0;
    int in_band = 0;
    // t advances by the headway of the band it lies in. The band moves on once t reaches the next
    // band's start, resetting the count used for short turns.
    for (int32_t t = bands.front().from;; t += bands[band].headway / route.frequency) {
        while (band + 1 < bands.size() && t >= bands[band + 1].from) {
            ++band;
            in_band = 0;
        }
        // Every trip is first timed over the full route; the day ends when such a trip would
        // arrive after 24:50, even if this one would turn short.
        ScheduleFullRoute(route, type, t, mat, mlt);
        if (mat.back() > LATEST_ARRIVAL)
            break;
        ScheduledTrip trip;
        trip.first_stop = 0;
        trip.last_stop = n - 1;
        // Every other trip of the weekday peaks turns short.
        bool peak = type == DayType::WEEKDAY && bands[band].headway == 450;
        if (peak && in_band % 2 == 1) {
            trip.first_stop = route.short_first;
            trip.last_stop = route.short_last;
        }
        // The first trips of the day come from the depot at the short-turn stop.
        if (trips.size() < 2)
            trip.first_stop = route.short_first;
        trip.mat = mat;
        trip.mlt = mlt;
        trip.departure = t;
        trips.push_back(std::move(trip));
        ++in_band;
    }
    // The last trip of the evening runs back to the depot.
    if (!trips.empty())
        trips.back().last_stop = route.short_last;

    for (ScheduledTrip &trip : trips) {
        for (int s = 0; s < n; ++s) {
            size_t i = static_cast<size_t>(s);
            // Modules outside first..last lose their times. The trip then arrives at its first
            // stop when it leaves it and leaves its last stop when it arrives, so a short trip
            // starting at a timing point has no dwell there.
            if (s < trip.first_stop || s > trip.last_stop)
                trip.mat[i] = trip.mlt[i] = MISSING;
        }
        trip.mat[static_cast<size_t>(trip.first_stop)] = trip.mlt[static_cast<size_t>(trip.first_stop)];
        trip.mlt[static_cast<size_t>(trip.last_stop)] = trip.mat[static_cast<size_t>(trip.last_stop)];
    }
    // Sorting by the departure from each trip's own first stop keeps trips in service order even
    // when a short trip starts further along the route; ties keep their order.
    auto departure = [](const ScheduledTrip &t) { return t.mlt[static_cast<size_t>(t.first_stop)]; };
    std::stable_sort(trips.begin(), trips.end(),
                     [&](const ScheduledTrip &a, const ScheduledTrip &b) { return departure(a) < departure(b); });

    // Vehicle workings: a vehicle is free again when it has come back from the
    // return trip in the other direction, after a layover at each end.
    std::vector<int32_t> free_at;
    const int direction = route.route == "2" ? 2 : 1;
    for (size_t k = 0; k < trips.size(); ++k) {
        ScheduledTrip &trip = trips[k];
        trip.trip_id =
            route.line_number * 100000 + direction * 10000 + static_cast<int>(type) * 1000 + static_cast<int>(k) + 1;
        int32_t leave = departure(trip);
        int32_t arrive = trip.mat[static_cast<size_t>(trip.last_stop)];
        size_t block = 0;
        // The first block that is free when the trip leaves takes it; otherwise a new block opens.
        // The block is free again after the trip, an equally long return trip and 12 minutes:
        // leaving 8:00 and arriving 8:50 frees it at 9:52.
        while (block < free_at.size() && free_at[block] > leave)
            ++block;
        if (block == free_at.size())
            free_at.push_back(0);
        free_at[block] = arrive + (arrive - leave) + 12 * MINUTE;
        trip.block = static_cast<int>(block);
        // Drivers are relieved in the early afternoon, each working at its own time.
        int32_t relief = 13 * HOUR + static_cast<int32_t>(block % 6) * 15 * MINUTE;
        trip.shift =
            route.line_number * 1000 + direction * 100 + 2 * static_cast<int>(block) + 1 + (leave >= relief ? 1 : 0);
    }
    return trips;
}

std::vector<ScheduledTrip> DayTimetable(const LineRoute &route, int32_t date, uint64_t seed)
{
    const DayType type = DayTypeOf(date);
    std::vector<ScheduledTrip> trips = MakeTimetable(route, type);
    // This key has a trailing 1 that MakeDay's incidents key lacks.
    Random incidents =
        Random::For(seed, {STREAM_INCIDENTS, static_cast<uint64_t>(route.index), static_cast<uint64_t>(date), 1});
    // Only on Saturdays, and then on half of them, is one midday trip run twice.
    if (type != DayType::SATURDAY || !incidents.Chance(0.5))
        return trips;
    std::vector<size_t> midday;
    int blocks = 0;
    for (size_t k = 0; k < trips.size(); ++k) {
        blocks = std::max(blocks, trips[k].block + 1);
        if (trips[k].departure >= 10 * HOUR && trips[k].departure < 17 * HOUR)
            midday.push_back(k);
    }
    if (midday.empty())
        return trips;
    const size_t k = midday[static_cast<size_t>(incidents.Between(0, static_cast<int>(midday.size()) - 1))];
    ScheduledTrip twin = trips[k];
    twin.trip_id += 500; // above every trip of the day type's timetable
    // The twin moves to a new block numbered blocks. Adding 2 × (blocks - block) gives the shift
    // the timetable's formula would give that block, keeping the first or second half: block 2
    // with 7 blocks moves from shift ...05 to ...15.
    twin.shift += 2 * (blocks - twin.block);
    twin.block = blocks;
    // The twin directly follows its original and has the same times, so departure order holds.
    trips.insert(trips.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(twin));
    return trips;
}

bool DayIsRecorded(const LineRoute &route, int32_t date, uint64_t seed)
{
    Random random =
        Random::For(seed, {STREAM_MISSING, static_cast<uint64_t>(route.index), static_cast<uint64_t>(date)});
    // About one route-day in 25 has no recording; the draw depends only on seed, route and date.
    return !random.Chance(0.04);
}

namespace {

// ---- One recorded day ------------------------------------------------------

// How busy the roads are, 0 .. about 1.4: the congestion behind TDMA.
double Traffic(double t, DayType type)
{
    // Weekday peaks fall at 8:00 and 16:45. At 16:45 the value is 0.1 + 1.3 = 1.4, because the
    // midday bump is zero that far out.
    switch (type) {
    case DayType::WEEKDAY:
        return 0.1 + 1.0 * Bump(t, Hours(8), Hours(1.25)) + 1.3 * Bump(t, Hours(16.75), Hours(1.75)) +
               0.25 * Bump(t, Hours(12.5), Hours(3));
    case DayType::SATURDAY:
        return 0.1 + 0.5 * Bump(t, Hours(14), Hours(4));
    default:
        return 0.05 + 0.2 * Bump(t, Hours(15), Hours(4));
    }
}

// How many people travel, relative to a busy peak trip.
double Demand(double t, DayType type)
{
    // Weekday demand at 7:45 is 0.15 + 1.0 = 1.15; the other bumps are zero there.
    switch (type) {
    case DayType::WEEKDAY:
        return 0.15 + 1.0 * Bump(t, Hours(7.75), Hours(1.5)) + 0.8 * Bump(t, Hours(16.75), Hours(2)) +
               0.45 * Bump(t, Hours(12.5), Hours(4.5)) + 0.2 * Bump(t, Hours(21), Hours(3));
    case DayType::SATURDAY:
        return 0.15 + 0.7 * Bump(t, Hours(14), Hours(6));
    default:
        return 0.1 + 0.45 * Bump(t, Hours(14.5), Hours(6));
    }
}

bool SchoolHoliday(int32_t date)
{
    int month = date / 100 % 100;
    int month_day = date % 10000;
    // 21 December to 3 January, and July and August.
    return month_day >= 1221 || month_day <= 103 || month == 7 || month == 8;
}

// Vehicles with passenger counters.
bool CountsPassengers(int32_t vehicle)
{
    return vehicle % 3 == 0;
}

// The day's conditions and the state of its vehicle workings.
struct DayState {
    // route and random are references, so a DayState lives no longer than MakeDay's locals.
    // SimulateTrip reads and writes vehicle, odometer and lateness per block, so each trip of a
    // block affects its later trips.
    const LineRoute &route;
    int32_t date;
    DayType type;
    Random &random;
    double traffic = 1;                 // roads busier or quieter than usual
    double demand = 1;                  // more or fewer passengers than usual
    double boardings_per_trip = 0;      // a busy trip's boardings, over all stops
    double boarding_sum = 0;            // of the route's boarding weights
    std::vector<int32_t> vehicle = {};  // by block
    std::vector<int32_t> driver = {};   // by shift index within the route
    std::vector<int32_t> odometer = {}; // by block, metres
    std::vector<int32_t> lateness = {}; // by block: seconds late at the end of its last trip
    int32_t held_trip = -1;             // trip_id of the trip held up on its way, -1 none
    int held_at = -1;                   // the module it reaches late
    int32_t hold = 0;                   // seconds
};

// Indexed by a reason drawn from 0 to 2; the third entry is empty, so a trip can be flagged
// without a comment.
const char *const TIMES_COMMENTS[] = {"Diversion: roadworks", "Clock of board unit wrong", ""};
const char *const PASSENGERS_COMMENTS[] = {"Door counter blocked", "Counts implausible", ""};
enum { DIVERSION, CLOCK_WRONG };
enum { COUNTER_BLOCKED, IMPLAUSIBLE };

// Every step draws from day.random in a fixed order, and all trips of a day share that stream, so
// adding, removing or moving a draw changes the values of every later trip.
builder::TripDescription SimulateTrip(DayState &day, const ScheduledTrip &plan)
{
    const LineRoute &route = day.route;
    Random &random = day.random;
    const int n = static_cast<int>(route.modules.size());
    const int f = plan.first_stop;
    const int l = plan.last_stop;
    auto at = [](int s) { return static_cast<size_t>(s); };

    builder::TripDescription trip;
    trip.trip_id = plan.trip_id;
    trip.shift = plan.shift;
    trip.first_stop = f;
    trip.last_stop = l;
    // stops covers every module; those outside first..last keep the default, missing, values.
    trip.stops.assign(at(n), builder::StopEventDescription{});
    for (int s = f; s <= l; ++s) {
        builder::StopEventDescription &stop = trip.stops[at(s)];
        stop.mat = plan.mat[at(s)];
        stop.mlt = plan.mlt[at(s)];
        // Holding is allowed where the trip starts and at timing points, never at the end.
        stop.no_control_time_allowed = s != f && (!route.timing_points[at(s)] || s == l);
    }

    const bool recognized = !random.Chance(0.025);
    trip.flags[QDB_TRIP_IS_RECOGNIZED] = recognized;
    const int32_t vehicle = day.vehicle[at(plan.block)];
    // The shift's last two digits less one: shift 12108 gives 7, the index into the day's drivers.
    const int shift_index = (plan.shift % 100) - 1;

    // Passengers, whether counted or not: they set the stop times.
    std::vector<int> board(at(n), 0), alight(at(n), 0);
    int inherited = random.Chance(0.1) ? random.Between(1, 8) : 0;
    int bequeathed = random.Chance(0.1) ? random.Between(1, 6) : 0;
    {
        // pull_after[s] sums the alighting weights from s to l, so each stop takes its weight's
        // share of those still to come. With remaining weights 1, 1 and 2, a quarter alight at the
        // first stop and a third of the rest at the second.
        std::vector<double> pull_after(at(n) + 1, 0); // alighting weights from s to l
        for (int s = l; s >= f; --s)
            pull_after[at(s)] = pull_after[at(s) + 1] + route.alighting_weight[at(s)];
        int load = inherited;
        for (int s = f; s <= l; ++s) {
            // At the last stop everyone alights except the bequeathed, who cannot exceed the load.
            if (s == l) {
                bequeathed = std::min(bequeathed, load);
                alight[at(s)] = load - bequeathed;
            } else if (s > f && pull_after[at(s)] > 0) {
                alight[at(s)] = random.Binomial(load, route.alighting_weight[at(s)] / pull_after[at(s)]);
            }
            if (s < l) {
                // A max load of 90 makes 99 boardings per busy trip; with demand 1, Demand 1.15,
                // weight 1 and a weight sum of 25, the mean is about 4.55.
                double mean = day.boardings_per_trip * day.demand * Demand(plan.mat[at(s)], day.type) *
                              route.boarding_weight[at(s)] / day.boarding_sum;
                board[at(s)] = random.Count(mean);
            }
            load += board[at(s)] - alight[at(s)];
        }
    }

    // Times. The vehicle comes in late when its previous trip ended late.
    const int reason_times = random.Chance(0.012) ? random.Between(0, 2) : -1;
    const bool slow_driver = random.Chance(0.5);
    std::vector<int32_t> maa(at(n), MISSING), mla(at(n), MISSING);
    {
        builder::StopEventDescription &first = trip.stops[at(f)];
        // Lateness beyond five minutes at the end of the block's previous trip carries over: eight
        // minutes late brings this trip in three minutes later.
        int32_t carried = std::max(0, day.lateness[at(plan.block)] - 5 * MINUTE);
        int32_t arrival = plan.mlt[at(f)] - random.Between(20, 300) + carried;
        first.tsa = Round(4 + 2.2 * board[at(f)] + random.Uniform(0, 3));
        first.tdsa = random.Chance(0.1) ? random.Between(2, 20) : 0;
        int32_t ready = arrival + first.tsa + first.tdsa;
        // Most trips leave 0 to 20 s after the scheduled departure, and 3 per cent leave 10 to 60
        // s before it. TCSA is the holding needed to reach that target, and none when already
        // late.
        int32_t target =
            random.Chance(0.03) ? plan.mlt[at(f)] - random.Between(10, 60) : plan.mlt[at(f)] + random.Between(0, 20);
        first.tcsa = std::max(0, target - ready);
        first.tdma = 0;
        first.tcma = 0;
        maa[at(f)] = arrival;
        mla[at(f)] = ready + first.tcsa;
    }
    // A diversion adds 3 to 8 minutes to the run into diverted_at and to the run after it.
    const int diverted_at = reason_times == DIVERSION ? random.Between(f + 1, l) : -1;
    for (int s = f + 1; s <= l; ++s) {
        builder::StopEventDescription &stop = trip.stops[at(s)];
        // free is the run at the line's speed with the centre slowdown, and congestion scales it
        // by the day's and the hour's traffic. A 450 m gap at 6 m/s with traffic 1.4 gives about
        // 75 s × 0.35, times 0.4 to 1.6, of delay.
        const double free = Gap(route, s) / (route.speed * CentreFactor(route, s)) * random.Uniform(0.9, 1.05);
        const double congestion = day.traffic * Traffic(mla[at(s) - 1], day.type) * 0.25;
        int32_t tdma = Round(free * congestion * random.Uniform(0.4, 1.6));
        if (random.Chance(0.35))
            tdma += random.Between(5, 35); // traffic lights
        if (s == diverted_at || s == diverted_at + 1)
            tdma += random.Between(180, 480);
        if (plan.trip_id == day.held_trip && s == day.held_at)
            tdma += day.hold;
        int32_t arrival = mla[at(s) - 1] + Round(free) + tdma;
        int32_t tcma = 0;
        // A slow driver arriving more than 45 s early at a timing point gives up 20 to 70 per cent
        // of that margin: 120 s early gives 15 to 52 s of TCMA.
        if (slow_driver && route.timing_points[at(s)] && s != l && arrival < plan.mat[at(s)] - 45)
            tcma = Round((plan.mat[at(s)] - 45 - arrival) * random.Uniform(0.2, 0.7));
        stop.tdma = tdma;
        stop.tcma = tcma;
        maa[at(s)] = arrival + tcma;
        // The last stop has only the alighting time and no holding.
        if (s == l) {
            stop.tsa = Round(3 + 1.0 * alight[at(s)] + random.Uniform(0, 3));
            stop.tdsa = 0;
            stop.tcsa = 0;
        } else {
            int people = board[at(s)] + alight[at(s)];
            // A stop where nobody boards or alights takes no time.
            stop.tsa = people > 0 ? Round(5 + 2.2 * board[at(s)] + 1.1 * alight[at(s)] + random.Uniform(0, 4)) : 0;
            stop.tdsa = random.Chance(0.06)    ? random.Between(3, 40)
                        : random.Chance(0.005) ? random.Between(60, 200)
                                               : 0;
            int32_t ready = maa[at(s)] + stop.tsa + stop.tdsa;
            // Holding happens only at timing points, up to the scheduled departure.
            stop.tcsa = route.timing_points[at(s)] && ready < plan.mlt[at(s)] ? plan.mlt[at(s)] - ready : 0;
        }
        mla[at(s)] = maa[at(s)] + stop.tsa + stop.tdsa + stop.tcsa;
    }
    // Lateness is taken from the true arrival, before any clock error is applied.
    day.lateness[at(plan.block)] = maa[at(l)] - plan.mat[at(l)];
    // A wrong clock shifts every recorded time by the same 90 to 400 s, leaving TSA and the other
    // durations as they were.
    if (reason_times == CLOCK_WRONG) {
        int32_t off = random.Between(90, 400);
        for (int s = f; s <= l; ++s)
            maa[at(s)] += off, mla[at(s)] += off;
    }

    // Beacons are passed between the stops around them.
    trip.mpma.assign(route.beacons.size(), MISSING);
    // s becomes the first module at or beyond the beacon; a beacon outside the trip's runs stays
    // missing.
    for (size_t b = 0; b < route.beacons.size(); ++b) {
        int32_t x = route.beacons[b].distance;
        int s = 1;
        while (s < n && route.modules[at(s)].distance < x)
            ++s;
        if (s - 1 < f || s > l)
            continue;
        int32_t d0 = route.modules[at(s) - 1].distance;
        int32_t run = maa[at(s)] - mla[at(s) - 1];
        // The passing time is interpolated by distance between leaving s - 1 and reaching s, then
        // kept strictly inside that interval: on a 100 s run with the beacon halfway, it falls 50
        // s after leaving.
        int32_t passing = mla[at(s) - 1] + Round(run * static_cast<double>(x - d0) / Gap(route, s));
        trip.mpma[b] = std::clamp(passing, mla[at(s) - 1] + 1, maa[at(s)] - 1);
    }

    for (int s = f; s <= l; ++s) {
        trip.stops[at(s)].maa = maa[at(s)];
        trip.stops[at(s)].mla = mla[at(s)];
    }

    const int32_t distance = route.modules[at(l)].distance - route.modules[at(f)].distance;
    // An unrecognised trip still moves its vehicle: the odometer advances by the trip and its
    // return.
    if (!recognized) {
        // Nothing was recorded: only the timetable remains.
        for (int s = f; s <= l; ++s) {
            builder::StopEventDescription &stop = trip.stops[at(s)];
            stop.maa = stop.mla = MISSING;
            stop.tsa = stop.tdsa = stop.tcsa = stop.tdma = stop.tcma = MISSING16;
        }
        std::fill(trip.mpma.begin(), trip.mpma.end(), MISSING);
        if (random.Chance(0.5))
            trip.flag_comments[QDB_TRIP_IS_RECOGNIZED] = "No data from vehicle";
        day.odometer[at(plan.block)] += 2 * distance + random.Between(0, 500);
        return trip;
    }

    trip.vehicle_id = random.Chance(0.01) ? MISSING : vehicle;
    // The driver is picked by shift index from the day's shuffled list.
    trip.driver_id = random.Chance(0.03) ? MISSING : day.driver[at(shift_index) % day.driver.size()];
    // 6 per cent lack the observed shift, and 3 per cent of the rest record the next shift.
    trip.observed_shift = random.Chance(0.06) ? MISSING : random.Chance(0.03) ? plan.shift + 1 : plan.shift;
    if (random.Chance(0.005))
        trip.shift = MISSING;
    if (!random.Chance(0.04)) {
        trip.vehicle_seats = route.vehicle_seats;
        trip.vehicle_stands = route.vehicle_stands;
        trip.vehicle_max_load = route.vehicle_max_load;
    }
    if (!random.Chance(0.02)) {
        char name[32];
        // e.g. vehicle 2103 on 20080617 gives "V2103_080617.trp".
        std::snprintf(name, sizeof name, "V%d_%06d.trp", vehicle, day.date % 1000000);
        trip.trip_source_filename = name;
        trip.begin_time = maa[at(f)] - random.Between(10, 60);
        trip.end_time = mla[at(l)] + random.Between(5, 60);
        trip.begin_odometer_value = day.odometer[at(plan.block)];
        trip.end_odometer_value = trip.begin_odometer_value + distance + random.Between(-20, 40);
    }
    // Twice the trip's distance plus up to 500 m: this trip and the return run before the block's
    // next trip.
    day.odometer[at(plan.block)] += 2 * distance + random.Between(0, 500);

    if (reason_times >= 0) {
        trip.flags[QDB_DONT_USE_TIMES] = true;
        trip.flag_comments[QDB_DONT_USE_TIMES] = TIMES_COMMENTS[reason_times];
    }

    // Counts, with the counters' small errors.
    const bool counted = trip.vehicle_id != MISSING && CountsPassengers(vehicle) && !random.Chance(0.04);
    if (counted) {
        trip.flags[QDB_VEHICLE_COUNTED_PASSENGERS] = true;
        const int reason = random.Chance(0.04) ? random.Between(0, 2) : -1;
        if (reason >= 0) {
            trip.flags[QDB_DONT_USE_PASSENGERS] = true;
            trip.flag_comments[QDB_DONT_USE_PASSENGERS] = PASSENGERS_COMMENTS[reason];
        }
        // An implausible count adds 20 to 40 boarders at one stop before the last.
        const int wrong_stop = reason == IMPLAUSIBLE ? random.Between(f, l - 1) : -1;
        // 6 per cent of counts are off by one and 1 per cent by two or three, never below zero.
        auto counted_as = [&random](int people) {
            if (random.Chance(0.06))
                people += random.Chance(0.5) ? 1 : -1;
            else if (random.Chance(0.01))
                people += random.Chance(0.5) ? random.Between(2, 3) : -random.Between(2, 3);
            return std::max(0, people);
        };
        for (int s = f; s <= l; ++s) {
            builder::StopEventDescription &stop = trip.stops[at(s)];
            int boarded = board[at(s)];
            if (reason == COUNTER_BLOCKED)
                boarded /= 2;
            if (s == wrong_stop)
                boarded += random.Between(20, 40);
            // Nobody is counted boarding at the last stop or alighting at the first.
            stop.npba = s == l ? 0 : counted_as(boarded);
            stop.npaa = s == f ? 0 : counted_as(alight[at(s)]);
        }
        trip.inherited = random.Chance(0.1) ? MISSING16 : inherited;
        trip.bequeathed = random.Chance(0.1) ? MISSING16 : bequeathed;
    }

    // What the recorder missed.
    for (int s = f; s <= l; ++s) {
        builder::StopEventDescription &stop = trip.stops[at(s)];
        // One draw per stop chooses the gap. 0.8 per cent of stops lose everything; 0.4 per cent
        // each lose only MAA, only MLA or only TDMA; 0.2 per cent lose only the boarding count
        // when counted. These gaps break the identities that hold by construction.
        double u = random.Uniform();
        if (u < 0.008) {
            stop.maa = stop.mla = MISSING;
            stop.tsa = stop.tdsa = stop.tcsa = stop.tdma = stop.tcma = MISSING16;
            if (counted)
                stop.npaa = stop.npba = MISSING16;
        } else if (u < 0.012) {
            stop.maa = MISSING;
        } else if (u < 0.016) {
            stop.mla = MISSING;
        } else if (u < 0.020) {
            stop.tdma = MISSING16;
        } else if (u < 0.022 && counted) {
            stop.npba = MISSING16;
        }
    }
    for (int32_t &passing : trip.mpma)
        if (passing != MISSING && random.Chance(0.03))
            passing = MISSING;
    return trip;
}

} // namespace

// Only TDMA, TCSA and TCMA are cleared, for every module of every trip; times, TSA and TDSA stay.
void ClearDelaysAndControlTimes(builder::BaseFileDescription &day)
{
    for (builder::TripDescription &trip : day.trips)
        for (builder::StopEventDescription &stop : trip.stops)
            stop.tdma = stop.tcsa = stop.tcma = MISSING16;
}

bool MakeVirtualRoute(const std::vector<LineRoute> &routes, int32_t from, int32_t to,
                      builder::BaseFileDescription *route)
{
    // A second line is needed; without one, nothing is written to route and false is returned.
    auto other_line = std::find_if(routes.begin(), routes.end(),
                                   [&](const LineRoute &r) { return r.line_number != routes.front().line_number; });
    if (other_line == routes.end())
        return false;
    const LineRoute &in = routes.front();
    const LineRoute &out = *other_line;
    const int out_last = static_cast<int>(out.modules.size()) - 1;

    builder::BaseFileDescription d;
    d.company = COMPANY_NAME;
    d.line = VIRTUAL_LINE;
    d.route = VIRTUAL_ROUTE;
    d.timetable_name = "Transfer " + in.line + " to " + out.line;
    d.valid_from = from;
    d.valid_until = to;
    // The virtual route takes the first route's modules up to its hub, then the other route's
    // modules after its hub.
    d.modules.assign(in.modules.begin(), in.modules.begin() + in.hub + 1);
    // On from the central stop at the second line's spacing.
    const int32_t shift = in.modules[static_cast<size_t>(in.hub)].distance -
                          out.modules[static_cast<size_t>(out.hub)].distance;
    for (int m = out.hub + 1; m <= out_last; ++m) {
        builder::ModuleDescription module = out.modules[static_cast<size_t>(m)];
        module.distance += shift;
        d.modules.push_back(module);
    }
    auto member = [&](const LineRoute &r, int nml, int nmh, int offset) {
        builder::MemberDescription m;
        m.basedir = r.directory; // beside the virtual route's file
        m.line = r.line;
        m.route = r.route;
        m.nml = nml;
        m.nmh = nmh;
        m.offset = offset;
        m.from_date = from;
        m.until_date = to;
        return m;
    };
    // The members meet at the hub: the first covers 0..hub at offset 0, the second hub..last from
    // virtual module in.hub on. Without trips, the builder writes these as virtual_routes.
    d.members = {member(in, 0, in.hub, 0), member(out, out.hub, out_last, in.hub)};
    *route = std::move(d);
    return true;
}

builder::BaseFileDescription MakeDay(const LineRoute &route, int32_t date, uint64_t seed)
{
    Random random = Random::For(seed, {STREAM_DAY, static_cast<uint64_t>(route.index), static_cast<uint64_t>(date)});
    const DayType type = DayTypeOf(date);
    const std::vector<ScheduledTrip> timetable = DayTimetable(route, date, seed);

    builder::BaseFileDescription d;
    d.company = COMPANY_NAME;
    d.line = route.line;
    d.route = route.route;
    d.date = date;
    // Timetables change on the first of August.
    const int year = date / 10000;
    // Seasons start on 1 August: 20080617 falls in the 2007 season, "Timetable 2007/08 Mon-Fri",
    // valid 20070801 to 20080731.
    const int season = date / 100 % 100 >= 8 ? year : year - 1;
    char name[40];
    std::snprintf(name, sizeof name, "Timetable %d/%02d %s", season, (season + 1) % 100,
                  type == DayType::WEEKDAY    ? "Mon-Fri"
                  : type == DayType::SATURDAY ? "Saturday"
                                              : "Sunday");
    d.timetable_name = name;
    d.valid_from = season * 10000 + 801;
    d.valid_until = (season + 1) * 10000 + 731;
    // Monday first: weekdays set 0 to 4, Saturday 5 and Sunday 6.
    for (int w = 0; w < 7; ++w)
        d.default_days[static_cast<size_t>(w)] = type == DayType::WEEKDAY    ? w < 5
                                                 : type == DayType::SATURDAY ? w == 5
                                                                             : w == 6;
    d.modules = route.modules;
    d.beacons = route.beacons;

    DayState day{route, date, type, random};
    // Traffic varies from 0.8 to 1.2, falls by a quarter in school holidays, and rises 35 per cent
    // on 15 per cent of days.
    day.traffic = random.Uniform(0.8, 1.2) * (SchoolHoliday(date) ? 0.75 : 1.0) * (random.Chance(0.15) ? 1.35 : 1.0);
    day.demand = random.Uniform(0.85, 1.15) * (SchoolHoliday(date) ? 0.8 : 1.0);
    day.boardings_per_trip = 1.1 * route.vehicle_max_load;
    day.boarding_sum = std::accumulate(route.boarding_weight.begin(), route.boarding_weight.end(), 0.0);

    int blocks = 0;
    for (const ScheduledTrip &trip : timetable)
        blocks = std::max(blocks, trip.block + 1);
    // There are at least as many vehicles as blocks, so each block gets its own vehicle from the
    // route's shuffled range.
    std::vector<int32_t> fleet(static_cast<size_t>(std::max(route.fleet_size, blocks)));
    std::iota(fleet.begin(), fleet.end(), route.fleet_first);
    random.Shuffle(fleet);
    day.vehicle.assign(fleet.begin(), fleet.begin() + blocks);
    // Two duties per working, each with its own driver from the line's depot.
    day.driver.resize(static_cast<size_t>(std::max(200, 2 * blocks)));
    std::iota(day.driver.begin(), day.driver.end(), 40000 + 200 * route.line_number);
    random.Shuffle(day.driver);
    day.odometer.resize(static_cast<size_t>(blocks));
    for (int32_t &odometer : day.odometer)
        odometer = random.Between(1000, 9000);
    day.lateness.assign(static_cast<size_t>(blocks), 0);
    // Now and then a trip is stuck behind an accident long enough for the
    // next ones to overtake it.
    Random incidents =
        Random::For(seed, {STREAM_INCIDENTS, static_cast<uint64_t>(route.index), static_cast<uint64_t>(date)});
    // On 35 per cent of days, one daytime trip with at least one module strictly between its ends
    // is held 15 to 25 minutes on its way into such a module.
    if (incidents.Chance(0.35)) {
        std::vector<const ScheduledTrip *> daytime;
        for (const ScheduledTrip &trip : timetable)
            if (trip.departure >= 8 * HOUR && trip.departure < 19 * HOUR && trip.last_stop - trip.first_stop >= 2)
                daytime.push_back(&trip);
        if (!daytime.empty()) {
            const ScheduledTrip &held = *daytime[static_cast<size_t>(incidents.Between(0, static_cast<int>(daytime.size()) - 1))];
            day.held_trip = held.trip_id;
            day.held_at = incidents.Between(held.first_stop + 1, held.last_stop - 1);
            day.hold = incidents.Between(900, 1500);
        }
    }

    // Recorders deliver the trips vehicle by vehicle.
    std::vector<size_t> order(timetable.size());
    std::iota(order.begin(), order.end(), 0);
    // Trips are simulated block by block, in departure order within a block, because lateness and
    // odometer carry from one trip of a block to its next; d.trips ends up in this order too.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return timetable[a].block < timetable[b].block; });
    for (size_t k : order)
        d.trips.push_back(SimulateTrip(day, timetable[k]));
    return d;
}

} // namespace sample
