// The settings store on QSettings: in the user's settings under organisation
// "Orbesta" and application "<program file name>_<major>.<minor>" (an INI
// file on Linux, the registry key of that name on Windows).
//
// Integers are read from an integer value or a text that is exactly a decimal
// int32; doubles from a double value or a text that is exactly a C-locale
// number; strings from a text value. Anything else is of the wrong type.
#pragma once

#include "basics/SettingsStore.h"

#include <QSettings>
#include <QString>

#include <memory>

class QtSettingsStore : public SettingsStore {
public:
    // The user's settings of that organisation and application.
    QtSettingsStore(const QString &organisation, const QString &application);
    // An INI file of that name.
    explicit QtSettingsStore(const QString &iniFileName);

    StoredValue ReadInt(std::string_view name, std::int32_t &value) override;
    StoredValue ReadDouble(std::string_view name, double &value) override;
    StoredValue ReadString(std::string_view name, std::string &value) override;
    bool WriteInt(std::string_view name, std::int32_t value) override;
    bool WriteDouble(std::string_view name, double value) override;
    bool WriteString(std::string_view name, std::string_view value) override;
    bool Flush() override;

    QSettings &settings() { return settings_; }

private:
    QSettings settings_;
};

// The running program's own settings (its file name without directory, with
// its extension, and VersionMajor.VersionMinor).
std::unique_ptr<QtSettingsStore> OpenProgramSettings();
