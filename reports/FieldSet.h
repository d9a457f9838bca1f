// Field sets: saved, ordered selections of the collectable fields, the trip
// and stop quantities that the data collection window writes into its table.
// This unit holds the vocabulary of the fields with their descriptions, the
// default selection, and the ".qcf" file: a db file whose base Structure
// "QUELBAR Collect Field set" holds version{major, minor Uint8} = 1.0 and
// fields, an Array with a one-byte count of String32 elements called field.
//
// Names are not tested against the vocabulary when stored or read, and a
// field may occur more than once.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One collectable field: its name (stored in field sets, the heading of its
// column) and the description shown in the status bar.
struct CollectField {
    const char *name;
    const char *description;
};

constexpr std::size_t COLLECT_FIELD_COUNT = 41;
// The fields in the order of the editor's list of available fields.
extern const std::array<CollectField, COLLECT_FIELD_COUNT> CollectFields;

// The selection of a new field set, and of the collection window before a
// field set is loaded: 22 fields.
std::vector<std::string> DefaultFieldSelection();

// The description of a field of the vocabulary; null for any other name.
const char *FieldDescription(std::string_view name);

constexpr const char *FIELD_SET_BASE_ITEM = "QUELBAR Collect Field set";
constexpr const char *FIELD_SET_EXTENSION = ".qcf";
constexpr int FIELD_SET_MAJOR_VERSION = 1;
constexpr int FIELD_SET_MINOR_VERSION = 0;
// The array's count is stored in one byte.
constexpr std::size_t MAX_FIELD_SET_FIELDS = 255;
// A name is stored in a String32.
constexpr std::size_t MAX_FIELD_NAME_BYTES = 32;

// The file of the field set called name in directory: name + ".qcf".
std::filesystem::path FieldSetFilePath(const std::filesystem::path &directory, std::string_view name);

// Reads the selected field names of a field set file, in order (blanks and
// control characters trimmed at both ends). False, with fields empty and
// message naming the file and what is wrong, when the file cannot be loaded,
// is no field set, has a version other than 1.0 ("File <file> has bad
// version (<major>,<minor>)\r\nRequired version is 1,0)"), holds a fields
// item that is no list of texts, or more than MAX_FIELD_SET_FIELDS fields.
bool ReadFieldSet(const std::filesystem::path &file, std::vector<std::string> &fields, std::string &message);

// Writes fields as a field set file through a temporary file beside it and a
// rename; a failure leaves an existing file as it was. Refuses more than
// MAX_FIELD_SET_FIELDS fields and a name longer than MAX_FIELD_NAME_BYTES
// bytes. False with message naming the file.
bool WriteFieldSet(const std::filesystem::path &file, const std::vector<std::string> &fields, std::string &message);
