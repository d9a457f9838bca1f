// The db file layer's item tree: handles, the kinds table, adding and finding
// items, index-list lookup, data sizes and the value operations. Reading and
// writing files is in dbfilesFile.cpp, value coding and printing in
// dbfilesValue.cpp, tree merging and the dump in dbfilesMerge.cpp.
#include "dbfiles/dbfilesInt.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

thread_local char db_error_message[DB_ERROR_MESSAGE_SIZE];
thread_local int db_error_number;

namespace {

// Shared by all dbs of the run, on every thread: the first anonymous name is ___1___.
std::atomic<int> anonymous_counter{0};

// Handles alive now, on any thread. A handle is checked against this set
// before its magic is read, so a stale or foreign pointer is refused without
// touching its memory.
// A set of handles in one table: open addressing, linear probing, at most
// half full, an entry removed by moving back those after it that belong
// before it. Every file loaded adds a handle and every close removes one: a
// node made and freed each time, as a node-based set has, cost more than the
// rest of the bookkeeping.
class HandleSet {
public:
    size_t count(const Db_state *db) const
    {
        if (slots_.empty())
            return 0;
        for (size_t i = home(db);; i = next(i)) {
            if (slots_[i] == db)
                return 1;
            if (slots_[i] == nullptr)
                return 0;
        }
    }
    // Throws std::bad_alloc (the set is then as before).
    void insert(const Db_state *db)
    {
        if (2 * (used_ + 1) > slots_.size())
            grow();
        size_t i = home(db);
        for (; slots_[i] != nullptr; i = next(i))
            if (slots_[i] == db)
                return;
        slots_[i] = db;
        ++used_;
    }
    void erase(const Db_state *db)
    {
        if (slots_.empty())
            return;
        size_t i = home(db);
        for (; slots_[i] != db; i = next(i))
            if (slots_[i] == nullptr)
                return;
        // The entries after the hole, up to the next empty slot, that may not
        // lie between their home and the hole move into it.
        size_t hole = i;
        for (size_t j = next(hole); slots_[j] != nullptr; j = next(j)) {
            const size_t want = home(slots_[j]);
            const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
            if (!stays) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = nullptr;
        --used_;
    }

private:
    size_t home(const Db_state *db) const
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(db) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    void grow()
    {
        const size_t size = slots_.empty() ? 64 : 2 * slots_.size();
        std::vector<const Db_state *> old(size, nullptr);
        old.swap(slots_);
        shift_ = 64 - std::countr_zero(size);
        used_ = 0;
        for (const Db_state *db : old)
            if (db != nullptr) {
                size_t i = home(db);
                while (slots_[i] != nullptr)
                    i = next(i);
                slots_[i] = db;
                ++used_;
            }
    }

    std::vector<const Db_state *> slots_; // a power of two of them, or none
    size_t used_ = 0;
    int shift_ = 64;
};

struct LiveHandles {
    std::mutex lock;
    HandleSet handles;
};

LiveHandles &live_handles()
{
    static LiveHandles live;
    return live;
}

// Counts the handles freed so far; raised under the set's lock before a
// handle's memory goes.
constinit std::atomic<uint64_t> handles_freed{0};

// The handle this thread last found in the set, and the count of freed
// handles then: while no handle has been freed since, it is still alive and
// the set need not be searched again (most calls come in runs on one handle).
thread_local const Db_state *last_found = nullptr;
thread_local uint64_t freed_when_found = 0;

bool found_live_before(const Db_state *db)
{
    return db == last_found && handles_freed.load(std::memory_order_acquire) == freed_when_found;
}

bool is_live(const Db_state *db)
{
    LiveHandles &live = live_handles();
    // Read before the search: a handle freed after it changes the count.
    const uint64_t freed = handles_freed.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(live.lock);
    if (live.handles.count(db) == 0)
        return false;
    last_found = db;
    freed_when_found = freed;
    return true;
}

constexpr Db_kind_row kinds_table[] = {
    // code, print format, scan format, name
    {0x00, "%4d", "%d", "Int8"},
    {0x01, "%6d", "%d", "Int16"},
    {0x02, "%8d", "%d", "Int24"},
    {0x03, "%11d", "%d", "Int32"},
    {0x20, "%3u", "%u", "Uint8"},
    {0x21, "%5u", "%u", "Uint16"},
    {0x22, "%8u", "%u", "Uint24"},
    {0x23, "%10u", "%u", "Uint32"},
    {0x41, "%02d:%02d", "%d:%2d", "HHMM"},
    {0x42, "%02d:%02d:%02d", "%d:%2d:%2d", "HHMMSS"},
    {0x43, "%04d/%02d/%02d", "%d/%2d/%2d", "YYYYMMDD"},
    {0x47, "%2d %02d.%03d %c  %3d %02d.%03d %c", "%d %d.%3d %c %d %d.%3d %c", "GEOCoords"},
    {0x60, "%-1.1s", "%1c", "Char"},
    {0x61, "%-2.2s", "%2c", "String2"},
    {0x62, "%-3.3s", "%3c", "String3"},
    {0x63, "%-4.4s", "%4c", "String4"},
    {0x64, "%-5.5s", "%5c", "String5"},
    {0x65, "%-6.6s", "%6c", "String6"},
    {0x66, "%-7.7s", "%7c", "String7"},
    {0x67, "%-8.8s", "%8c", "String8"},
    {0x68, "%-9.9s", "%9c", "String9"},
    {0x69, "%-10.10s", "%10c", "String10"},
    {0x6a, "%-11.11s", "%11c", "String11"},
    {0x6b, "%-12.12s", "%12c", "String12"},
    {0x6c, "%-13.13s", "%13c", "String13"},
    {0x6d, "%-14.14s", "%14c", "String14"},
    {0x6e, "%-15.15s", "%15c", "String15"},
    {0x6f, "%-16.16s", "%16c", "String16"},
    {0x70, "%-17.17s", "%17c", "String17"},
    {0x71, "%-18.18s", "%18c", "String18"},
    {0x72, "%-19.19s", "%19c", "String19"},
    {0x73, "%-20.20s", "%20c", "String20"},
    {0x74, "%-21.21s", "%21c", "String21"},
    {0x75, "%-22.22s", "%22c", "String22"},
    {0x76, "%-23.23s", "%23c", "String23"},
    {0x77, "%-24.24s", "%24c", "String24"},
    {0x78, "%-25.25s", "%25c", "String25"},
    {0x79, "%-26.26s", "%26c", "String26"},
    {0x7a, "%-27.27s", "%27c", "String27"},
    {0x7b, "%-28.28s", "%28c", "String28"},
    {0x7c, "%-29.29s", "%29c", "String29"},
    {0x7d, "%-30.30s", "%30c", "String30"},
    {0x7e, "%-31.31s", "%31c", "String31"},
    {0x7f, "%-32.32s", "%32c", "String32"},
    {0xa0, "%1u", "%u", "Bitvector"},
    {0xa1, "%2u", "%u", "Bitvector"},
    {0xa2, "%2u", "%u", "Bitvector"},
    {0xa3, "%2u", "%u", "Bitvector"},
    {0xc0, "%3u", "%u", "Array"},
    {0xc1, "%5u", "%u", "Array"},
    {0xc2, "%8u", "%u", "Array"},
    {0xc3, "%10u", "%u", "Array"},
    {0xe0, "%3u", "%u", "Structure"},
    {0xe1, "%5u", "%u", "Structure"},
    {0x200, "%1d", "%d", "Bit"},
    {0x86, "%14.08e", "%e", "Float IEEE 32bit"},
    {0x8b, "%25.18e", "%le", "Float IEEE 64bit"},
};

// Largest data block the layer tries to allocate; anything beyond is out of memory.
constexpr uint64_t MAX_DATA_BLOCK = uint64_t(1) << 40;

uint64_t add_saturated(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul_saturated(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

unsigned hexkind(int kind) { return static_cast<unsigned>(kind); }

} // namespace

// ---- Errors ----------------------------------------------------------------

static void format_message(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
static void format_message(const char *format, va_list args)
{
    vsnprintf(db_error_message, sizeof db_error_message, format, args);
}

int db_fail(int number, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    format_message(format, args);
    va_end(args);
    db_error_number = number;
    return number;
}

int db_fail_keep_number(int number, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    format_message(format, args);
    va_end(args);
    return number;
}

void db_append_message(const char *format, ...)
{
    size_t used = strlen(db_error_message);
    if (used + 1 >= sizeof db_error_message)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(db_error_message + used, sizeof db_error_message - used, format, args);
    va_end(args);
}

int db_system_error() { return errno != 0 ? errno : EIO; }

// ---- Kinds -----------------------------------------------------------------

namespace {

// Row of each code in the kinds table plus one, 0 for codes not in it: every
// item read or added looks its kind up.
constexpr int HIGHEST_KIND_CODE = DB_BIT;
struct KindRows {
    unsigned char row_of_code[HIGHEST_KIND_CODE + 1] = {};
    constexpr KindRows()
    {
        for (size_t row = 0; row < std::size(kinds_table); ++row)
            row_of_code[kinds_table[row].code] = static_cast<unsigned char>(row + 1);
    }
};
constexpr KindRows kind_rows;
static_assert(std::size(kinds_table) < 255);

} // namespace

const Db_kind_row *db_find_kind(int kind)
{
    const int code = kind & 0xffff;
    if (code > HIGHEST_KIND_CODE || kind_rows.row_of_code[code] == 0)
        return nullptr;
    return &kinds_table[kind_rows.row_of_code[code] - 1];
}

bool db_is_compound(int kind) { return DB_IS_COMPOUND(kind); }

int db_width_for(uint64_t value)
{
    int width = 0;
    while (width < 7 && (value >> (8 * (width + 1))) != 0)
        ++width;
    return width;
}

const char *db_type_name(int kind)
{
    const Db_kind_row *row = db_find_kind(kind);
    if (row == nullptr) {
        db_fail(DB_ERROR_BAD_ARGUMENT, "%s: unknown Kind (0x%02x)", "db_type_name", hexkind(kind));
        return nullptr;
    }
    return row->name;
}

const char *db_write_format(int kind)
{
    const Db_kind_row *row = db_find_kind(kind);
    if (row == nullptr) {
        db_fail(DB_ERROR_BAD_ARGUMENT, "%s: unknown Kind (0x%02x)", "db_write_format", hexkind(kind));
        return nullptr;
    }
    return row->print_format;
}

// ---- Handles ---------------------------------------------------------------

bool db_verify_handle(const char *fn, Db_handle db)
{
    if (db == nullptr || !(found_live_before(db) || is_live(db)) || db->magic != DB_MAGIC) {
        db_fail(DB_ERROR_BAD_CONTENT, "%s: invalid Db_handle %p", fn, static_cast<void *>(db));
        return false;
    }
    return true;
}

Db_state *db_alloc_state()
{
    Db_state *db = new (std::nothrow) Db_state;
    if (db == nullptr)
        return nullptr;
    try {
        LiveHandles &live = live_handles();
        std::lock_guard<std::mutex> guard(live.lock);
        live.handles.insert(db);
    } catch (const std::bad_alloc &) {
        delete db;
        return nullptr;
    }
    return db;
}

int db_own_tree(const char *fn, Db_state *db)
{
    if (!db->base || db->base.use_count() == 1)
        return 0;
    try {
        db->base = std::make_shared<Db_item>(*db->base);
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (copying the item tree)", fn);
    }
    return 0;
}

void db_free_handle(Db_state *db)
{
    // The tree goes with its last db (each item's members before it).
    db->base.reset();
    db->data.reset();
    db->filename.reset();
    db->magic = DB_MAGIC_FREED;
    {
        LiveHandles &live = live_handles();
        std::lock_guard<std::mutex> guard(live.lock);
        live.handles.erase(db);
        handles_freed.fetch_add(1, std::memory_order_release);
    }
    delete db;
}

int db_set_filename(const char *fn, Db_state *db, const char *filename)
{
    try {
        if (filename == nullptr)
            db->filename.reset();
        else
            db->filename = std::string(filename);
    } catch (const std::bad_alloc &) {
        return db_fail(DB_ERROR_NO_MEMORY, "%s: strdup (%s) failed", fn, filename);
    }
    return 0;
}

void db_copy_name(char *to, const char *from)
{
    size_t length = strnlen(from, DB_NAME_SIZE - 1);
    memcpy(to, from, length);
    to[length] = '\0';
}

Db_handle db_new()
{
    Db_state *db = db_alloc_state();
    if (db == nullptr) {
        db_fail(DB_ERROR_NO_MEMORY, "%s: Out of memory allocating state", "db_new");
        return nullptr;
    }
    return db;
}

int db_close(Db_handle db)
{
    if (!db_verify_handle("db_close", db))
        return DB_ERROR_BAD_CONTENT;
    db_free_handle(db);
    return 0;
}

int db_rename(Db_handle db, const char *filename)
{
    if (!db_verify_handle("db_rename", db))
        return DB_ERROR_BAD_CONTENT;
    return db_set_filename("db_rename", db, filename);
}

// ---- Index lists -----------------------------------------------------------

const char *db_indexlist_text(int indexcount, const int32_t *indexlist)
{
    thread_local char text[DB_INDEXLIST_TEXT_SIZE];
    if (indexcount < 0) {
        snprintf(text, sizeof text, "[[Indexcount=%d]]", indexcount);
        return text;
    }
    size_t used = 0;
    text[used++] = '[';
    for (int i = 0; i < indexcount; ++i) {
        if (used > 480) {
            snprintf(text + used, sizeof text - used, " ... ]");
            return text;
        }
        used += snprintf(text + used, sizeof text - used, i == 0 ? "%d" : " %d", indexlist[i]);
    }
    snprintf(text + used, sizeof text - used, "]");
    return text;
}

int db_lookup_indexlist(const char *fn, Db_state *db, int indexcount, const int32_t *indexlist, Db_address *out)
{
    if (indexcount < 0)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Bad Indexcount (%d)", fn, indexcount);
    if (!db->base)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Indexlist=%s, Indexcount=%d, empty db_file", fn,
                       db_indexlist_text(indexcount, indexlist), indexcount);
    Db_address at;
    at.item = db->base.get();
    for (int i = 0; i < indexcount; ++i) {
        Db_item *item = at.item;
        if (!db_is_compound(item->kind)) {
            if (i == indexcount - 1)
                break;  // [m, x] with m a scalar addresses m
            return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Index list %s indexes into non indexable item", fn,
                           db_indexlist_text(indexcount, indexlist));
        }
        int32_t index = indexlist[i];
        if (index < 0 || static_cast<uint32_t>(index) >= item->count) {
            db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Bad Indexlist (%d %s):", fn, indexcount,
                    indexcount == 1 ? "index" : "indices");
            for (int j = 0; j < indexcount; ++j) {
                if (j == i)
                    db_append_message(" <error: index=%d range=[0..%lld], kind=%02x, name=\"%s\"> %d", index,
                                      static_cast<long long>(item->count) - 1, hexkind(item->kind), item->name, index);
                else
                    db_append_message(" %d", indexlist[j]);
            }
            return DB_ERROR_BAD_ARGUMENT;
        }
        switch (DB_KIND(item->kind)) {
        case DB_BITVECTOR:
            if (static_cast<size_t>(index) >= item->subitems.size())
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Index list %s indexes into non indexable item", fn,
                               db_indexlist_text(indexcount, indexlist));
            at.item = &item->subitems[index];
            at.bit = index;
            break;
        case DB_ARRAY:
            if (item->subitems.empty())
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Unspecified array", fn);
            at.item = &item->subitems[0];
            // Wraps harmlessly while sizes are stale; they are exact whenever data exists.
            at.offset += static_cast<uint64_t>(index) * at.item->datasize;
            break;
        default:  // Structure
            if (static_cast<size_t>(index) >= item->subitems.size())
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Index list %s indexes into non indexable item", fn,
                               db_indexlist_text(indexcount, indexlist));
            at.item = &item->subitems[index];
            at.offset += at.item->offset;
            break;
        }
        at.depth = i + 1;
    }
    *out = at;
    return 0;
}

