// Names of base files: <line-route directory>/T<line><route>_<ISO year>_<ISO
// week><weekday>.qdb for a day, T<line><route>_________.qdb for a virtual
// route, the line and route right-aligned in 8 characters padded with "_".
#include "dbfiles/qdbInt.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>


namespace {

// Texts kept by the library until the next call of their operation.
thread_local char filename_buffer[QDB_FILENAME_SIZE];
thread_local std::string current_filename;

// The 8-character field of a line or route in a base file's name: right
// aligned, cut to 8, leading blanks as "_". Written at at, which moves on.
void put_name_field(char *&at, const char *id)
{
    size_t length = strnlen(id, QDB_ID_LENGTH);
    char *field = at;
    std::memset(field, ' ', QDB_ID_LENGTH - length);
    std::memcpy(field + (QDB_ID_LENGTH - length), id, length);
    for (size_t i = 0; i < QDB_ID_LENGTH && field[i] == ' '; ++i)
        field[i] = '_';
    at += QDB_ID_LENGTH;
}

// value as printf's "%0<width>d" writes it, at at, which moves on.
void put_number(char *&at, int value, int width)
{
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const int sign = value < 0 ? 1 : 0;
    if (sign)
        *at++ = '-';
    for (int pad = width - sign - count; pad > 0; --pad)
        *at++ = '0';
    while (count > 0)
        *at++ = digits[--count];
}

bool ids_can_be_named(const char *line_id, const char *route_id)
{
    return qdb_code_is_safe(qdb_strip_id(line_id)) && qdb_code_is_safe(qdb_strip_id(route_id));
}

// The part of a name after the IDs: "_<yyyy>_<ww><d>.qdb", or "_________.qdb"
// for date < 0; at most 1 + 11 + 1 + 11 + 11 + 4 characters.
struct date_part {
    int date = -1;
    int weekday = 0;
    char text[48] = "_________.qdb";
    size_t length = 13;
};

// The part of the date named last on this thread: a collection names each
// day it reads twice (its file, then the check of the name), and the days in
// turn. The day number of a date is linear in its day of the month, so a date
// one above the last one without a carry into the month is the next day, of
// the same ISO week unless the last one was a Sunday: its last figure one up.
thread_local date_part last_date_part;

const date_part &date_part_of(int date)
{
    date_part &part = last_date_part;
    if (date == part.date)
        return part;
    if (date < 0) {
        part = date_part{};
        return part;
    }
    if (part.date >= 0 && part.date < INT_MAX && date == part.date + 1 && part.date % 100 < 99 && part.weekday < 6) {
        part.date = date;
        ++part.weekday;
        ++part.text[part.length - 5]; // the weekday before ".qdb"
        return part;
    }
    int year, week, weekday;
    qdb_date_to_week(date, &year, &week, &weekday);
    char *at = part.text;
    *at++ = '_';
    put_number(at, year, 4);
    *at++ = '_';
    put_number(at, week, 2);
    put_number(at, weekday, 1);
    std::memcpy(at, ".qdb", 5);
    part.date = date;
    part.weekday = weekday;
    part.length = static_cast<size_t>(at - part.text) + 4;
    return part;
}

// "T<line><route>" of two IDs, and whether they can be part of a name, for
// the IDs named last on this thread (two pairs: a collection names a day's
// file by the codes of its directory and checks the name by the day's own
// IDs). IDs of more than 63 characters are never kept.
struct id_part {
    char line[64] = {};
    char route[64] = {};
    bool can_be_named = false;
    char text[1 + 2 * QDB_ID_LENGTH] = {};
};
struct id_parts {
    std::array<id_part, 2> kept;
    size_t next = 0; // the one to replace next
    size_t count = 0;
};
thread_local id_parts last_id_parts;

const id_part &id_part_of(const char *line_id, const char *route_id)
{
    id_parts &parts = last_id_parts;
    for (size_t k = 0; k < parts.count; ++k) {
        const id_part &part = parts.kept[k];
        if (std::strcmp(part.line, line_id) == 0 && std::strcmp(part.route, route_id) == 0)
            return part;
    }
    static thread_local id_part unkept;
    const size_t line_length = std::strlen(line_id), route_length = std::strlen(route_id);
    const bool keep = line_length < sizeof unkept.line && route_length < sizeof unkept.route;
    id_part &part = keep ? parts.kept[parts.next] : unkept;
    if (keep) {
        std::memcpy(part.line, line_id, line_length + 1);
        std::memcpy(part.route, route_id, route_length + 1);
        parts.next = (parts.next + 1) % parts.kept.size();
        parts.count = std::max(parts.count, parts.next == 0 ? parts.kept.size() : parts.next);
    }
    part.can_be_named = ids_can_be_named(line_id, route_id);
    char *at = part.text;
    *at++ = 'T';
    put_name_field(at, line_id);
    put_name_field(at, route_id);
    return part;
}

// The name without directory: "T<line><route>_<yyyy>_<ww><d>.qdb", or
// "T<line><route>_________.qdb" for date < 0, of IDs that can be named.
// Written by hand: a collection names a file for every day it reads.
constexpr size_t BASE_NAME_SIZE = 64;
void format_name(const id_part &ids, int date, char (&name)[BASE_NAME_SIZE])
{
    const date_part &rest = date_part_of(date);
    std::memcpy(name, ids.text, sizeof ids.text);
    std::memcpy(name + sizeof ids.text, rest.text, rest.length + 1);
}
void format_name(const char *line_id, const char *route_id, int date, char (&name)[BASE_NAME_SIZE])
{
    format_name(id_part_of(line_id, route_id), date, name);
}

// The last part of a path.
const char *last_part(const char *filename)
{
    const char *slash = std::strrchr(filename, '/');
    return slash ? slash + 1 : filename;
}

} // namespace

