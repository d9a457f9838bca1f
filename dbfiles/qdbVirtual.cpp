// Virtual routes: routes of their own modules whose trips come from sections
// of other line routes (the member routes). A virtual route keeps its member
// table; set to a date it loads the base file of every member that applies on
// that date and gathers the trips that run the member's section within its
// departure window as (member, trip) pairs. The trip lookup of every accessor
// follows a pair into the member's day (qdb_get_trip), so that a virtual
// route reads like a normal day.
#include "dbfiles/qdbInt.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// True for a live virtual route; else the message under qdb_verify_virtual.
bool is_virtual(Qdb_handle handle)
{
    const char *name = "qdb_verify_virtual";
    if (!qdb_verify_handle(name, handle))
        return false;
    if (handle->dy_kind == DY_VIRTUAL)
        return true;
    qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: is a non-virtual Qdb_handle: %p", name, static_cast<const void *>(handle));
    return false;
}

// Member rank of a live day, or null with "<caller>: bad Rank ...".
const qdb_member *member_at(const char *caller, Qdb_handle handle, int rank)
{
    if (!qdb_verify_handle(caller, handle))
        return nullptr;
    int count = handle->dy_nmembers;
    if (rank < 0 || rank >= count || static_cast<size_t>(rank) >= handle->dy_mdays.size()) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Rank (%d) (valid range is 0..%d)", caller, rank, count - 1);
        return nullptr;
    }
    return &handle->dy_mdays[static_cast<size_t>(rank)];
}

template <typename Field>
int member_int(const char *caller, Qdb_handle handle, int rank, Field qdb_member::*field)
{
    const qdb_member *m = member_at(caller, handle, rank);
    return m ? static_cast<int>(m->*field) : -qdb_error_number;
}


// The directory of a member's base files: as given when absolute, else taken
// from the virtual route's own directory (also for an empty one). Files of
// the original Windows system separate with "\".
std::string member_directory(const day *d, const qdb_member &member)
{
    std::string given = member.basedir;
#ifndef _WIN32
    std::replace(given.begin(), given.end(), '\\', '/');
#endif
    if (given.empty())
        return d->dy_basedir;
    fs::path dir(given);
    if (dir.is_absolute())
        return given;
    return (fs::path(d->dy_basedir) / dir).string();
}

bool applies_on(const qdb_member &member, int32_t date, int weekday)
{
    return member.from_date <= date && (member.until_date == QDB_NO_VALUE || member.until_date >= date) &&
           member.day_flags[weekday] == 1;
}

// A trip gathered for the route, with what orders it.
struct gathered_trip {
    qdb_member_trip pair;
    int32_t departure = QDB_NO_VALUE; // MLT at the member's first module
};

// Adds the trips of member rank's day that run its section and leave its first
// module within its departure window. False as soon as the route holds more
// trips than a trip number can count.
bool gather_member_trips(const qdb_member &member, int rank, std::vector<gathered_trip> *trips)
{
    day *md = member.md_day;
    for (int tt = 0; tt < md->dy_nth; ++tt) {
        qdb_trip_ref ref;
        if (!qdb_get_trip(md, tt, &ref))
            continue;
        int first = qdb_ref_first_module(ref);
        int last = qdb_ref_last_module(ref);
        // The section must be entered at its first module: a trip that starts
        // after it has no departure there.
        if (first >= member.nmh || last <= member.nml || first > member.nml)
            continue;
        if (static_cast<size_t>(member.nml) >= ref.trip->stops.size())
            continue;
        int32_t departure = ref.trip->stops[static_cast<size_t>(member.nml)].MLT;
        if (departure == QDB_NO_VALUE || departure < member.from_time || departure > member.until_time)
            continue;
        if (trips->size() == static_cast<size_t>(QDB_MAX_COUNT))
            return false;
        trips->push_back({{rank, static_cast<int16_t>(tt)}, departure});
    }
    return true;
}

