// What every loader of outside input must do with any file, however damaged:
// refuse it with a message, or load it, give every value through its
// accessors, save it and load the saved file with the same values, with work
// bounded by the file's bytes and never a crash. Shared by the fuzz targets
// (fuzz/) and the replay of their corpus in the db tests.
#pragma once

#include "dbfiles/qdb.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace loadercheck {

// Items that copying, merging and dumping may walk per byte of the file
// (and for the first bytes): far above what any file needs, far below what
// a count the bytes do not hold would cost.
constexpr uint64_t WORK_PER_BYTE = 1024;

// Each check takes a file and a directory of its own to save into (made when
// missing); "" when the loader behaved, else what went wrong. No save may
// leave a temporary file behind.

// A db file of any kind: load, dump, save, reload and compare, merge into an
// empty db and copy its values.
std::string CheckDbFile(const std::filesystem::path &file, const std::filesystem::path &scratch);
// A base file (a day or a virtual route): load, read every accessor and every
// trip's stop records, balanced counts and passing times (the same values),
// sort, set a virtual route's date, save with a trip flag set as it was, reload and compare; a failed save must
// leave the file as it was.
std::string CheckBaseFile(const std::filesystem::path &file, const std::filesystem::path &scratch);
// The divisor a trip's balancing must find: the largest d from largest down
// to 1 whose shares (every term / d, truncated) reach rest, found by trying
// every one in turn; 0 when none does.
int64_t EveryDivisorTried(const std::vector<int64_t> &terms, int64_t largest, int64_t rest);
// "" when the balancing of trip t finds the divisor that trying every one
// finds for the trip's raw counts (or has none to find); else what differs.
std::string BalancingDivisorTrouble(Qdb_handle d, int t);

// A "map.ini": read, and when read, write and read back the same range.
std::string CheckMapIni(const std::filesystem::path &file, const std::filesystem::path &scratch);

// A report definition (".qrp"): load, and when loaded, save and load back the same settings.
std::string CheckReportDefinition(const std::filesystem::path &file, const std::filesystem::path &scratch);
// A field set (".qcf"): read, and when read, write and read back the same fields.
std::string CheckFieldSet(const std::filesystem::path &file, const std::filesystem::path &scratch);

// The check for a corpus file by the name of its folder ("db", "basefile",
// "mapini", "qrp", "qcf"); null for another folder.
using Check = std::string (*)(const std::filesystem::path &, const std::filesystem::path &);
Check CheckForFolder(const std::string &folder);

} // namespace loadercheck
