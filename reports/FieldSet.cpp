// Field sets: the vocabulary of collectable fields, the default selection and
// the ".qcf" file.
#include "reports/FieldSet.h"

#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesPath.h"
#include "reports/DbFile.h"

namespace fs = std::filesystem;

// The vocabulary of 41 fields. FieldDescription searches it front to back, and the editor lists it
// in this order, so moving an entry changes that list. The names are stored in field set files and
// used as column headings, so renaming one stops older files from resolving that name.
const std::array<CollectField, COLLECT_FIELD_COUNT> CollectFields = {{
    {"Date MLT0", "Date [YYYY/MM/DD] and Moment Leaving Timetable [HH:MM:SS] at initial stop"},
    {"Date", "Schedule date of trip"},
    {"MLT[NML]", "Moment Leaving Timetable at initial stop"},
    {"From stop", "Rank number of initial stop of trip"},
    {"To stop", "Rank number of final stop of trip"},
    {"Stop", "Rank number of stop"},
    {"MLTP", "Moment Leaving Timetable at Preceding stop"},
    {"MLAP", "Moment Leaving Actually at Preceding stop"},
    {"TDMA", "Time Delay in Module Actually"},
    {"MAT", "Moment Arrival Timetable"},
    {"MAA", "Moment Arrival Actually"},
    {"TDSA", "Time Delay at Stop Actually"},
    {"TCA", "Time Control Actually"},
    {"NP", "Number of Passengers in vehicle on arrival at this stop"},
    {"NPAA", "Number of Passengers Alighting Actually"},
    {"NPBA", "Number of Passengers Boarding Actually"},
    {"NPAAB", "Number of Passengers Alighting Actually Balanced"},
    {"NPBAB", "Number of Passengers Boarding Actually Balanced"},
    {"TSA", "Time at Stop Actually"},
    {"MLT", "Moment Leaving Timetable"},
    {"MLA", "Moment Leaving Actually"},
    {"TMA", "Time Module Actually"},
    {"Vehicle", "Vehicle number"},
    {"Driver", "Driver number"},
    {"Shift T", "Shift according to the Timetable"},
    {"Shift A", "Observed shift"},
    {"Bequeathed", "Number of passengers bequeathed to next trip"},
    {"Inherited", "Number of passengers inherited from previous trip"},
    {"Comment flag times", "Text"},
    {"Comment flag passengers", "Text"},
    {"MLN", "Module name (name of the stop)"},
    {"MSN", "Module short-name (two letter name)"},
    {"MCC", "Module Company Code (number of the stop)"},
    {"Lat", "NS coordinate in WGS84"},
    {"Lon", "EW coordinate in WGS84"},
    {"X", "Distance East of local geographical reference point"},
    {"Y", "Distance North of local geographical reference point"},
    {"R", "Radius of stop area in m"},
    {"DM", "Distance of stop from beginning of route"},
    {"NTA", "Rank number of the trip"},
    {"CT", "Trip number in the company system"},
}};

// Builds a new vector on each call, so a caller may change it freely. The 22 names are all taken
// from CollectFields; the other 19 fields, such as Date, MLT[NML], the balanced counts, the
// comment flags and the stop coordinates, are left out.
std::vector<std::string> DefaultFieldSelection()
{
    return {"Date MLT0", "From stop", "To stop", "Stop", "MLTP",    "MLAP",   "TDMA",    "MAT",
            "MAA",       "TDSA",      "TCA",     "NP",   "NPAA",    "NPBA",   "TSA",     "MLT",
            "MLA",       "TMA",       "Vehicle", "Driver", "Shift T", "Shift A"};
}

// Linear, case-sensitive search for an exact match, for example "NP" but not "np" or "NP ". The
// pointer it returns refers to a string literal of the table, so it stays valid for the whole run.
const char *FieldDescription(std::string_view name)
{
    for (const CollectField &field : CollectFields)
        if (name == field.name)
            return field.description;
    return nullptr;
}

// Takes name as a bare name and always appends the extension: "weekday" in directory d gives
// d/weekday.qcf, and "a.qcf" gives d/a.qcf.qcf.
fs::path FieldSetFilePath(const fs::path &directory, std::string_view name)
{
    return directory / (std::string(name) + FIELD_SET_EXTENSION);
}

namespace {

// Used for the two version parts, so that a value padded with blanks still compares equal to "1"
// or "0".
std::string TrimmedText(Db_handle db, const char *path)
{
    return db_trim_text(db_get_deep_field_text(db, path));
}

} // namespace

