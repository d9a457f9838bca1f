// Path access to db files: slash paths resolved into index lists over the
// tree operations of dbfiles.h. The trees walked here may come from files,
// so every structural surprise is an error with a message, never an abort.
#include "dbfiles/dbfilesPath.h"

#include "dbfiles/dbfilesInt.h"
#include "dbfiles/qdbInt.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The path's elements, the path cut to its longest length first.
struct PathElements {
    std::vector<std::string_view> elements;
    std::string text;  // owns what the elements point into
};

// Cuts the path to DB_PATH_MAX_LENGTH characters and splits it at every '/', keeping empty
// elements. "a//b" gives "a", "", "b"; "a/" gives "a", ""; "" gives no elements, which callers
// report as an empty path.
PathElements SplitPath(const char *path)
{
    PathElements split;
    // strnlen stops at the limit, so a longer path is cut rather than refused.
    split.text.assign(path, strnlen(path, DB_PATH_MAX_LENGTH));
    std::string_view rest(split.text);
    if (rest.empty())
        return split;
    for (;;) {
        size_t slash = rest.find('/');
        split.elements.push_back(rest.substr(0, slash));
        // Without a further slash, substr(0, npos) took the whole rest, so this was the last
        // element.
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return split;
}

// A selector "[n]" with n >= 0 consumes the whole element; anything else is a name.
bool IsSelector(std::string_view element, int32_t *number)
{
    // A size below 3 rules out "[]". from_chars on the digits between the brackets refuses a
    // leading '+', trailing characters and values beyond int32_t. "[-1]" parses but fails the n <
    // 0 test, so it becomes a name. "[03]" selects 3.
    if (element.size() < 3 || element.front() != '[' || element.back() != ']')
        return false;
    const char *first = element.data() + 1;
    const char *last = element.data() + element.size() - 1;
    int32_t n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || n < 0)
        return false;
    *number = n;
    return true;
}

// Only these kinds count as holding sub-items when a path continues past a level.
bool IsCompound(int kind)
{
    int k = DB_KIND(kind);
    return k == DB_STRUCTURE || k == DB_ARRAY || k == DB_BITVECTOR;
}

// Resolves elements into indexlist (capacity entries) as db_find_deep_field
// documents; fn names the public operation in messages. Returns the entry
// count or -1.
int Resolve(const char *fn, Db_handle db, const char *path, const PathElements &split, int32_t *indexlist,
            int capacity, int *kind_out)
{
    const auto &elements = split.elements;
    // An empty path or a trailing '/' fails here before any lookup. "a/" yields a last element "",
    // which names nothing.
    if (elements.empty() || elements.back().empty()) {
        db_fail(DB_ERROR_BAD_ARGUMENT, "%s: path \"%s\" names no item", fn, path);
        return -1;
    }
    // The capacity check comes before any write into indexlist. So a null indexlist, which
    // db_find_deep_field turns into capacity 0, fails here for every path that has an element.
    if (static_cast<int>(elements.size()) > capacity) {
        db_fail(DB_ERROR_BAD_ARGUMENT, "%s: path \"%s\" is deeper than %d levels", fn, path, capacity);
        return -1;
    }
    int kind = 0;        // of the last item found by name
    bool known = false;  // kind describes the item reached (not after a selector)
    for (size_t level = 0; level < elements.size(); ++level) {
        std::string_view element = elements[level];
        int32_t number = 0;
        if (IsSelector(element, &number)) {
            indexlist[level] = number;
            known = false;
        } else {
            std::string name(element);
            int found_kind = 0;
            // The first level entries of indexlist, filled by earlier iterations, address the item
            // whose sub-items are searched.
            int index = db_find_index(db, static_cast<int>(level), indexlist, &found_kind, name.c_str());
            if (index < 0)
                return -1;  // the message lists what there is
            indexlist[level] = index;
            kind = found_kind;
            known = true;
        }
        // A level that a '/' follows must hold sub-items. After a selector the
        // next lookup by name checks the element itself.
        if (level + 1 < elements.size() && known && !IsCompound(kind)) {
            // For "version/major" where version is an Int, this fails at level 0 without looking
            // up "major".
            db_fail(DB_ERROR_BAD_ARGUMENT, "%s: path \"%s\": item \"%.*s\" holds no items", fn, path,
                    static_cast<int>(element.size()), element.data());
            return -1;
        }
    }
    // This is the kind of the last item found by name, so "fields/[3]" reports the kind of fields
    // itself.
    if (kind_out != nullptr)
        *kind_out = kind;
    return static_cast<int>(elements.size());
}

