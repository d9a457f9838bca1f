// A settings store in memory for tests: values keep the type they were
// written with, so a test can plant a value of the wrong type, and writing
// can be made to fail at a chosen value.
#pragma once

#include "basics/SettingsStore.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace testing_support {

class MemorySettingsStore : public SettingsStore {
public:
    using Value = std::variant<std::int32_t, double, std::string>;

    StoredValue ReadInt(std::string_view name, std::int32_t &value) override;
    StoredValue ReadDouble(std::string_view name, double &value) override;
    StoredValue ReadString(std::string_view name, std::string &value) override;
    bool WriteInt(std::string_view name, std::int32_t value) override;
    bool WriteDouble(std::string_view name, double value) override;
    bool WriteString(std::string_view name, std::string_view value) override;
    bool Flush() override;

    std::map<std::string, Value, std::less<>> values;
    std::vector<std::string> writeOrder; // names in the order they were written
    std::string failWriteOf;             // writing this name fails
    bool failFlush = false;

private:
    bool Write(std::string_view name, Value value);
};

} // namespace testing_support