// ---- Adding items ----------------------------------------------------------

void db_set_count(Db_item *item, uint32_t count)
{
    item->count = count;
    int width = db_width_for(count);
    if (width > DB_WIDTH(item->kind))
        item->kind = (item->kind & ~31) | width;
}

void db_release_data(Db_state *db)
{
    db->data.reset();
    db->data_size = 0;
}

int db_add_item(const char *fn, Db_state *db, Db_item *parent, int parent_depth, int kind, const char *name,
                int arrayrange)
{
    if (db_find_kind(kind) == nullptr)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad kind (0x%02x)", fn, hexkind(kind));
    if ((DB_KIND(kind) != DB_ARRAY && arrayrange != 0) || arrayrange < 0)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad Arrayrange (%d) (for object of Kind %02x)", fn, arrayrange,
                        hexkind(kind));
    if (parent == nullptr && db->base)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: cannot add an additional baseitem", fn);
    if (parent != nullptr && !db_is_compound(parent->kind))
        return -db_fail(DB_ERROR_BAD_ARGUMENT,
                        "%s: cannot add new item \"%s\", addressed parent item \"%s\" is not compound", fn,
                        name != nullptr ? name : "", parent->name);
    int parent_class = parent != nullptr ? DB_KIND(parent->kind) : -1;
    if (parent_class == DB_BITVECTOR && DB_KIND(kind) != DB_BIT)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: cannot add item of kind %02x to parent of kind %02x", fn,
                        hexkind(kind), DB_BITVECTOR);
    if (DB_KIND(kind) == DB_BIT && parent_class != DB_BITVECTOR)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: cannot add item of kind %02x to parent of kind %02x", fn, DB_BIT,
                        hexkind(parent_class < 0 ? 0 : parent_class));
    if (parent_class == DB_ARRAY && !parent->subitems.empty())
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: type of array \"%s\" is already defined", fn, parent->name);
    // What the file format cannot hold is refused here, so that every file
    // written loads again.
    size_t name_length = name != nullptr ? strlen(name) : 0;
    if (name_length > DB_MAX_NAME_LENGTH)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: name of %zu characters is too long (at most %d): \"%.40s...\"",
                        fn, name_length, DB_MAX_NAME_LENGTH, name);
    int depth = parent != nullptr ? parent_depth + 1 : 0;
    if (DB_KIND(kind) != DB_BIT && depth >= DB_MAX_DEPTH)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: cannot add \"%s\": items nest at most %d levels deep", fn,
                        name != nullptr ? name : "", DB_MAX_DEPTH);
    if (parent_class == DB_STRUCTURE && db_width_for(uint64_t(parent->count) + 1) > 1)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: structure \"%s\" cannot hold more than 65535 members", fn,
                        parent->name);
    if (parent_class == DB_BITVECTOR && parent->count == UINT32_MAX)
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bitvector \"%s\" is full", fn, parent->name);

    db_release_data(db);

    Db_item *item;
    try {
        if (parent == nullptr) {
            db->base = std::make_shared<Db_item>();
            item = db->base.get();
        } else {
            item = &parent->subitems.emplace_back();
        }
    } catch (const std::bad_alloc &) {
        return -db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (reallocating subitems)", fn);
    }

    if (name != nullptr && name[0] != '\0')
        db_copy_name(item->name, name);
    else
        snprintf(item->name, sizeof item->name, "___%d___", ++anonymous_counter);  // atomic
    item->kind = kind;
    int index = 0;
    if (parent_class == DB_STRUCTURE) {
        parent->count += 1;
        parent->kind = (parent->kind & ~31) | db_width_for(parent->count);
        item->count = static_cast<uint32_t>(arrayrange);
        index = static_cast<int>(parent->count - 1);
    } else if (parent_class == DB_BITVECTOR) {
        // Widened, never narrowed: a count that outgrows its bytes would be
        // written cut short.
        db_set_count(parent, parent->count + 1);
        index = static_cast<int>(parent->count - 1);
        item->kind = DB_BIT_KIND(index);  // a bit's kind carries its number
    }
    if (db_is_compound(kind) && arrayrange != 0)
        item->kind = (kind & ~31) | db_width_for(static_cast<uint64_t>(arrayrange));
    return index;
}