// The day of a member's base file for the date: loaded the first time a
// member names the file, shared by every later member that names it (members
// of one line route with different sections or windows). Null when the file
// does not load as a day; its message stays.
Qdb_handle member_day(day *d, const std::string &file, std::unordered_map<std::string, Qdb_handle> *loaded)
{
    if (auto known = loaded->find(file); known != loaded->end())
        return known->second;
    ++qdb_member_day_loads;
    Qdb_handle md = qdb_load(file.c_str());
    if (md && md->dy_kind != DY_NORMAL) {
        qdb_close(md);
        md = nullptr;
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: \"%s\" holds no trips of a day", "qdb_reload_virtual", file.c_str());
    }
    if (md) {
        try {
            d->dy_member_days.push_back(md);
        } catch (const std::bad_alloc &) {
            qdb_close(md);
            throw;
        }
    }
    loaded->emplace(file, md); // on failure the route's list still owns md
    return md;
}

// Loads member days and gathers the trips of the route's date; see
// qdb_reload_virtual. A member whose file does not load gives no trips; its
// load's message stays. Loading stops as soon as the trips are more than a
// trip number counts: the route then has no trips and no member days.
int reload(day *d)
{
    const char *name = "qdb_reload_virtual";
    d->dy_mtrips.clear();
    d->dy_nmtrips = 0;
    d->dy_trip_sort.clear();
    qdb_drop_trip_caches(d);
    qdb_close_member_days(d);
    if (d->dy_date < 0) {
        d->dy_nth = -1;
        return 0;
    }
    d->dy_nth = 0;
    int weekday = 0;
    qdb_date_to_week(d->dy_date, nullptr, nullptr, &weekday);

    std::vector<gathered_trip> trips;
    bool counted = true;
    try {
        std::unordered_map<std::string, Qdb_handle> loaded;
        for (int rank = d->dy_nmembers - 1; rank >= 0 && counted; --rank) {
            qdb_member &member = d->dy_mdays[static_cast<size_t>(rank)];
            if (!applies_on(member, d->dy_date, weekday))
                continue;
            std::string dir = member_directory(d, member);
            const char *built = qdb_filename(dir.c_str(), member.line, member.route, d->dy_date);
            if (!built)
                continue;
            std::string file = built; // qdb_filename's buffer is shared
            member.md_day = member_day(d, file, &loaded);
            if (member.md_day)
                counted = gather_member_trips(member, rank, &trips);
        }
    } catch (const std::bad_alloc &) {
        qdb_close_member_days(d);
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (5)", name);
    }
    if (!counted) {
        qdb_close_member_days(d);
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: more than %d trips on %08d", name, QDB_MAX_COUNT, d->dy_date);
    }

    // By departure at the section's start, then member line and route, then
    // the trip's number in its day, then the later member first.
    std::sort(trips.begin(), trips.end(), [d](const gathered_trip &a, const gathered_trip &b) {
        if (a.departure != b.departure)
            return a.departure < b.departure;
        const qdb_member &ma = d->dy_mdays[static_cast<size_t>(a.pair.member)];
        const qdb_member &mb = d->dy_mdays[static_cast<size_t>(b.pair.member)];
        if (int c = std::strcmp(ma.line, mb.line); c != 0)
            return c < 0;
        if (int c = std::strcmp(ma.route, mb.route); c != 0)
            return c < 0;
        if (a.pair.trip != b.pair.trip)
            return a.pair.trip < b.pair.trip;
        return a.pair.member > b.pair.member;
    });
    try {
        d->dy_mtrips.reserve(trips.size());
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (5)", name);
    }
    for (const gathered_trip &trip : trips)
        d->dy_mtrips.push_back(trip.pair);
    d->dy_nmtrips = static_cast<int>(d->dy_mtrips.size());
    d->dy_nth = d->dy_nmtrips;
    int error = qdb_sort_trips(d, d->dy_sort_module, d->dy_default_speed);
    if (error != 0) {
        d->dy_mtrips.clear();
        d->dy_nmtrips = 0;
        d->dy_nth = 0;
        d->dy_trip_sort.clear();
    }
    return error;
}

} // namespace

// ---- Creating and checking -----------------------------------------------------

