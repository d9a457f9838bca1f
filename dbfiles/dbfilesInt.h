// Internals of the db file layer, shared by its units. Not for callers: the
// contract is dbfiles.h.
#pragma once

#include "dbfiles/dbfiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t DB_MAGIC = 0xe92345ab;
constexpr uint32_t DB_MAGIC_FREED = 0xffffffff;
// Deepest nesting of items (the base item is level 0). Files are refused
// beyond it, and db_add_field refuses to build what could not be read back.
constexpr int DB_MAX_DEPTH = 64;
constexpr size_t DB_INDEXLIST_TEXT_SIZE = 500;
constexpr size_t DB_PRINT_BUFFER_SIZE = 100;
// Float text is scanned up to this many characters of the value buffer.
constexpr int DB_FLOAT_SCAN_LIMIT = 74;
// A float read back must stay below this length.
constexpr int DB_FLOAT_TEXT_LIMIT = 73;

// One row of the kinds table.
struct Db_kind_row {
    int code;
    const char *print_format;
    const char *scan_format;  // kept as data; nothing scans with it
    const char *name;
};

// One item of the tree.
struct Db_item {
    char name[DB_NAME_SIZE] = {};
    int kind = 0;
    // Structure: members; Bitvector: bits; Array: elements (not the length of
    // subitems, which holds the single element type); scalars: 0.
    uint32_t count = 0;
    // Bytes of the value; 64-bit so that hostile counts cannot wrap, saturated
    // at UINT64_MAX. Valid while the data block exists.
    uint64_t datasize = 0;
    // Byte offset of a structure member inside its structure's value.
    uint64_t offset = 0;
    std::vector<Db_item> subitems;
};

// The malloc'd blocks of files read whole, kept for the next files read (see
// dbfilesSpare.h).
class Db_spare_blocks;
Db_spare_blocks &db_file_spares();
void db_keep_file_block(unsigned char *block, size_t capacity);

// The data block comes from calloc: large blocks of zeros cost nothing until written.
// A loaded file's data block stays where it lies in the file's bytes: offset
// is its distance from the start of that malloc'd block (0 for calloc'd ones),
// capacity that block's size, kept as a spare for the next file when it goes
// (0 for calloc'd blocks, which are freed: a spare's bytes are not zero).
struct Db_free {
    size_t offset = 0;
    size_t capacity = 0;
    void operator()(unsigned char *block) const
    {
        if (capacity > 0)
            db_keep_file_block(block - offset, capacity);
        else
            free(block - offset);
    }
};

struct Db_state {
    uint32_t magic = DB_MAGIC;
    std::optional<std::string> filename;
    // The item tree. Loading shares one tree among the dbs read from files with
    // the same tree bytes: a shared tree is never changed (db_own_tree copies
    // it first for a db whose tree is to change).
    std::shared_ptr<Db_item> base;
    // Zero-filled block of the base item's data size; null until allocated and
    // again after every change of the tree.
    std::unique_ptr<unsigned char[], Db_free> data;
    size_t data_size = 0;
};

// Result of an index-list lookup.
struct Db_address {
    Db_item *item = nullptr;
    uint64_t offset = 0;   // byte offset of the value in the data block
    int depth = 0;         // level of the item (base item 0)
    int32_t bit = -1;      // for a Bit: its position in its Bitvector
};

// ---- Errors (dbfiles.cpp) ----
// Formats into db_error_message (cut to fit), sets db_error_number, returns number.
int db_fail(int number, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same, leaving db_error_number as it was.
int db_fail_keep_number(int number, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends to db_error_message, cut to fit.
void db_append_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// errno, or EIO when the library left it at 0.
int db_system_error();

// ---- Kinds and tree (dbfiles.cpp) ----
const Db_kind_row *db_find_kind(int kind);
bool db_is_compound(int kind);
// Index of the highest nonzero byte of value (0 for values below 256).
int db_width_for(uint64_t value);
bool db_verify_handle(const char *fn, Db_handle db);
Db_state *db_alloc_state();
// Adds an item under parent (null: the base item); parent_depth is the level
// of parent. Returns the new index or a negated error number.
int db_add_item(const char *fn, Db_state *db, Db_item *parent, int parent_depth, int kind, const char *name,
                int arrayrange);
// Sets a compound item's count, widening its kind when the count needs more bytes.
void db_set_count(Db_item *item, uint32_t count);
int db_lookup_indexlist(const char *fn, Db_state *db, int indexcount, const int32_t *indexlist, Db_address *out);
int db_compute_datasizes(const char *fn, Db_item *item, bool check_existing);
// The data size of item from its members' (already computed), saturated;
// sets a Structure's members' offsets. An Array must have its element type.
uint64_t db_size_from_members(Db_item *item);
int db_allocate_data(const char *fn, Db_state *db);
void db_release_data(Db_state *db);
const char *db_indexlist_text(int indexcount, const int32_t *indexlist);
int db_set_filename(const char *fn, Db_state *db, const char *filename);
// Gives db a tree of its own before its tree is changed: copies a tree that
// is shared. 0 or 8 (out of memory).
int db_own_tree(const char *fn, Db_state *db);
void db_free_handle(Db_state *db);
// Copies at most DB_NAME_SIZE - 1 characters.
void db_copy_name(char *to, const char *from);

// ---- Files (dbfilesFile.cpp) ----
// True: db_load builds the item tree through db_add_item, item by item, as it
// did before the tree was built in place; the reference of the tests. False
// in the program.
extern thread_local bool db_load_by_adding_items;

// ---- Merging and the dump (dbfilesMerge.cpp) ----
// Items walked by db_copy_structure, db_copy_data and db_print_sub_tree on
// this thread, for ever growing: what the tests bound the work of hostile
// trees by.
extern thread_local uint64_t db_items_walked;

// ---- Values (dbfilesValue.cpp) ----
// Decodes the value of scalar item at data + offset into the 76-byte buffer.
int db_decode_value(const char *fn, const Db_item *item, const unsigned char *bytes, int32_t bit, unsigned char *value);
// Codes the 76-byte buffer into the scalar item's bytes.
int db_encode_value(const char *fn, const Db_item *item, unsigned char *bytes, int32_t bit, const unsigned char *value);
// Bytes an item's value occupies (scalars).
inline int db_scalar_size(int kind) { return DB_WIDTH(kind) + 1; }
const char *db_skip_blanks(const char *text);