// ---- Names of base files ---------------------------------------------------

const char *qdb_filename(const char *basedir, const char *line_id, const char *route_id, int date)
{
    const char *fn = "qdb_filename";
    if (!basedir || !line_id || !route_id) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad arguments (Basedir, Line_ID or Route_ID is NULL)", fn);
        return nullptr;
    }
    if (std::strlen(basedir) > QDB_MAX_BASEDIR_LENGTH) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Resulting filename too long", fn);
        return nullptr;
    }
    const id_part &ids = id_part_of(line_id, route_id);
    if (!ids.can_be_named) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Line_ID \"%s\" or Route_ID \"%s\" cannot be part of a file name", fn,
                 qdb_printable(line_id).c_str(), qdb_printable(route_id).c_str());
        return nullptr;
    }
    char name[BASE_NAME_SIZE];
    format_name(ids, date, name);
    // The directory and the name with a separator between them unless the
    // directory is empty or ends with one (as std::filesystem::path's
    // operator/ joins them).
    const size_t directory = std::strlen(basedir);
    const size_t separator = directory > 0 && basedir[directory - 1] != '/' ? 1 : 0;
    const size_t length = std::strlen(name);
    if (directory + separator + length >= sizeof filename_buffer) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Resulting filename too long", fn);
        return nullptr;
    }
    std::memcpy(filename_buffer, basedir, directory);
    if (separator)
        filename_buffer[directory] = '/';
    std::memcpy(filename_buffer + directory + separator, name, length + 1);
    return filename_buffer;
}

const char *qdb_current_filename(Qdb_handle handle)
{
    const char *fn = "qdb_current_filename";
    if (!qdb_verify_handle(fn, handle))
        return nullptr;
    const char *name = qdb_filename(handle->dy_basedir.c_str(), handle->dy_line, handle->dy_route, handle->dy_date);
    if (!name)
        return nullptr;
    try {
        current_filename = name;
    } catch (const std::bad_alloc &) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: Out of memory", fn);
        return nullptr;
    }
    return current_filename.c_str();
}

