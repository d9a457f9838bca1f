// Merging two item trees (db_copy_structure), copying values between trees
// that match by name and class (db_copy_data), and the diagnostic dump
// (db_print_sub_tree). A base-file save uses the first two to keep fields that
// only an older file has.
#include "dbfiles/dbfilesInt.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

thread_local uint64_t db_items_walked = 0;

namespace {

const char *COPY_STRUCTURE = "db_copy_structure";
const char *COPY_DATA = "db_copy_data";
const char *COPY_SUB_TREE = "db_copy_sub_tree_data";
const char *PRINT = "db_print_sub_tree";

// Finds sub-items of one parent by name and class: the first sub-item with
// both is the match. Hashed, so that a parent of many members costs no
// search per member.
class Matcher {
public:
    explicit Matcher(const Db_item &parent)
    {
        places_.reserve(parent.subitems.size());
        for (size_t i = 0; i < parent.subitems.size(); ++i)
            add(parent.subitems[i], static_cast<long>(i));
    }
    // The index of the first sub-item with wanted's name and class, or -1.
    long find(const Db_item &wanted) const
    {
        auto found = places_.find(Key{DB_KIND(wanted.kind), std::string(wanted.name)});
        return found != places_.end() ? found->second : -1;
    }
    // Records a sub-item appended at index (an earlier one of its name and class stays the match).
    void add(const Db_item &item, long index) { places_.emplace(Key{DB_KIND(item.kind), std::string(item.name)}, index); }

private:
    struct Key {
        int kind_class;
        std::string name;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key) const
        {
            return std::hash<std::string>()(key.name) ^ static_cast<size_t>(key.kind_class);
        }
    };
    std::unordered_map<Key, long, KeyHash> places_;
};

// Whether an item's value takes any bytes: a scalar's and a Bitvector's do (a
// Bitvector of no bits takes one), a Structure's when a member's does, an
// Array's when it has elements and its element type's does. An item that
// takes none has no value to copy or print, however many elements it
// declares; its elements differ in nothing but their numbers. Answers are
// kept per item while the tree stays as it is.
class DataPresence {
public:
    bool holds_data(const Db_item &item)
    {
        const int kind_class = DB_KIND(item.kind);
        if (kind_class != DB_STRUCTURE && kind_class != DB_ARRAY)
            return true;
        auto known = known_.find(&item);
        if (known != known_.end())
            return known->second;
        bool holds = false;
        if (kind_class == DB_ARRAY) {
            holds = item.count > 0 && !item.subitems.empty() && holds_data(item.subitems[0]);
        } else {
            for (const Db_item &member : item.subitems)
                if (holds_data(member)) {
                    holds = true;
                    break;
                }
        }
        known_.emplace(&item, holds);
        return holds;
    }

private:
    std::unordered_map<const Db_item *, bool> known_;
};

// Adds a copy of source's kind and name (an Array with its count) under
// parent, or as the base item; returns its index or a negated error number.
int add_copy(Db_state *target, Db_item *parent, int parent_depth, const Db_item &source)
{
    int kind = DB_KIND(source.kind) == DB_BIT ? DB_BIT_KIND(static_cast<int>(parent->count)) : source.kind;
    int index = db_add_item(COPY_STRUCTURE, target, parent, parent_depth, kind, "-", 0);
    if (index < 0)
        return index;
    Db_item *item = parent != nullptr ? &parent->subitems[static_cast<size_t>(index)] : target->base.get();
    db_copy_name(item->name, source.name);
    if (DB_KIND(source.kind) == DB_ARRAY)
        db_set_count(item, source.count);
    return index;
}

int merge_sub_tree(Db_state *target, const Db_item &source, Db_item *into, int depth, int mode)
{
    Matcher matcher(*into);
    for (const Db_item &sub : source.subitems) {
        ++db_items_walked;
        long match = matcher.find(sub);
        if (match >= 0) {
            Db_item *found = &into->subitems[static_cast<size_t>(match)];
            if (DB_KIND(sub.kind) == DB_ARRAY && found->count != sub.count) {
                if (mode != 1)
                    return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: size differs for \"%s\"", COPY_STRUCTURE, sub.name);
                if (sub.count > found->count) {
                    db_set_count(found, sub.count);
                    db_release_data(target);  // the layout changed
                }
            } else if (!db_is_compound(sub.kind) && DB_KIND(sub.kind) != DB_BIT &&
                       DB_WIDTH(sub.kind) != DB_WIDTH(found->kind)) {
                if (mode != 1 || DB_KIND(sub.kind) == DB_TIME)
                    return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: field size differs for \"%s\"", COPY_STRUCTURE,
                                   sub.name);
                if (DB_WIDTH(sub.kind) > DB_WIDTH(found->kind)) {
                    found->kind = sub.kind;
                    db_release_data(target);
                }
            }
        } else {
            int index = add_copy(target, into, depth, sub);
            if (index < 0)
                return -index;
            match = index;
            matcher.add(into->subitems[static_cast<size_t>(match)], match);
        }
        if (db_is_compound(sub.kind)) {
            int rc = merge_sub_tree(target, sub, &into->subitems[static_cast<size_t>(match)], depth + 1, mode);
            if (rc != 0)
                return rc;
        }
    }
    return 0;
}