Qdb_handle qdb_new_virtual(const char *basedir, const char *company_name, const char *line_id, const char *route_id,
                           int nmh)
{
    const char *name = "qdb_new_virtual";
    // A route of one module could not be loaded again.
    if (!qdb_company_is_valid(company_name) || !qdb_id_is_valid(line_id) || !qdb_id_is_valid(route_id) || nmh < 2 ||
        nmh > QDB_MAX_COUNT) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                 "%s: bad arguments (Company_name=\"%s\", Line_ID=\"%s\", Route_ID=\"%s\", Nmh=%d)", name,
                 qdb_printable(company_name).c_str(), qdb_printable(line_id).c_str(), qdb_printable(route_id).c_str(),
                 nmh);
        return nullptr;
    }
    day *d = qdb_new(basedir, company_name, line_id, route_id, -1, -1, nmh, 0);
    if (!d) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate modules", name);
        return nullptr;
    }
    // Kept as passed, leading "_" included.
    qdb_copy_text(d->dy_line, sizeof d->dy_line, line_id);
    qdb_copy_text(d->dy_route, sizeof d->dy_route, route_id);
    return d;
}

int qdb_verify_virtual(Qdb_handle handle)
{
    return is_virtual(handle) ? 0 : qdb_error_number;
}

// ---- Members ---------------------------------------------------------------------

int qdb_update_virtual_member(Qdb_handle handle, int rank, const char *basedir, const char *line_id,
                              const char *route_id, int nml, int nmh, int offset, int from_date, int until_date,
                              int from_time, int until_time, const int day_flags[7])
{
    const char *name = "qdb_update_virtual_member";
    if (!is_virtual(handle))
        return -qdb_error_number;
    day *d = handle;
    int count = d->dy_nmembers;
    // In 64 bits: offset + nmh - nml must not overflow on its way to the check.
    int64_t section_end = static_cast<int64_t>(offset) + nmh - nml;
    bool ok = rank >= 0 && rank <= count && qdb_id_is_valid(line_id) && qdb_id_is_valid(route_id) && nml >= 0 &&
              nml < nmh && nmh <= QDB_MAX_COUNT && offset >= 0 && section_end < d->dy_nmh && from_date >= 0 &&
              (until_date >= 0 || until_date == QDB_NO_VALUE) && from_time >= 0 && from_time <= 108000 &&
              until_time >= 0 && until_time <= 108000;
    if (!ok)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                         "%s: bad argument(s): Rank=%d(allowed range is 0..%d), Line_ID=\"%s\", Route_ID=\"%s\", "
                         "Nml=%d, Nmh=%d, Offset=%d (allowed range is 0..%d + Nmh - Nml), From_date=%d, "
                         "Until_date=%d, From_time=% d, Until_time=%d",
                         name, rank, count, qdb_printable(line_id).c_str(), qdb_printable(route_id).c_str(), nml, nmh,
                         offset,
                         d->dy_nmh, from_date, until_date, from_time, until_time);
    if (!day_flags)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Day_flags is NULL", name);
    for (int i = 0; i < 7; ++i)
        if (day_flags[i] != 0 && day_flags[i] != 1)
            return -qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                             "%s: Day_flags[%d] has illegal value (%d) (allowed values are 0 and 1)", name, i,
                             day_flags[i]);
    const char *dir = qdb_text_or_empty(basedir);
    size_t dir_length = std::strlen(dir);
    if (dir_length > static_cast<size_t>(QDB_MAX_MEMBER_BASEDIR_LENGTH))
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Basedir too long (%zu characters, at most %d)", name, dir_length,
                         QDB_MAX_MEMBER_BASEDIR_LENGTH);

    std::string dir_copy;
    try {
        dir_copy = dir;
    } catch (const std::bad_alloc &) {
        return -qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (strdup)", name);
    }
    if (rank == count) {
        try {
            d->dy_mdays.emplace_back();
        } catch (const std::bad_alloc &) {
            return -qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (6)", name);
        }
        d->dy_nmembers = static_cast<int>(d->dy_mdays.size());
    }
    // Its old day, if any, stays with the route's member days until the
    // reload below (a route without a date has none).
    qdb_member &member = d->dy_mdays[static_cast<size_t>(rank)];
    member = qdb_member{};
    member.basedir = std::move(dir_copy);
    qdb_copy_text(member.line, sizeof member.line, line_id);
    qdb_copy_text(member.route, sizeof member.route, route_id);
    member.nml = static_cast<int16_t>(nml);
    member.nmh = static_cast<int16_t>(nmh);
    member.offset = static_cast<int16_t>(offset);
    member.from_date = from_date;
    member.until_date = until_date;
    member.from_time = from_time;
    member.until_time = until_time;
    for (int i = 0; i < 7; ++i)
        member.day_flags[i] = static_cast<uint8_t>(day_flags[i]);
    if (d->dy_date >= 0)
        return -reload(d);
    return 0;
}