int qdb_filename_to_date(const char *filename)
{
    const char *fn = "qdb_filename_to_date";
    if (!filename) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Filename == NULL", fn);
        return -1;
    }
    const char *name = std::strrchr(filename, '/');
    name = name ? name + 1 : filename;
    const char *t = std::strchr(name, 'T');
    if (!t) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: cannot find 'T' that should start the filename in \"%s\"", fn, filename);
        return -1;
    }
    // T, line and route (16), "_yyyy_", week (2), weekday (1), ".qdb"
    auto digits = [](const char *p, int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            value = value * 10 + (p[i] - '0');
        }
        return value;
    };
    bool valid =
        std::strlen(t) == 30 && t[17] == '_' && t[22] == '_' && t[26] == '.' && qdb_equals_ignoring_case(t + 27, "qdb");
    int year = valid ? digits(t + 18, 4) : -1;
    int week = valid ? digits(t + 23, 2) : -1;
    int weekday = valid ? digits(t + 25, 1) : -1;
    if (year < 0 || week < 1 || week > 53 || weekday < 0 || weekday > 6) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: supplied filename \"%s\" is not a valid name for a qdb-file", fn,
                 filename);
        return -1;
    }
    return qdb_week_to_date(year, week, weekday);
}

int qdb_parse_filename(const char *filename, Qdb_filename_parts *parts)
{
    if (!parts) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "qdb_parse_filename: bad arguments (Parts is NULL)");
        return QDB_ERROR_BAD_ARGUMENT;
    }
    *parts = Qdb_filename_parts{};
    parts->date = -1;
    if (!filename)
        return 0;
    // "T", the code, then "_yyyy_wwd.qdb" or "_________.qdb": 13 characters.
    constexpr size_t CODE_LENGTH = sizeof parts->code - 1;
    constexpr size_t NAME_LENGTH = 1 + CODE_LENGTH + 13;
    const std::string_view name(last_part(filename));
    if (name.size() < 1 + CODE_LENGTH)
        return 0;
    std::memcpy(parts->code, name.data() + 1, CODE_LENGTH);
    parts->code[CODE_LENGTH] = '\0';
    if (name.size() != NAME_LENGTH || name[0] != 'T')
        return 0;
    const std::string_view rest = name.substr(1 + CODE_LENGTH);
    parts->is_virtual = rest == "_________.qdb";
    parts->day_pattern = rest[0] == '_' && rest[5] == '_' && rest.substr(9) == ".qdb";
    if (!parts->day_pattern)
        return 0;
    // The date it encodes, kept only when it gives this very name back (week
    // 53 of a year without one reads as a date of the next year).
    const std::string line(parts->code, QDB_ID_LENGTH);
    const std::string route(parts->code + QDB_ID_LENGTH, QDB_ID_LENGTH);
    const int date = qdb_filename_to_date(std::string(name).c_str());
    if (date < 0 || !ids_can_be_named(line.c_str(), route.c_str()))
        return 0;
    char expected[BASE_NAME_SIZE];
    format_name(line.c_str(), route.c_str(), date, expected);
    if (name == expected)
        parts->date = date;
    return 0;
}

int qdb_filename_is_of(const char *filename, const char *line_id, const char *route_id, int date)
{
    const char *fn = "qdb_filename_is_of";
    if (!filename || !line_id || !route_id) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad arguments (Filename, Line_ID or Route_ID is NULL)", fn);
        return -QDB_ERROR_BAD_ARGUMENT;
    }
    const id_part &ids = id_part_of(line_id, route_id);
    if (!ids.can_be_named) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Line_ID \"%s\" or Route_ID \"%s\" cannot be part of a file name", fn,
                 line_id, route_id);
        return -QDB_ERROR_BAD_ARGUMENT;
    }
    char name[BASE_NAME_SIZE];
    format_name(ids, date, name);
    // Mostly the name's end; anywhere in it all the same.
    const size_t length = std::strlen(filename);
    const size_t name_length = std::strlen(name);
    if (length >= name_length && std::memcmp(filename + (length - name_length), name, name_length) == 0)
        return 1;
    return std::strstr(filename, name) ? 1 : 0;
}