// The index lists of db_copy_data and of the dump, kept for the run.
thread_local std::vector<int32_t> source_list, target_list, print_list;

bool grow_lists(size_t entries)
{
    try {
        if (source_list.size() < entries)
            source_list.resize(entries);
        if (target_list.size() < entries)
            target_list.resize(entries);
    } catch (const std::bad_alloc &) {
        db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (expanding indexlists to %d entries)", COPY_SUB_TREE,
                static_cast<int>(entries));
        return false;
    }
    return true;
}

// One db_copy_data: the two dbs, the mode, and what it learnt of the trees.
struct Copy {
    Db_state *source;
    Db_state *target;
    int mode;
    DataPresence presence;
    // The matched sub-items of a source Structure or Bitvector, as (source
    // index, target index): all of them, and those whose source holds data.
    // A sub-item without data copies nothing and fails, if at all, the same
    // way every time (an array size that differs): it is walked once only.
    struct Visits {
        std::vector<std::pair<uint32_t, uint32_t>> all, with_data;
        bool walked = false;
    };
    std::unordered_map<const Db_item *, Visits> visits;

    const std::vector<std::pair<uint32_t, uint32_t>> &members_to_walk(const Db_item &from, const Db_item &into)
    {
        auto known = visits.find(&from);
        if (known == visits.end()) {
            Visits found;
            Matcher matcher(into);
            for (size_t i = 0; i < from.subitems.size(); ++i) {
                long match = matcher.find(from.subitems[i]);
                if (match < 0)
                    continue;
                std::pair<uint32_t, uint32_t> pair(static_cast<uint32_t>(i), static_cast<uint32_t>(match));
                found.all.push_back(pair);
                if (presence.holds_data(from.subitems[i]))
                    found.with_data.push_back(pair);
            }
            known = visits.emplace(&from, std::move(found)).first;
        }
        if (known->second.walked)
            return known->second.with_data;
        known->second.walked = true;
        return known->second.all;
    }
};

int copy_value(Copy &copy, int level, int target_kind)
{
    Db_value value;
    int rc = db_get_data(copy.source, level, source_list.data(), &value, nullptr, nullptr);
    if (rc != 0)
        return rc;
    return db_set_data(copy.target, level, target_list.data(), &value, target_kind);
}