int db_add_field(Db_handle db, int indexcount, const int32_t *indexlist, int kind, const char *name, int arrayrange)
{
    const char *fn = "db_add_field";
    if (!db_verify_handle(fn, db))
        return -DB_ERROR_BAD_CONTENT;
    if (int rc = db_own_tree(fn, db); rc != 0)
        return -rc;
    if (indexcount == -1)
        return db_add_item(fn, db, nullptr, 0, kind, name, arrayrange);
    Db_address parent;
    int rc = db_lookup_indexlist(fn, db, indexcount, indexlist, &parent);
    if (rc != 0)
        return -rc;
    return db_add_item(fn, db, parent.item, parent.depth, kind, name, arrayrange);
}

namespace {

// The trip database asks every day's tree for the same members in the same
// order, and the days read from files with the same records share one tree.
// Each thread keeps, for a few shared trees, the members found in the order
// they were asked, and answers a question equal to the next one kept (or to
// the first: another day begins) without a search. Only shared trees are
// kept: a shared tree never changes (db_own_tree copies it first), and
// holding it here keeps it shared.
// The path lies in the answer itself: answers are read one after the other
// once a day, by then out of the caches, and a path of its own block was one
// more wait each. Answers are kept for paths of up to kKeptDepth indices
// (the trip database's are at most 6 deep).
constexpr int kKeptDepth = 8;
struct FoundMember {
    int32_t path[kKeptDepth];
    int depth;
    int index;
    int kind;
    char first; // name[0]
    std::string name;
};

struct TreeAnswers {
    std::shared_ptr<Db_item> tree;
    std::vector<FoundMember> found;  // in the order asked
    size_t next = 0;                 // the answer expected to be asked next
};

constexpr size_t ANSWERED_TREES = 4;
constexpr size_t ANSWERS_PER_TREE = 512;
thread_local std::vector<TreeAnswers> answered_trees;  // most recently asked first

inline bool same_question(const FoundMember &member, int indexcount, const int32_t *indexlist, const char *name)
{
    if (member.depth != indexcount || member.first != name[0])
        return false;
    for (int i = 0; i < indexcount; ++i)
        if (member.path[i] != indexlist[i])
            return false;
    return strcmp(member.name.c_str(), name) == 0;
}

// The answers kept for the db's tree, null when it is not shared.
TreeAnswers *answers_for(const std::shared_ptr<Db_item> &tree)
{
    if (!answered_trees.empty() && answered_trees.front().tree == tree)
        return &answered_trees.front();  // held here, so shared
    if (!tree || tree.use_count() < 2)
        return nullptr;
    for (auto answers = answered_trees.begin(); answers != answered_trees.end(); ++answers) {
        if (answers->tree == tree) {
            std::rotate(answered_trees.begin(), answers, answers + 1);
            return &answered_trees.front();
        }
    }
    try {
        if (answered_trees.size() == ANSWERED_TREES)
            answered_trees.pop_back();
        answered_trees.insert(answered_trees.begin(), TreeAnswers{tree, {}, 0});
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return &answered_trees.front();
}

// Keeps a member found at the end of the answers (asked in the order kept so far).
void keep_answer(TreeAnswers *answers, int indexcount, const int32_t *indexlist, const char *name, int index,
                 int kind)
{
    if (answers == nullptr || answers->next != answers->found.size() || answers->found.size() >= ANSWERS_PER_TREE ||
        indexcount > kKeptDepth)
        return;
    try {
        FoundMember found{{}, indexcount, index, kind, name[0], std::string(name)};
        std::copy(indexlist, indexlist + indexcount, found.path);
        answers->found.push_back(std::move(found));
        ++answers->next;
    } catch (const std::bad_alloc &) {
        // Searched again next time.
    }
}

} // namespace

int db_find_index(Db_handle db, int indexcount, const int32_t *indexlist, int *kind, const char *name)
{
    const char *fn = "db_find_index";
    if (!db_verify_handle(fn, db))
        return -DB_ERROR_BAD_CONTENT;
    if (name == nullptr)
        name = "";
    if (indexcount == -1) {
        if (!db->base)
            return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Indexlist=%s, Indexcount=%d, empty db_file", fn,
                            db_indexlist_text(0, indexlist), 0);
        if (strcmp(db->base->name, name) == 0)
            return 0;
        return -db_fail(DB_ERROR_BAD_ARGUMENT, "%s: parent item name (%s) != Name (%s)", fn, db->base->name, name);
    }
    TreeAnswers *answers = indexcount >= 0 ? answers_for(db->base) : nullptr;
    if (answers != nullptr) {
        std::vector<FoundMember> &found = answers->found;
        size_t at = answers->next;
        if (at >= found.size() || !same_question(found[at], indexcount, indexlist, name))
            at = !found.empty() && same_question(found[0], indexcount, indexlist, name) ? 0 : found.size();
        if (at < found.size()) {
            answers->next = at + 1;
            if (kind != nullptr)
                *kind = found[at].kind;
            return found[at].index;
        }
    }
    Db_address parent;
    int rc = db_lookup_indexlist(fn, db, indexcount, indexlist, &parent);
    if (rc != 0)
        return -rc;
    const Db_item *item = parent.item;
    if (!db_is_compound(item->kind))
        return -db_fail(DB_ERROR_BAD_ARGUMENT,
                        "%s: cannot find item \"%s\": addressed parent item (\"%s\") is not compound", fn, name,
                        item->name);
    // An Array's only sub-item is its element type.
    size_t searched = DB_KIND(item->kind) == DB_ARRAY ? std::min<size_t>(1, item->subitems.size())
                                                      : item->subitems.size();
    for (size_t i = 0; i < searched; ++i) {
        // Most names differ in their first character.
        if (item->subitems[i].name[0] == name[0] && strcmp(item->subitems[i].name, name) == 0) {
            if (kind != nullptr)
                *kind = item->subitems[i].kind;
            keep_answer(answers, indexcount, indexlist, name, static_cast<int>(i), item->subitems[i].kind);
            return static_cast<int>(i);
        }
    }
    db_fail(DB_ERROR_BAD_ARGUMENT, "%s: no subitem named \"%s\" found, existing items are:", fn, name);
    for (size_t i = 0; i < searched; ++i) {
        if (strlen(db_error_message) > 863) {
            db_append_message("...");
            break;
        }
        db_append_message(" %s", item->subitems[i].name);
    }
    return -DB_ERROR_BAD_ARGUMENT;
}