int qdb_delete_virtual_member(Qdb_handle handle, int rank)
{
    const char *name = "qdb_delete_virtual_member";
    if (!is_virtual(handle))
        return qdb_error_number;
    day *d = handle;
    if (rank < 0 || rank >= d->dy_nmembers)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Rank (%d) (valid range is 0..%d)", name, rank,
                        d->dy_nmembers - 1);
    d->dy_mdays.erase(d->dy_mdays.begin() + rank);
    d->dy_nmembers = static_cast<int>(d->dy_mdays.size());
    // The trip pairs name members by rank: a dated route gathers them anew
    // (an undated one has none).
    return d->dy_date >= 0 ? reload(d) : 0;
}

// ---- Dates -------------------------------------------------------------------------

int qdb_virtual_set_date(Qdb_handle handle, int date)
{
    const char *name = "qdb_virtual_set_date";
    if (!is_virtual(handle))
        return -qdb_error_number;
    if (date < 0)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Date (%08d)", name, date);
    handle->dy_date = date;
    // A failed reload leaves the trips it could gather: none.
    reload(handle);
    return handle->dy_nth;
}

int qdb_reload_virtual(Qdb_handle handle)
{
    if (!is_virtual(handle))
        return qdb_error_number;
    return reload(handle);
}

thread_local long qdb_member_day_loads = 0;

void qdb_close_member_days(day *d)
{
    for (qdb_member &member : d->dy_mdays)
        member.md_day = nullptr;
    for (Qdb_handle md : d->dy_member_days)
        qdb_close(md);
    d->dy_member_days.clear();
}

int qdb_save_virtual_members(day *d, const char *caller)
{
    // A day shared by several members is written once: its changes are
    // saved with the first of them.
    for (qdb_member &member : d->dy_mdays) {
        if (!member.md_day || !member.md_day->dy_trips_changed)
            continue;
        if (qdb_save(member.md_day) != 0) {
            // The member's file is named in the message already.
            char text[QDB_ERROR_MESSAGE_SIZE];
            std::memcpy(text, qdb_error_message, sizeof text);
            return qdb_fail(qdb_error_number, "%s: member route %s/%s: %s", caller, member.line, member.route, text);
        }
    }
    return 0;
}

// ---- Member accessors --------------------------------------------------------------

int qdb_virtual_count(Qdb_handle handle)
{
    return is_virtual(handle) ? handle->dy_nmembers : -qdb_error_number;
}

const char *qdb_virtual_line_ID(Qdb_handle handle, int rank)
{
    const qdb_member *m = member_at(__func__, handle, rank);
    return m ? m->line : nullptr;
}

const char *qdb_virtual_route_ID(Qdb_handle handle, int rank)
{
    const qdb_member *m = member_at(__func__, handle, rank);
    return m ? m->route : nullptr;
}

const char *qdb_virtual_basedir(Qdb_handle handle, int rank)
{
    const qdb_member *m = member_at(__func__, handle, rank);
    return m ? m->basedir.c_str() : nullptr;
}

int qdb_virtual_nml(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::nml);
}

int qdb_virtual_nmh(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::nmh);
}

int qdb_virtual_offset(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::offset);
}

int qdb_virtual_from_date(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::from_date);
}

int qdb_virtual_until_date(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::until_date);
}

int qdb_virtual_from_time(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::from_time);
}

int qdb_virtual_until_time(Qdb_handle handle, int rank)
{
    return member_int(__func__, handle, rank, &qdb_member::until_time);
}

int qdb_virtual_timetable_day_flag(Qdb_handle handle, int rank, int day)
{
    const char *name = "qdb_virtual_timetable_day_flag";
    const qdb_member *m = member_at(name, handle, rank);
    if (!m)
        return -qdb_error_number;
    if (day < 0 || day > 6)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Day (%d) (valid range is 0..%d)", name, day, 6);
    return m->day_flags[day];
}