// Copies the values below from and into, addressed by the first level
// entries of the two index lists. The work is bounded by the bytes of the
// source's values, not by the counts its tree declares.
int copy_sub_tree(Copy &copy, const Db_item &from, const Db_item &into, int level)
{
    ++db_items_walked;
    if (!db_is_compound(from.kind) && !db_is_compound(into.kind)) {
        int from_bytes = db_scalar_size(from.kind), into_bytes = db_scalar_size(into.kind);
        if (from_bytes != into_bytes && copy.mode == 0)
            return db_fail(DB_ERROR_BAD_ARGUMENT,
                           "%s: target for %s has %d bytes source is %d bytes and size changes are not permitted",
                           COPY_SUB_TREE, from.name, into_bytes, from_bytes);
        if (from_bytes > into_bytes)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: target for %s has only %d bytes (source is %d bytes)",
                           COPY_SUB_TREE, from.name, into_bytes, from_bytes);
        return copy_value(copy, level, into.kind);
    }
    if (DB_KIND(from.kind) != DB_KIND(into.kind))
        return 0;
    if (!grow_lists(static_cast<size_t>(level) + 1))
        return DB_ERROR_NO_MEMORY;
    if (DB_KIND(from.kind) == DB_ARRAY) {
        if (from.count != into.count)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: array size differs for \"%s\"", COPY_SUB_TREE, from.name);
        if (from.subitems.empty() || into.subitems.empty() ||
            DB_KIND(from.subitems[0].kind) != DB_KIND(into.subitems[0].kind))
            return 0;
        // Elements without data copy nothing: the first stands for them all.
        const uint32_t elements = copy.presence.holds_data(from.subitems[0]) ? from.count : std::min(from.count, 1u);
        for (uint32_t element = 0; element < elements; ++element) {
            source_list[level] = target_list[level] = static_cast<int32_t>(element);
            int rc = copy_sub_tree(copy, from.subitems[0], into.subitems[0], level + 1);
            if (rc != 0)
                return rc;
        }
        return 0;
    }
    for (const auto &[i, match] : copy.members_to_walk(from, into)) {
        const Db_item &sub = from.subitems[i];
        const Db_item &found = into.subitems[match];
        source_list[level] = static_cast<int32_t>(i);
        target_list[level] = static_cast<int32_t>(match);
        int rc;
        if (db_is_compound(sub.kind)) {
            rc = copy_sub_tree(copy, sub, found, level + 1);
        } else {
            ++db_items_walked;
            if ((sub.kind & 0xffff) != (found.kind & 0xffff) && copy.mode == 0)
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: field size differs for \"%s\"", COPY_SUB_TREE, sub.name);
            rc = copy_value(copy, level + 1, found.kind);
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

// ---- The dump ----

struct Dump {
    Db_state *db;
    int flags;
    FILE *out;
    Db_text_callback callback;
    int first_error = 0;
    DataPresence presence;
    // The members of a Structure that hold data, and whether it was shown before.
    struct Showings {
        std::vector<uint32_t> with_data;
        bool shown = false;
    };
    std::unordered_map<const Db_item *, Showings> showings;

    // The members of structure to show: all of them the first time, only
    // those that hold data in later elements of an array (the others would
    // show again what the first element showed, their numbers apart).
    std::vector<uint32_t> members_to_show(const Db_item &structure)
    {
        Showings &showing = showings[&structure];
        if (showing.shown)
            return showing.with_data;
        showing.shown = true;
        std::vector<uint32_t> all;
        for (uint32_t i = 0; i < structure.subitems.size(); ++i) {
            all.push_back(i);
            if (presence.holds_data(structure.subitems[i]))
                showing.with_data.push_back(i);
        }
        return all;
    }

    void emit(const char *text) const
    {
        if (out != nullptr)
            fputs(text, out);
        if (callback != nullptr)
            callback(text);
    }
    void emit(const std::string &text) const { emit(text.c_str()); }
};

std::string hex_bytes(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && i % 4 == 0)
            text += '_';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The value's bytes from the most significant: the stored bytes of a scalar
// (numbers are stored most significant first), the 32-bit count of a compound
// item, one byte for a Bit.
std::string hex_value(const Db_state *db, const Db_address &at, const Db_value &value)
{
    const Db_item *item = at.item;
    if (db_is_compound(item->kind) || DB_KIND(item->kind) == DB_BIT) {
        uint32_t v = value.dv_uint32;
        unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        return DB_KIND(item->kind) == DB_BIT ? hex_bytes(bytes + 3, 1) : hex_bytes(bytes, 4);
    }
    size_t n = static_cast<size_t>(db_scalar_size(item->kind));
    if (!db->data || at.offset > db->data_size || n > db->data_size - at.offset)
        return "?";
    return hex_bytes(db->data.get() + at.offset, n);
}

void print_item(Dump &dump, int level)
{
    ++db_items_walked;
    Db_value value;
    int kind;
    char name[DB_NAME_SIZE];
    std::string line;
    if (dump.flags & DB_PRINT_INDEXLIST)
        line += db_indexlist_text(level, print_list.data());
    int rc = db_get_data(dump.db, level, print_list.data(), &value, &kind, name);
    Db_address at;
    if (rc == 0)
        rc = db_lookup_indexlist(PRINT, dump.db, level, print_list.data(), &at);
    if (rc != 0) {
        const char *colon = strchr(db_error_message, ':');
        dump.emit(line + " {" + (colon != nullptr ? colon + 1 : db_error_message) + "}\n");
        if (dump.first_error == 0)
            dump.first_error = rc;
        return;
    }
    const bool compound = db_is_compound(kind);
    if (!(compound && (dump.flags & DB_PRINT_NO_COMPOUND))) {
        line += " {";
        if (dump.flags & DB_PRINT_KIND) {
            const char *type = db_type_name(kind);
            line += ' ';
            line += type != nullptr ? type : "?";
        }
        if (dump.flags & DB_PRINT_NAME)
            line += std::string(" [name=\"") + name + "\"]";
        if (dump.flags & DB_PRINT_HEXVAL)
            line += " [hexval=" + hex_value(dump.db, at, value) + "]";
        if (dump.flags & DB_PRINT_FORMAT) {
            const char *format = db_write_format(kind);
            line += std::string(" [format=\"") + (format != nullptr ? format : "?") + "\"]";
        }
        if (compound) {
            line += " [subitemcount=\"" + std::to_string(value.dv_uint32) + "\"]}\n";
        } else if (dump.flags & DB_PRINT_VALUE) {
            const char *text = db_printf(kind, &value);
            line += std::string(" [value=\"") + (text != nullptr ? text : "?") + "\"]}\n";
        } else {
            line += "}\n";
        }
        dump.emit(line);
    }
    if (!compound)
        return;
    try {
        if (print_list.size() < static_cast<size_t>(level) + 1)
            print_list.resize(static_cast<size_t>(level) + 1);
    } catch (const std::bad_alloc &) {
        int error = db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (expanding indexlist to %d entries)", PRINT,
                            level + 1);
        if (dump.first_error == 0)
            dump.first_error = error;
        return;
    }
    const Db_item &item = *at.item;
    const uint32_t count = value.dv_uint32;
    auto print_sub_item = [&dump, level](uint32_t i) {
        print_list[static_cast<size_t>(level)] = static_cast<int32_t>(i);
        print_item(dump, level + 1);
    };
    switch (DB_KIND(kind)) {
    case DB_ARRAY: {
        // Elements one by one, each through the element type; elements
        // without data differ in nothing but their numbers, so the first
        // stands for them all.
        const bool with_data = !item.subitems.empty() && dump.presence.holds_data(item.subitems[0]);
        const uint32_t shown = with_data ? count : std::min(count, 1u);
        for (uint32_t i = 0; i < shown; ++i)
            print_sub_item(i);
        if (shown < count && !(dump.flags & DB_PRINT_NO_COMPOUND)) {
            std::string rest;
            if (dump.flags & DB_PRINT_INDEXLIST) {
                print_list[static_cast<size_t>(level)] = static_cast<int32_t>(shown);
                rest = db_indexlist_text(level + 1, print_list.data());
                print_list[static_cast<size_t>(level)] = static_cast<int32_t>(count - 1);
                rest = rest + " .. " + db_indexlist_text(level + 1, print_list.data());
            }
            dump.emit(rest + " {" + std::to_string(count - shown) + " more elements without data, like the first}\n");
        }
        break;
    }
    case DB_STRUCTURE:
        for (uint32_t i : dump.members_to_show(item))
            print_sub_item(i);
        break;
    default:  // the bits of a Bitvector
        for (uint32_t i = 0; i < count; ++i)
            print_sub_item(i);
        break;
    }
}

} // namespace

