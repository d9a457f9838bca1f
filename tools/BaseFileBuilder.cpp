// The description is first turned into a tree of fields (name, kind, members
// and a value for every element), which is then pruned and extended as the
// description asks, and finally added to a db and filled item by item.
#include "tools/BaseFileBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace builder {
namespace {

// A value of one item: an integer, a text, or a pair of coordinates.
struct Value {
    // The type picks which of the three payload members SetValues copies into the db buffer; a
    // value left as NONE makes SetValues write nothing for its item.
    enum Type { NONE, INTEGER, TEXT, GEO } type = NONE;
    int32_t integer = 0;
    std::string text;
    int32_t geo[2] = {0, 0}; // north-south, east-west
};

// Also carries bits: the bool from a Bits predicate converts to 0 or 1.
Value Integer(int32_t v)
{
    Value value;
    value.type = Value::INTEGER;
    value.integer = v;
    return value;
}

Value Text(std::string text)
{
    Value value;
    value.type = Value::TEXT;
    value.text = std::move(text);
    return value;
}

// Float items are filled as text. NaN is the default of every float member of a module description
// and becomes "nan". Anything else is written in fixed notation with six decimals, so 12.5f gives
// "12.500000". Sixty-four characters hold the longest such text: the largest float's 39 digits
// plus sign, point and decimals.
Value Real(float v)
{
    if (std::isnan(v))
        return Text("nan");
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return Text(std::string(text, result.ptr));
}

// The element numbers of the arrays on the way to an item, outermost first.
using Elements = std::vector<int32_t>;
using ValueOf = std::function<Value(const Elements &)>;

// A node of the schema tree. kind is a db kind constant, and count matters only for arrays.
// members holds a structure's members, a bitvector's bits, or, for an array, exactly one element
// template. value is called only for leaves, with the element numbers of the arrays above them.
struct Field {
    std::string name;
    int kind = DB_STRUCTURE;
    int count = 0;              // Array: elements
    std::vector<Field> members; // Structure: members; Bitvector: bits; Array: the element type
    ValueOf value;              // scalars and bits
};

Field Scalar(std::string name, int kind, ValueOf value)
{
    return Field{std::move(name), kind, 0, {}, std::move(value)};
}

Field Structure(std::string name, std::vector<Field> members)
{
    return Field{std::move(name), DB_STRUCTURE, 0, std::move(members), nullptr};
}

Field Array(std::string name, int count, Field element)
{
    return Field{std::move(name), DB_ARRAY, count, {std::move(element)}, nullptr};
}

// Each bit becomes a leaf of kind DB_BIT_KIND(i) whose value asks set for bit i under the current
// elements, so one predicate serves every bit of the vector.
Field Bits(std::string name, const std::vector<std::string> &bits, std::function<bool(int, const Elements &)> set)
{
    Field field{std::move(name), DB_BITVECTOR, 0, {}, nullptr};
    for (int i = 0; i < static_cast<int>(bits.size()); ++i)
        field.members.push_back(Scalar(bits[static_cast<size_t>(i)], DB_BIT_KIND(i),
                                       [set, i](const Elements &e) { return Integer(set(i, e)); }));
    return field;
}

// The kind of a text field of the text's length (1 to 32).
int TextKind(const std::string &text)
{
    // An empty text still gets DB_STRING(1) and a 40-character one DB_STRING(32); the text itself
    // is not shortened here.
    return DB_STRING(static_cast<int>(std::clamp<size_t>(text.size(), 1, 32)));
}

Field Fixed(std::string name, int32_t v, int kind)
{
    // The same value for every element, whatever the array position.
    return Scalar(std::move(name), kind, [v](const Elements &) { return Integer(v); });
}

Field FixedText(std::string name, const std::string &text)
{
    return Scalar(std::move(name), TextKind(text), [text](const Elements &) { return Text(text); });
}

Field ModulesField(const BaseFileDescription &d)
{
    // Each value lambda finds its module by e[0], the element of the "modules" array, and reads
    // the description through a reference. The description must therefore outlive the returned
    // tree; BuildBaseFile uses both within one call.
    auto module = [&d](const Elements &e) -> const ModuleDescription & { return d.modules[static_cast<size_t>(e[0])]; };
    // integer and real turn a member pointer into a value function, so each scalar below only
    // names which module member it writes.
    auto integer = [module](int32_t ModuleDescription::*f) {
        return [module, f](const Elements &e) { return Integer(module(e).*f); };
    };
    auto real = [module](float ModuleDescription::*f) {
        return [module, f](const Elements &e) { return Real(module(e).*f); };
    };
    // Both coordinates travel in one GEO value and go together into the buffer's dv_geo pair.
    Field geo = Scalar("geo_coords", DB_GEOCOORDS, [module](const Elements &e) {
        Value v;
        v.type = Value::GEO;
        v.geo[0] = module(e).ns;
        v.geo[1] = module(e).ew;
        return v;
    });
    return Array("modules", static_cast<int>(d.modules.size()),
                 Structure("module",
                           {Scalar("stop_id", DB_INT32, integer(&ModuleDescription::stop_id)),
                            Scalar("distance", DB_INT24, integer(&ModuleDescription::distance)),
                            Scalar("name", DB_STRING(30), [module](const Elements &e) { return Text(module(e).name); }),
                            Scalar("short_name", DB_STRING(2),
                                   [module](const Elements &e) { return Text(module(e).short_name); }),
                            geo, Scalar("geo_x", DB_FLOAT32, real(&ModuleDescription::geo_x)),
                            Scalar("geo_y", DB_FLOAT32, real(&ModuleDescription::geo_y)),
                            Scalar("geo_radius", DB_FLOAT32, real(&ModuleDescription::geo_radius))}));
}

Field BeaconsField(const BaseFileDescription &d)
{
    auto integer = [&d](int32_t BeaconDescription::*f) {
        return [&d, f](const Elements &e) { return Integer(d.beacons[static_cast<size_t>(e[0])].*f); };
    };
    return Array("beacons", static_cast<int>(d.beacons.size()),
                 Structure("beacon", {Scalar("code", DB_INT32, integer(&BeaconDescription::code)),
                                      Scalar("distance", DB_INT24, integer(&BeaconDescription::distance))}));
}

Field TripsField(const BaseFileDescription &d)
{
    // nmh and nbh fix the lengths of every trip's stop_events and beacon_events arrays, whatever
    // each trip's own vectors hold.
    const int nmh = static_cast<int>(d.modules.size());
    const int nbh = static_cast<int>(d.beacons.size());
    // e[0] is the trip; inside it, e[1] is the module, the beacon or the comment number, depending
    // on the array.
    auto trip = [&d](const Elements &e) -> const TripDescription & { return d.trips[static_cast<size_t>(e[0])]; };
    auto integer = [trip](int32_t TripDescription::*f) {
        return [trip, f](const Elements &e) { return Integer(trip(e).*f); };
    };
    // Stop events beyond those described are missing.
    auto stop = [trip](const Elements &e) {
        const TripDescription &t = trip(e);
        size_t m = static_cast<size_t>(e[1]);
        // For a trip with three stops on a ten-module route, modules 3 to 9 get a default
        // StopEventDescription, so their times are MISSING and their counts MISSING16.
        return m < t.stops.size() ? t.stops[m] : StopEventDescription{};
    };
    auto stop_integer = [stop](int32_t StopEventDescription::*f) {
        return [stop, f](const Elements &e) { return Integer(stop(e).*f); };
    };
    // first_stop and last_stop are DB_INT8 for up to 127 modules and DB_INT16 from 128 modules on.
    int stop_kind = nmh >= 128 ? DB_INT16 : DB_INT8;

    std::vector<Field> stop_members;
    // The order of these tables is the order of the members in each stop_event structure, and so
    // of their positions in db paths.
    const std::pair<const char *, int32_t StopEventDescription::*> times[] = {{"MAT", &StopEventDescription::mat},
                                                                              {"MLT", &StopEventDescription::mlt},
                                                                              {"MAA", &StopEventDescription::maa},
                                                                              {"MLA", &StopEventDescription::mla}};
    for (const auto &[name, field] : times)
        stop_members.push_back(Scalar(name, DB_HHMMSS, stop_integer(field)));
    const std::pair<const char *, int32_t StopEventDescription::*> counts[] = {
        {"TSA", &StopEventDescription::tsa},   {"TDSA", &StopEventDescription::tdsa},
        {"TCSA", &StopEventDescription::tcsa}, {"TDMA", &StopEventDescription::tdma},
        {"TCMA", &StopEventDescription::tcma}, {"NPAA", &StopEventDescription::npaa},
        {"NPBA", &StopEventDescription::npba}};
    for (const auto &[name, field] : counts)
        stop_members.push_back(Scalar(name, DB_INT16, stop_integer(field)));
    stop_members.push_back(Bits("flags", {"no_control_time_allowed"},
                                [stop](int, const Elements &e) { return stop(e).no_control_time_allowed; }));

    std::vector<Field> members;
    const std::pair<const char *, int32_t TripDescription::*> ids[] = {
        {"trip_id", &TripDescription::trip_id},
        {"shift", &TripDescription::shift},
        {"observed_shift", &TripDescription::observed_shift},
        {"driver_id", &TripDescription::driver_id},
        {"vehicle_id", &TripDescription::vehicle_id}};
    for (const auto &[name, field] : ids)
        members.push_back(Scalar(name, DB_INT32, integer(field)));
    // Bit i reads flags[i], so the names must stay in the order of TripDescription::flags.
    members.push_back(
        Bits("flags", {"trip_is_recognized", "vehicle_counted_passengers", "dont_use_times", "dont_use_passengers"},
             [trip](int bit, const Elements &e) { return trip(e).flags[static_cast<size_t>(bit)]; }));
    // Always four comments, one per flag bit, read by e[1].
    members.push_back(
        Array("trip_flag_comments", 4, Scalar("trip_flag_comment", DB_STRING(32), [trip](const Elements &e) {
                  return Text(trip(e).flag_comments[static_cast<size_t>(e[1])]);
              })));
    members.push_back(Scalar("first_stop", stop_kind, integer(&TripDescription::first_stop)));
    // A MISSING last_stop is written as the route's last module: with 20 modules, 19.
    members.push_back(Scalar("last_stop", stop_kind, [trip, nmh](const Elements &e) {
        int32_t last = trip(e).last_stop;
        return Integer(last == MISSING ? nmh - 1 : last);
    }));
    members.push_back(Scalar("vehicle_seats", DB_INT16, integer(&TripDescription::vehicle_seats)));
    members.push_back(Scalar("vehicle_stands", DB_INT16, integer(&TripDescription::vehicle_stands)));
    members.push_back(Scalar("vehicle_max_load", DB_INT16, integer(&TripDescription::vehicle_max_load)));
    members.push_back(Scalar("trip_source_filename", DB_STRING(20),
                             [trip](const Elements &e) { return Text(trip(e).trip_source_filename); }));
    members.push_back(Scalar("begin_odometer_value", DB_INT32, integer(&TripDescription::begin_odometer_value)));
    members.push_back(Scalar("end_odometer_value", DB_INT32, integer(&TripDescription::end_odometer_value)));
    members.push_back(Scalar("begin_time", DB_HHMMSS, integer(&TripDescription::begin_time)));
    members.push_back(Scalar("end_time", DB_HHMMSS, integer(&TripDescription::end_time)));
    members.push_back(Scalar("inherited", DB_INT16, integer(&TripDescription::inherited)));
    members.push_back(Scalar("bequeathed", DB_INT16, integer(&TripDescription::bequeathed)));
    members.push_back(Array("stop_events", nmh, Structure("stop_event", std::move(stop_members))));
    // beacon_events exists only when the route has beacons; a trip whose mpma is shorter gets
    // MISSING for the beacons beyond it.
    if (nbh > 0)
        members.push_back(
            Array("beacon_events", nbh, Structure("beacon_event", {Scalar("MPMA", DB_HHMMSS, [trip](const Elements &e) {
                                                      const TripDescription &t = trip(e);
                                                      size_t b = static_cast<size_t>(e[1]);
                                                      return Integer(b < t.mpma.size() ? t.mpma[b] : MISSING);
                                                  })})));
    return Array("trips", static_cast<int>(d.trips.size()), Structure("trip", std::move(members)));
}

Field MembersField(const BaseFileDescription &d)
{
    // letters is the longest basedir and sets one array length for every member: with "ab" and
    // "abcd" both get four basedir_letter elements.
    size_t letters = 0;
    for (const MemberDescription &m : d.members)
        letters = std::max(letters, m.basedir.size());
    auto member = [&d](const Elements &e) -> const MemberDescription & {
        return d.members[static_cast<size_t>(e[0])];
    };
    auto integer = [member](int32_t MemberDescription::*f) {
        return [member, f](const Elements &e) { return Integer(member(e).*f); };
    };
    auto text = [member](std::string MemberDescription::*f) {
        return [member, f](const Elements &e) { return Text(member(e).*f); };
    };
    Field letter = Scalar("basedir_letter", DB_CHAR, [member](const Elements &e) {
        const std::string &dir = member(e).basedir;
        size_t k = static_cast<size_t>(e[1]);
        // Positions past a shorter directory give an empty text, which leaves the zeroed buffer
        // untouched, so the directory is padded with zero bytes.
        return Text(k < dir.size() ? std::string(1, dir[k]) : std::string());
    });
    Field valid = Structure(
        "valid", {Scalar("fromdate", DB_YYYYMMDD, integer(&MemberDescription::from_date)),
                  Scalar("untildate", DB_YYYYMMDD, integer(&MemberDescription::until_date)),
                  Scalar("fromtime", DB_HHMMSS, integer(&MemberDescription::from_time)),
                  Scalar("untiltime", DB_HHMMSS, integer(&MemberDescription::until_time)),
                  Bits("default_days_of_week",
                       {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
                       [member](int day, const Elements &e) { return member(e).days[static_cast<size_t>(day)]; })});
    return Array("virtual_routes", static_cast<int>(d.members.size()),
                 Structure("virtual_route", {Array("basedir", static_cast<int>(letters), letter),
                                             Scalar("line", DB_STRING(8), text(&MemberDescription::line)),
                                             Scalar("route", DB_STRING(8), text(&MemberDescription::route)),
                                             Scalar("nml", DB_INT32, integer(&MemberDescription::nml)),
                                             Scalar("nmh", DB_INT32, integer(&MemberDescription::nmh)),
                                             Scalar("offset", DB_INT32, integer(&MemberDescription::offset)),
                                             valid}));
}

// The whole schema for the description; a description without trips is a
// virtual route's file: no date, no default days, no trips, its members.
Field BaseField(const BaseFileDescription &d)
{
    // With trips the file is a normal base file; without trips it has no date and no default days,
    // and it may carry virtual_routes instead.
    bool normal = !d.trips.empty();
    std::vector<Field> valid = {Fixed("from", d.valid_from, DB_YYYYMMDD), Fixed("until", d.valid_until, DB_YYYYMMDD)};
    if (normal)
        valid.push_back(Bits("default_days_of_week",
                             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
                             [&d](int day, const Elements &) { return d.default_days[static_cast<size_t>(day)]; }));
    // The magic goes through the int32 field of Value and is written with kind DB_UINT32; the
    // version is always 1.0.
    std::vector<Field> members = {
        Scalar("magic", DB_UINT32, [&d](const Elements &) { return Integer(static_cast<int32_t>(d.magic)); }),
        Structure("version", {Fixed("major", 1, DB_UINT8), Fixed("minor", 0, DB_UINT8)}),
        FixedText("company", d.company), FixedText("line", d.line), FixedText("route", d.route)};
    if (normal)
        members.push_back(Fixed("date", d.date, DB_YYYYMMDD));
    members.push_back(Structure(
        "timetable", {Scalar("name", DB_STRING(30), [&d](const Elements &) { return Text(d.timetable_name); }),
                      Structure("valid", std::move(valid))}));
    // modules is present even when empty; beacons only when there are any.
    members.push_back(ModulesField(d));
    if (!d.beacons.empty())
        members.push_back(BeaconsField(d));
    // Trips and members exclude each other: when there are trips, the members are ignored.
    if (normal)
        members.push_back(TripsField(d));
    else if (!d.members.empty())
        members.push_back(MembersField(d));
    return Structure(d.base_item_name, std::move(members));
}

// A bare name leaves out every item of that name under any structure or bitvector, and
// "parent.name" only the one under that parent. So "flags" removes both the trip's and the
// stop_event's flags, while "stop_event.flags" removes only the latter.
bool Omitted(const BaseFileDescription &d, const std::string &parent, const std::string &name)
{
    for (const std::string &omit : d.omit)
        if (omit == name || omit == parent + "." + name)
            return true;
    return false;
}

// Leaves out the omitted items and appends the extra ones, below field.
void Adjust(const BaseFileDescription &d, Field &field, bool base)
{
    // Only structures and bitvectors are filtered and extended. An array is passed through to its
    // element template, whose own name, such as "trip", is then the parent that omissions and
    // extras refer to.
    std::vector<Field> &members = field.members;
    if (field.kind == DB_STRUCTURE || DB_KIND(field.kind) == DB_BITVECTOR) {
        members.erase(std::remove_if(members.begin(), members.end(),
                                     [&](const Field &m) { return Omitted(d, field.name, m.name); }),
                      members.end());
        if (field.kind == DB_STRUCTURE)
            for (const ExtraItem &extra : d.extra)
                if (extra.parent == (base ? std::string() : field.name)) {
                    // Character and float kinds take the extra's text; every other kind takes its
                    // integer value.
                    if (DB_KIND(extra.kind) == DB_ASCII || DB_KIND(extra.kind) == DB_FLOAT)
                        members.push_back(
                            Scalar(extra.name, extra.kind, [extra](const Elements &) { return Text(extra.text); }));
                    else
                        members.push_back(Fixed(extra.name, extra.value, extra.kind));
                }
    }
    // Recursion runs after this level's filtering, so members removed here are never visited.
    for (Field &member : members)
        Adjust(d, member, false);
}

using Path = std::vector<int32_t>;

// Copies the db layer's last message and returns false, so callers can end with return
// Fail(error).
bool Fail(std::string *error)
{
    if (error)
        *error = db_error_message;
    return false;
}

// Adds field under the item at parent (the base item when parent is null).
bool AddField(Db_handle db, const Path *parent, const Field &field, std::string *error)
{
    // The base item is added with depth -1 and no path. Every other field is added below its
    // parent's path, with the array count passed on.
    int index = parent ? db_add_field(db, static_cast<int>(parent->size()), parent->data(), field.kind,
                                      field.name.c_str(), field.count)
                       : db_add_field(db, -1, nullptr, field.kind, field.name.c_str(), 0);
    if (index < 0)
        return Fail(error);
    // The base item's own path stays empty, so its members are addressed from the top; a deeper
    // field's path is its parent's plus the index db_add_field returned.
    Path path = parent ? *parent : Path{};
    if (parent)
        path.push_back(index);
    if (field.kind == DB_ARRAY) {
        // An array is defined in two steps: first its element type, as a copy without members,
        // then, when there are elements, the element's members under the path of element 0.
        const Field &element = field.members.front();
        Field type = element;
        type.members.clear();
        if (!AddField(db, &path, type, error))
            return false;
        if (field.count == 0)
            return true; // an empty array's element type cannot be addressed
        path.push_back(0);
        for (const Field &member : element.members)
            if (!AddField(db, &path, member, error))
                return false;
        return true;
    }
    for (const Field &member : field.members)
        if (!AddField(db, &path, member, error))
            return false;
    return true;
}

// Path grows and shrinks as the walk goes down and up: one vector for the
// whole tree, not a copy per value.
bool SetValues(Db_handle db, Path &path, const Field &field, Elements &elements, std::string *error)
{
    // Arrays push the element number onto both path and elements, while structures and bitvectors
    // push only the member position onto path. For element 5 of trip 2's stop_events, elements is
    // {2, 5}, and path also holds the positions of trips, stop_events and the leaf, counted after
    // Adjust.
    if (field.kind == DB_ARRAY) {
        for (int32_t e = 0; e < field.count; ++e) {
            path.push_back(e);
            elements.push_back(e);
            // Both vectors are popped before a failure is passed on, leaving them as the caller
            // gave them.
            bool set = SetValues(db, path, field.members.front(), elements, error);
            elements.pop_back();
            path.pop_back();
            if (!set)
                return false;
        }
        return true;
    }
    if (field.kind == DB_STRUCTURE || DB_KIND(field.kind) == DB_BITVECTOR) {
        for (size_t i = 0; i < field.members.size(); ++i) {
            path.push_back(static_cast<int32_t>(i));
            bool set = SetValues(db, path, field.members[i], elements, error);
            path.pop_back();
            if (!set)
                return false;
        }
        return true;
    }
    // A leaf without a value function writes nothing and counts as success.
    if (!field.value)
        return true;
    Value v = field.value(elements);
    // The buffer is zeroed first, so texts stay terminated and the unused payload is zero.
    Db_value buffer{};
    if (v.type == Value::INTEGER)
        buffer.dv_int32 = v.integer;
    else if (v.type == Value::TEXT)
        std::memcpy(buffer.dv_text, v.text.data(), std::min(v.text.size(), sizeof buffer.dv_text - 1));
    else if (v.type == Value::GEO)
        buffer.dv_geo[0] = v.geo[0], buffer.dv_geo[1] = v.geo[1];
    else
        return true;
    if (db_set_data(db, static_cast<int>(path.size()), path.data(), &buffer, field.kind) != 0)
        return Fail(error);
    return true;
}

} // namespace

Db_handle BuildBaseFile(const BaseFileDescription &description, std::string *error)
{
    // The schema is built and adjusted in full before the db exists, and all fields are defined
    // before any value is set.
    Field base = BaseField(description);
    Adjust(description, base, true);
    Db_handle db = db_new();
    if (!db) {
        Fail(error);
        return nullptr;
    }
    Elements elements;
    Path path;
    // On any failure the half-built db is closed and null is returned, with *error already filled
    // by Fail.
    if (!AddField(db, nullptr, base, error) || !SetValues(db, path, base, elements, error)) {
        db_close(db);
        return nullptr;
    }
    return db;
}

bool WriteBaseFile(const BaseFileDescription &description, const std::string &file, std::string *error)
{
    // A build failure returns at once, with *error set inside BuildBaseFile.
    Db_handle db = BuildBaseFile(description, error);
    if (!db)
        return false;
    std::string temporary = file + ".tmp";
    // db_rename gets the final name and db_save the temporary one. written holds only when both
    // return 0, and the db is closed either way.
    bool written = db_rename(db, file.c_str()) == 0 && db_save(db, temporary.c_str()) == 0;
    if (!written)
        Fail(error);
    db_close(db);
    return written;
}

} // namespace builder
