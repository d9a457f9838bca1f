/*
 * Keeps settings in a map keyed by name. The three typed reads share one template that looks the
 * name up and checks which type the variant holds. The three typed writes go through one private
 * Write, which appends each successful write to writeOrder. Tests force failures through
 * failWriteOf and failFlush.
 */
#include "support/MemorySettingsStore.h"

namespace testing_support {

namespace {

template <typename T>
StoredValue Read(const std::map<std::string, MemorySettingsStore::Value, std::less<>> &values, std::string_view name,
                 T &value)
{
    // The map's std::less<> comparator lets find take the string_view directly, without building a
    // std::string.
    auto found = values.find(name);
    if (found == values.end())
        return StoredValue::Missing;
    // A value is never converted: an int read as a double gives WrongType and leaves value
    // untouched.
    if (!std::holds_alternative<T>(found->second))
        return StoredValue::WrongType;
    value = std::get<T>(found->second);
    return StoredValue::Present;
}

} // namespace

StoredValue MemorySettingsStore::ReadInt(std::string_view name, std::int32_t &value)
{
    return Read(values, name, value);
}

StoredValue MemorySettingsStore::ReadDouble(std::string_view name, double &value)
{
    return Read(values, name, value);
}

StoredValue MemorySettingsStore::ReadString(std::string_view name, std::string &value)
{
    return Read(values, name, value);
}

bool MemorySettingsStore::Write(std::string_view name, Value value)
{
    // A refused write changes neither the map nor writeOrder.
    if (name == failWriteOf)
        return false;
    values[std::string(name)] = std::move(value);
    // Writing a name again appends it again, so writeOrder can hold duplicates.
    writeOrder.emplace_back(name);
    return true;
}

bool MemorySettingsStore::WriteInt(std::string_view name, std::int32_t value)
{
    return Write(name, value);
}

bool MemorySettingsStore::WriteDouble(std::string_view name, double value)
{
    return Write(name, value);
}

bool MemorySettingsStore::WriteString(std::string_view name, std::string_view value)
{
    return Write(name, std::string(value));
}

bool MemorySettingsStore::Flush()
{
    return !failFlush;
}

} // namespace testing_support