// ---- Data sizes and the data block -----------------------------------------

uint64_t db_size_from_members(Db_item *item)
{
    switch (DB_KIND(item->kind)) {
    case DB_BITVECTOR:
        return item->count == 0 ? 1 : (uint64_t(item->count) + 7) / 8;
    case DB_ARRAY:
        return mul_saturated(item->subitems[0].datasize, item->count);
    case DB_STRUCTURE: {
        uint64_t size = 0;
        for (Db_item &member : item->subitems) {
            if (member.offset != size)  // a shared tree is only read: its sizes are exact
                member.offset = size;
            size = add_saturated(size, member.datasize);
        }
        return size;
    }
    default:
        return static_cast<uint64_t>(db_scalar_size(item->kind));
    }
}

int db_compute_datasizes(const char *fn, Db_item *item, bool check_existing)
{
    int kind_class = DB_KIND(item->kind);
    if (kind_class == DB_ARRAY && item->subitems.empty())
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: Unspecified array", fn);
    if (kind_class == DB_ARRAY || kind_class == DB_STRUCTURE) {
        for (Db_item &member : item->subitems) {  // an Array's only sub-item is its element type
            int rc = db_compute_datasizes(fn, &member, check_existing);
            if (rc != 0) {
                fprintf(stderr, "backpropagating %s\n", db_error_message);
                return rc;
            }
        }
    }
    const uint64_t size = db_size_from_members(item);
    if (check_existing && item->datasize != size)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: subitem %s has wrong datasize (actual value: %llu should be %llu.",
                       fn, item->name, static_cast<unsigned long long>(item->datasize),
                       static_cast<unsigned long long>(size));
    if (item->datasize != size)  // a shared tree is only read: its sizes are exact
        item->datasize = size;
    return 0;
}