// This is a per-thread buffer that db_get_data fills and db_printf reads, so calls on different
// threads do not share it.
thread_local Db_value deep_value;

} // namespace

// Walks the leading levels by name, creates the first missing one and all after it as Structures,
// then adds the leaf. For "a/b/c" with only a existing: a is found, b is created under [a], and c
// is added under [a, b]. Selectors are not recognised here: "[3]" is looked up or created as a
// name.
int db_add_deep_field(Db_handle db, const char *path, int kind, int arrayrange)
{
    const char *fn = "db_add_deep_field";
    if (!db_verify_handle(fn, db))
        return -DB_ERROR_BAD_CONTENT;
    if (path == nullptr)
        path = "";
    PathElements split = SplitPath(path);
    const auto &elements = split.elements;
    if (elements.empty())
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: empty path", fn);
    // -db_fail negates the error number that db_fail returns, matching the negated errors of
    // db_add_field.
    if (static_cast<int>(elements.size()) > DB_PATH_ADD_LEVELS)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: path \"%s\" is deeper than %d levels", fn, path,
                        DB_PATH_ADD_LEVELS);
    int32_t indexlist[DB_PATH_ADD_LEVELS];
    size_t level = 0;
    const size_t leaf = elements.size() - 1;
    // Existing levels, by name.
    for (; level < leaf; ++level) {
        std::string name(elements[level]);
        int found_kind = 0;
        // Looking up a missing name fails with a message; a new level follows,
        // so that message is not kept.
        int index = db_find_index(db, static_cast<int>(level), indexlist, &found_kind, name.c_str());
        // The first missing name ends the lookups. The creation loop below starts at this same
        // level, so every later level is new too.
        if (index < 0)
            break;
        if (!IsCompound(found_kind))
            return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: path \"%s\": item \"%s\" holds no items", fn, path,
                            name.c_str());
        indexlist[level] = index;
    }
    // Missing levels, as Structures.
    for (; level < leaf; ++level) {
        std::string name(elements[level]);
        // Each new Structure's index is stored before the next level is created, so that level is
        // created inside it. Structures get arrayrange 0.
        int index = db_add_field(db, static_cast<int>(level), indexlist, DB_STRUCTURE, name.c_str(), 0);
        if (index < 0)
            return index;
        indexlist[level] = index;
    }
    std::string name(elements[leaf]);
    // No lookup of the leaf is made, so an existing name is defined again.
    return db_add_field(db, static_cast<int>(leaf), indexlist, kind, name.c_str(), arrayrange);
}