bool ReadFieldSet(const fs::path &file, std::vector<std::string> &fields, std::string &message)
{
    // Cleared before anything else, and every false return below comes before the first push_back.
    // A failed read therefore always leaves the list empty.
    fields.clear();
    const std::string name = file.string();
    DbFilePtr db = LoadDbFile(name, FIELD_SET_BASE_ITEM, "field set", message);
    // The message is the one that LoadDbFile gave, which covers both a file that cannot be read
    // and a file of another base item.
    if (!db)
        return false;
    const std::string major = TrimmedText(db.get(), "version/major");
    const std::string minor = TrimmedText(db.get(), "version/minor");
    // The versions are compared as trimmed text. A file with major 2, minor 0 fails with "(2,0)"
    // in its message, and so does a file whose version item is missing and gives no text.
    if (major != std::to_string(FIELD_SET_MAJOR_VERSION) || minor != std::to_string(FIELD_SET_MINOR_VERSION)) {
        message = "File " + name + " has bad version (" + major + "," + minor + ")\r\nRequired version is " +
                  std::to_string(FIELD_SET_MAJOR_VERSION) + "," + std::to_string(FIELD_SET_MINOR_VERSION) + ")";
        return false;
    }
    // A file without fields holds an empty selection; fields of another make
    // would give texts that are no names.
    int32_t index[2];
    int kind = 0;
    // index receives up to two levels of position and kind the item's type. Only a found item is
    // checked; without one the function reaches true with an empty selection.
    if (db_find_deep_field(db.get(), "fields", index, 2, &kind) == 1) {
        int element = 0;
        // Checks that the element descriptor called "field" is a text, before any element is read.
        if (DB_KIND(kind) != DB_ARRAY || db_find_index(db.get(), 1, index, &element, "field") != 0 ||
            DB_KIND(element) != DB_ASCII) {
            message = "File \"" + name + "\": its item \"fields\" is no list of field names";
            return false;
        }
        // No more than a field set is written with.
        Db_value count{};
        // The stored count is checked only when it can be read. Otherwise the loop below ends at
        // the first element that has no text.
        if (db_get_data(db.get(), 1, index, &count, nullptr, nullptr) == 0 &&
            count.dv_uint32 > MAX_FIELD_SET_FIELDS) {
            message = "File \"" + name + "\" holds " + std::to_string(count.dv_uint32) +
                      " fields; a field set holds at most " + std::to_string(MAX_FIELD_SET_FIELDS);
            return false;
        }
        // Reads "fields/[0]", "fields/[1]" and so on, trimming each one, until the path gives no
        // text, which is the end of the array.
        for (int i = 0;; i++) {
            const std::string path = "fields/[" + std::to_string(i) + "]";
            const char *text = db_get_deep_field_text(db.get(), path.c_str());
            if (text == nullptr)
                break;
            fields.push_back(db_trim_text(text));
        }
    }
    return true;
}

bool WriteFieldSet(const fs::path &file, const std::vector<std::string> &fields, std::string &message)
{
    const std::string name = file.string();
    // Both limits are checked before any db object is made, so a refused selection never touches
    // the disk.
    if (fields.size() > MAX_FIELD_SET_FIELDS) {
        message = "Field set \"" + name + "\" not saved: it holds " + std::to_string(fields.size()) +
                  " fields; a field set holds at most " + std::to_string(MAX_FIELD_SET_FIELDS);
        return false;
    }
    for (const std::string &field : fields) {
        // 32 bytes is the size of a String32. A name with an embedded NUL is refused as well,
        // because c_str() would cut it short when it is filled in.
        if (field.size() > MAX_FIELD_NAME_BYTES || field.find('\0') != std::string::npos) {
            message = "Field set \"" + name + "\" not saved: the field name \"" + field + "\" is longer than " +
                      std::to_string(MAX_FIELD_NAME_BYTES) + " bytes";
            return false;
        }
    }
    // Every db failure after this point reports db_error_message under the file's name. The lambda
    // returns false, so it can be written as return fail().
    auto fail = [&] {
        message = "Cannot save field set \"" + name + "\": " + db_error_message;
        return false;
    };
    DbFilePtr db = NewDbFile(name, FIELD_SET_BASE_ITEM);
    if (!db)
        return fail();
    // The structure is declared in full before any value is filled: two Uint8 items, then the
    // array sized to fields.size() with String32 elements called "field". The element paths filled
    // below depend on that size.
    if (db_add_deep_field(db.get(), "version/major", DB_UINT8, 0) < 0 ||
        db_add_deep_field(db.get(), "version/minor", DB_UINT8, 0) < 0 ||
        db_add_deep_field(db.get(), "fields", DB_ARRAY, static_cast<int>(fields.size())) < 0 ||
        db_add_deep_field(db.get(), "fields/field", DB_STRING(32), 0) < 0)
        return fail();
    // Values are passed as text, "1" and "0", for the library to convert to Uint8.
    if (db_fill_deep_field(db.get(), "version/major", DB_UINT8, std::to_string(FIELD_SET_MAJOR_VERSION).c_str()) != 0 ||
        db_fill_deep_field(db.get(), "version/minor", DB_UINT8, std::to_string(FIELD_SET_MINOR_VERSION).c_str()) != 0)
        return fail();
    for (std::size_t i = 0; i < fields.size(); i++) {
        const std::string path = "fields/[" + std::to_string(i) + "]";
        if (db_fill_deep_field(db.get(), path.c_str(), DB_STRING(32), fields[i].c_str()) != 0)
            return fail();
    }
    // A successful save short-circuits to true. A failed one calls fail(), which sets the message
    // and gives false.
    return SaveDbFile(db.get(), name) || fail();
}