int db_allocate_data(const char *fn, Db_state *db)
{
    if (db->data || !db->base)
        return 0;
    int rc = db_compute_datasizes(fn, db->base.get(), false);
    if (rc != 0)
        return rc;
    uint64_t size = db->base->datasize;
    if (size == 0)
        return 0;
    void *block = size <= MAX_DATA_BLOCK ? calloc(1, static_cast<size_t>(size)) : nullptr;
    if (block == nullptr)
        return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (trying to allocate %llu bytes)", fn,
                       static_cast<unsigned long long>(size));
    db->data = std::unique_ptr<unsigned char[], Db_free>(static_cast<unsigned char *>(block), Db_free{});
    db->data_size = static_cast<size_t>(size);
    return 0;
}

// ---- Values ----------------------------------------------------------------

// Bytes of the data block that the scalar at address occupies, or null when
// they would lie outside it.
static unsigned char *scalar_bytes(Db_state *db, const Db_address &at)
{
    uint64_t need = DB_KIND(at.item->kind) == DB_BIT ? uint64_t(at.bit >> 3) + 1 : db_scalar_size(at.item->kind);
    if (at.offset > db->data_size || need > db->data_size - at.offset)
        return nullptr;
    return db->data.get() + at.offset;
}

int db_get_data(Db_handle db, int indexcount, const int32_t *indexlist, void *value, int *kind, char *name)
{
    const char *fn = "db_get_data";
    if (value != nullptr)
        memset(value, 0, DB_VALUE_SIZE);
    if (kind != nullptr)
        *kind = 0;
    if (name != nullptr)
        memset(name, 0, DB_NAME_SIZE);
    if (!db_verify_handle(fn, db))
        return DB_ERROR_BAD_CONTENT;
    Db_address at;
    int rc = db_lookup_indexlist(fn, db, indexcount, indexlist, &at);
    if (rc != 0) {
        if (!db->base)
            rc = db_error_number = DB_ERROR_NO_MEMORY;
        return rc;
    }
    const Db_item *item = at.item;
    if (name != nullptr)
        db_copy_name(name, item->name);
    if (kind != nullptr)
        *kind = item->kind;
    if (db_is_compound(item->kind)) {
        if (value != nullptr) {
            uint32_t count = item->count;
            memcpy(value, &count, sizeof count);
        }
        return 0;
    }
    if (!db->data)
        return db_fail(DB_ERROR_NO_MEMORY, "%s: no data allocated", fn);
    const unsigned char *bytes = scalar_bytes(db, at);
    if (bytes == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: item \"%s\" lies outside the data block", fn, item->name);
    if (value == nullptr)
        return 0;
    return db_decode_value(fn, item, bytes, at.bit, static_cast<unsigned char *>(value));
}