int db_value_from_text(int kind, const char *text, Db_value *value)
{
    const char *fn = "db_fill_deep_field";
    *value = Db_value{};
    if (text == nullptr)
        text = "";
    // The kind's width counts bytes less one. Width 0 gives 8 bits: DB_INT then accepts -128..127
    // and DB_UINT accepts 0..255. Width 3 gives 32 bits. Width 4 gives 40 bits and is refused
    // below.
    const int bits = 8 * (DB_WIDTH(kind) + 1);
    switch (DB_KIND(kind)) {
    case DB_INT:
    case DB_UINT: {
        const bool is_signed = DB_KIND(kind) == DB_INT;
        const char *first = text;
        const char *last = text + strlen(text);
        int64_t n = 0;
        auto [end, ec] = std::from_chars(first, last, n);
        // first == last rejects empty text. from_chars also rejects "+5", " 5" and "5 ".
        if (ec != std::errc() || end != last || first == last)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: value \"%s\" is not a decimal integer", fn, text);
        int64_t lowest = 0, highest = 0;
        if (bits > 32)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: kind %02x is wider than 32 bits", fn, kind);
        if (is_signed) {
            lowest = -(int64_t{1} << (bits - 1));
            highest = (int64_t{1} << (bits - 1)) - 1;
        } else {
            // Unsigned kinds keep lowest 0, so "-1" parses but is refused by the range test.
            highest = (int64_t{1} << bits) - 1;
        }
        if (n < lowest || n > highest)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: value %s does not fit kind %02x (%lld .. %lld)", fn, text, kind,
                           static_cast<long long>(lowest), static_cast<long long>(highest));
        if (is_signed)
            value->dv_int32 = static_cast<int32_t>(n);
        else
            value->dv_uint32 = static_cast<uint32_t>(n);
        return 0;
    }
    case DB_ASCII:
        // The value was zeroed at the start, so the bytes of value after the copied text stay
        // zero.
        memcpy(value->dv_text, text, strnlen(text, DB_PATH_TEXT_LIMIT));
        return 0;
    default:
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: no conversion from text for kind %02x", fn, kind);
    }
}

// The path is resolved before the text is converted, so a bad path is reported even when the text
// is bad too.
int db_fill_deep_field(Db_handle db, const char *path, int kind, const char *value)
{
    const char *fn = "db_fill_deep_field";
    if (!db_verify_handle(fn, db))
        return DB_ERROR_BAD_CONTENT;
    if (path == nullptr)
        path = "";
    PathElements split = SplitPath(path);
    int32_t indexlist[DB_PATH_FILL_LEVELS];
    // A failed resolution returns -1 whatever number its message carries.
    int count = Resolve(fn, db, path, split, indexlist, DB_PATH_FILL_LEVELS, nullptr);
    if (count < 0)
        return -1;
    Db_value converted;
    int rc = db_value_from_text(kind, value, &converted);
    if (rc != 0)
        return rc;
    return db_set_data(db, count, indexlist, &converted, kind);
}

int db_find_deep_field(Db_handle db, const char *path, int32_t *indexlist, int capacity, int *kind)
{
    const char *fn = "db_find_deep_field";
    if (!db_verify_handle(fn, db))
        return -1;
    if (path == nullptr)
        path = "";
    if (indexlist == nullptr)
        capacity = 0;
    PathElements split = SplitPath(path);
    return Resolve(fn, db, path, split, indexlist, capacity, kind);
}

const char *db_get_deep_field_text(Db_handle db, const char *path)
{
    const char *fn = "db_get_deep_field_text";
    if (!db_verify_handle(fn, db))
        return nullptr;
    if (path == nullptr)
        path = "";
    PathElements split = SplitPath(path);
    int32_t indexlist[DB_PATH_FILL_LEVELS];
    int count = Resolve(fn, db, path, split, indexlist, DB_PATH_FILL_LEVELS, nullptr);
    // Resolve returns either -1 or at least 1, so this only catches failure.
    if (count < 1)
        return nullptr;
    int kind = 0;
    if (db_get_data(db, count, indexlist, &deep_value, &kind, nullptr) != 0)
        return nullptr;
    return db_printf(kind, &deep_value);
}

// For example, "  AB\t\n" gives "AB", and nullptr gives an empty string.
std::string db_trim_text(const char *text)
{
    if (text == nullptr)
        return {};
    std::string_view view(text);
    // The cast to unsigned char keeps bytes of 128 and above from comparing as negative, so they
    // stay.
    auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (!view.empty() && blank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && blank(view.back()))
        view.remove_suffix(1);
    return std::string(view);
}

const char *StripLeadingUnderscores(const char *text)
{
    return qdb_strip_id(text);
}
