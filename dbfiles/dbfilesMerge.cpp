// Merging two item trees (db_copy_structure), copying values between trees
// that match by name and class (db_copy_data), and the diagnostic dump
// (db_print_sub_tree). A base-file save uses the first two to keep fields that
// only an older file has.
#include "dbfiles/dbfilesInt.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char *COPY_STRUCTURE = "db_copy_structure";
const char *COPY_DATA = "db_copy_data";
const char *COPY_SUB_TREE = "db_copy_sub_tree_data";
const char *PRINT = "db_print_sub_tree";

// The first sub-item of parent with the same name and class as wanted, or -1.
long find_match(const Db_item &parent, const Db_item &wanted)
{
    for (size_t i = 0; i < parent.subitems.size(); ++i) {
        const Db_item &sub = parent.subitems[i];
        if (DB_KIND(sub.kind) == DB_KIND(wanted.kind) && strcmp(sub.name, wanted.name) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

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
    for (const Db_item &sub : source.subitems) {
        long match = find_match(*into, sub);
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

int copy_value(Db_state *source, Db_state *target, int level, int target_kind)
{
    Db_value value;
    int rc = db_get_data(source, level, source_list.data(), &value, nullptr, nullptr);
    if (rc != 0)
        return rc;
    return db_set_data(target, level, target_list.data(), &value, target_kind);
}

// Copies the values below source and into, addressed by the first level
// entries of the two index lists.
int copy_sub_tree(Db_state *source, Db_state *target, const Db_item &from, const Db_item &into, int level, int mode)
{
    if (!db_is_compound(from.kind) && !db_is_compound(into.kind)) {
        int from_bytes = db_scalar_size(from.kind), into_bytes = db_scalar_size(into.kind);
        if (from_bytes != into_bytes && mode == 0)
            return db_fail(DB_ERROR_BAD_ARGUMENT,
                           "%s: target for %s has %d bytes source is %d bytes and size changes are not permitted",
                           COPY_SUB_TREE, from.name, into_bytes, from_bytes);
        if (from_bytes > into_bytes)
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: target for %s has only %d bytes (source is %d bytes)",
                           COPY_SUB_TREE, from.name, into_bytes, from_bytes);
        return copy_value(source, target, level, into.kind);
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
        for (uint32_t element = 0; element < from.count; ++element) {
            source_list[level] = target_list[level] = static_cast<int32_t>(element);
            int rc = copy_sub_tree(source, target, from.subitems[0], into.subitems[0], level + 1, mode);
            if (rc != 0)
                return rc;
        }
        return 0;
    }
    for (size_t i = 0; i < from.subitems.size(); ++i) {
        const Db_item &sub = from.subitems[i];
        long match = find_match(into, sub);
        if (match < 0)
            continue;
        const Db_item &found = into.subitems[static_cast<size_t>(match)];
        source_list[level] = static_cast<int32_t>(i);
        target_list[level] = static_cast<int32_t>(match);
        int rc;
        if (db_is_compound(sub.kind)) {
            rc = copy_sub_tree(source, target, sub, found, level + 1, mode);
        } else {
            if ((sub.kind & 0xffff) != (found.kind & 0xffff) && mode == 0)
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: field size differs for \"%s\"", COPY_SUB_TREE, sub.name);
            rc = copy_value(source, target, level + 1, found.kind);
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
    // Array elements one by one, each through the element type.
    for (uint32_t i = 0; i < value.dv_uint32; ++i) {
        print_list[static_cast<size_t>(level)] = static_cast<int32_t>(i);
        print_item(dump, level + 1);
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
    return merge_sub_tree(target, *source->base, target->base.get(), 0, mode);
}

int db_copy_data(Db_handle source, Db_handle target, int mode)
{
    if (!db_verify_handle(COPY_DATA, source) || !db_verify_handle(COPY_DATA, target))
        return DB_ERROR_BAD_CONTENT;
    if (!source->base || !target->base)
        return 0;
    if (!grow_lists(1))
        return DB_ERROR_NO_MEMORY;
    return copy_sub_tree(source, target, *source->base, *target->base, 0, mode);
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
    Dump dump{db, flags, out, callback};
    print_item(dump, level);
    return dump.first_error;
}