int db_set_data(Db_handle db, int indexcount, const int32_t *indexlist, const void *value, int kind)
{
    const char *fn = "db_set_data";
    if (!db_verify_handle(fn, db))
        return DB_ERROR_BAD_CONTENT;
    if (value == nullptr)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: no value buffer", fn);
    int rc = db_allocate_data(fn, db);
    if (rc != 0)
        return rc;
    Db_address at;
    rc = db_lookup_indexlist(fn, db, indexcount, indexlist, &at);
    if (rc != 0)
        return rc;
    const Db_item *item = at.item;
    if ((kind & 0xffff) != (item->kind & 0xffff))
        return db_fail(DB_ERROR_BAD_ARGUMENT,
                       "%s: incompatible kind: addressed item \"%s\" has kind %02x, supplied Kind = %02x", fn,
                       item->name, hexkind(item->kind), hexkind(kind));
    if (db_is_compound(item->kind))
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: setting value of compound item \"%s\" %s (Kind=%02x) is not possible",
                       fn, item->name, db_indexlist_text(indexcount, indexlist), hexkind(kind));
    if (!db->data)
        return db_fail(DB_ERROR_NO_MEMORY, "%s: no data allocated", fn);
    unsigned char *bytes = scalar_bytes(db, at);
    if (bytes == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: item \"%s\" lies outside the data block", fn, item->name);
    return db_encode_value(fn, item, bytes, at.bit, static_cast<const unsigned char *>(value));
}
