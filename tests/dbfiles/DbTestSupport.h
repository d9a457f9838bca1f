// Small helpers for the db file layer's tests: handles that close themselves,
// byte strings, and typed reads and writes through the value buffer.
#pragma once

#include "dbfiles/dbfiles.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

struct DbCloser {
    void operator()(Db_state *db) const { db_close(db); }
};
using DbPtr = std::unique_ptr<Db_state, DbCloser>;

using Index = std::vector<int32_t>;

inline const std::string HEADER("\x8B\x44\x42\x31\x0D\x0A\x1A\x0A", 8);

// Bytes from a list of byte values.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// The byte example: Structure "S" with "a" (Int16, 42) and "b" (String2, "hi").
inline std::string ExampleFile()
{
    return HEADER + Bytes({0xE0, 0x01, 0x53, 0x02, 0x01, 0x01, 0x61, 0x61, 0x01, 0x62, 0x00, 0x2A, 0x68, 0x69});
}

inline Db_value IntValue(int32_t v)
{
    Db_value value{};
    value.dv_int32 = v;
    return value;
}

inline Db_value TextValue(const std::string &text)
{
    Db_value value{};
    memcpy(value.dv_text, text.data(), std::min(text.size(), sizeof value.dv_text));
    return value;
}

inline Db_value GeoValue(int32_t north_south, int32_t east_west)
{
    Db_value value{};
    value.dv_geo[0] = north_south;
    value.dv_geo[1] = east_west;
    return value;
}

inline int SetInt(Db_handle db, const Index &index, int kind, int32_t v)
{
    Db_value value = IntValue(v);
    return db_set_data(db, static_cast<int>(index.size()), index.data(), &value, kind);
}

inline int SetText(Db_handle db, const Index &index, int kind, const std::string &text)
{
    Db_value value = TextValue(text);
    return db_set_data(db, static_cast<int>(index.size()), index.data(), &value, kind);
}

// Value read back; rc receives the result of db_get_data.
inline Db_value Get(Db_handle db, const Index &index, int *rc = nullptr, int *kind = nullptr)
{
    Db_value value;
    int result = db_get_data(db, static_cast<int>(index.size()), index.data(), &value, kind, nullptr);
    if (rc != nullptr)
        *rc = result;
    return value;
}

inline int Add(Db_handle db, const Index &parent, int kind, const char *name, int arrayrange = 0)
{
    return db_add_field(db, static_cast<int>(parent.size()), parent.data(), kind, name, arrayrange);
}

inline int AddBase(Db_handle db, int kind, const char *name, int arrayrange = 0)
{
    return db_add_field(db, -1, nullptr, kind, name, arrayrange);
}

// Builds the byte example's db in memory.
inline DbPtr ExampleDb()
{
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_INT16, "a");
    Add(db.get(), {}, DB_STRING(2), "b");
    SetInt(db.get(), {0}, DB_INT16, 42);
    SetText(db.get(), {1}, DB_STRING(2), "hi");
    return db;
}

} // namespace dbtest