int db_copy_structure(Db_handle source, Db_handle target, int mode)
{
    if (!db_verify_handle(COPY_STRUCTURE, source) || !db_verify_handle(COPY_STRUCTURE, target))
        return DB_ERROR_BAD_CONTENT;
    if (!source->base)
        return 0;
    if (int rc = db_own_tree(COPY_STRUCTURE, target); rc != 0)
        return rc;
    if (target->base && DB_KIND(target->base->kind) != DB_KIND(source->base->kind))
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: incompatible root nodes", COPY_STRUCTURE);
    if (!target->base) {
        int index = add_copy(target, nullptr, 0, *source->base);
        if (index < 0)
            return -index;
    }
    try {
        return merge_sub_tree(target, *source->base, target->base.get(), 0, mode);
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory", COPY_STRUCTURE);
    }
}

int db_copy_data(Db_handle source, Db_handle target, int mode)
{
    if (!db_verify_handle(COPY_DATA, source) || !db_verify_handle(COPY_DATA, target))
        return DB_ERROR_BAD_CONTENT;
    if (!source->base || !target->base)
        return 0;
    if (!grow_lists(1))
        return DB_ERROR_NO_MEMORY;
    try {
        Copy copy{source, target, mode, {}, {}};
        return copy_sub_tree(copy, *source->base, *target->base, 0);
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory", COPY_DATA);
    }
}

int db_print_sub_tree(Db_handle db, int level, int flags, FILE *out, Db_text_callback callback)
{
    if (!db_verify_handle(PRINT, db))
        return DB_ERROR_BAD_CONTENT;
    if (level < 0)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad level (%d)", PRINT, level);
    if (!db->base)
        return 0;  // an empty db has no lines
    try {
        if (print_list.size() < static_cast<size_t>(level) + 1)
            print_list.resize(static_cast<size_t>(level) + 1);
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (expanding indexlist to %d entries)", PRINT, level + 1);
    }
    try {
        Dump dump{db, flags, out, callback, 0, {}, {}};
        print_item(dump, level);
        return dump.first_error;
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory", PRINT);
    }
}
