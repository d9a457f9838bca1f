// Where the settings live between runs, seen from the settings unit: named
// values read and written one at a time. A read tells a missing value from a
// present one that cannot be read as the asked type, because loading stops at
// either. The program's store is QSettings (platform/QtSettingsStore.h); tests
// may use an in-memory store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class StoredValue {
    Present,
    Missing,
    WrongType, // present, but not of the asked type (or out of its range)
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // On Present the value is set; otherwise it is left as it was.
    virtual StoredValue ReadInt(std::string_view name, std::int32_t &value) = 0;
    virtual StoredValue ReadDouble(std::string_view name, double &value) = 0;
    virtual StoredValue ReadString(std::string_view name, std::string &value) = 0;

    // False when the value cannot be written.
    virtual bool WriteInt(std::string_view name, std::int32_t value) = 0;
    virtual bool WriteDouble(std::string_view name, double value) = 0;
    virtual bool WriteString(std::string_view name, std::string_view value) = 0;

    // Makes the written values permanent; false when that fails.
    virtual bool Flush() = 0;
};
