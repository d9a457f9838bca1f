// The db file layer: a self-describing record made of a tree of typed, named
// items (the structure) and one fixed-layout block of bytes holding the value
// of every item (the data). Base files, virtual-route files, report
// definitions and field sets are all db files.
//
// Conventions, for every operation below:
//  - Strings are NUL-terminated; names are bytes, not checked for an encoding.
//  - Procedures return 0 or an error number; functions returning an index
//    return it (>= 0) or a negated error number; functions returning a
//    pointer return null on failure.
//  - Every failure leaves its message in db_error_message ("<operation>: text",
//    cut to fit) and its number in db_error_number (one exception: a reserved
//    nibble in a stored float, see db_get_data).
//  - Error numbers: 6 invalid handle, bad or short file content, missing
//    filename; 8 out of memory, data not allocated, empty db in db_get_data;
//    14 null filename; 33 bad argument, bad kind, bad index list, nesting
//    violation; the system's errno for failures to open, write, close or
//    rename files.
//  - Every operation taking a Db_handle checks it first: null or not a live
//    handle gives "<operation>: invalid Db_handle <pointer>", error 6.
//  - Items are addressed from the base item by an index list of indexcount
//    32-bit indices: at a Structure an index selects a member, at an Array an
//    element, at a Bitvector a bit. Indexcount 0 addresses the base item.
//  - Threads: each thread has its own message buffer, error number and static
//    text buffers (db_indexlist_text, db_printf), so a failure on one thread
//    never changes what another reads. A handle is used by one thread at a
//    time; different handles may be used on different threads at once. The
//    anonymous name counter is shared by all threads.
#pragma once

#include <cstdint>
#include <cstdio>

// One db in memory; opaque. Owned by its creator until db_close.
struct Db_state;
typedef Db_state *Db_handle;

// ---- Kinds -----------------------------------------------------------------
// A kind is an int: its class is kind & 0xffe0 (DB_KIND), its width kind & 31
// (DB_WIDTH). A scalar occupies width + 1 bytes in the data block; a compound
// item (Bitvector, Array, Structure) stores its count in width + 1 bytes in
// the file. Kinds are compared on their low 16 bits.

// Classes.
constexpr int DB_INT = 0x00;        // signed integer, two's complement
constexpr int DB_UINT = 0x20;       // unsigned integer
constexpr int DB_TIME = 0x40;       // HHMM, HHMMSS, YYYYMMDD, GEOCoords (signed)
constexpr int DB_ASCII = 0x60;      // characters, Char and String2 .. String32
constexpr int DB_FLOAT = 0x80;      // floating-point number coded as decimal text
constexpr int DB_BITVECTOR = 0xa0;  // compound: count bits
constexpr int DB_ARRAY = 0xc0;      // compound: count elements of one element type
constexpr int DB_STRUCTURE = 0xe0;  // compound: count members
constexpr int DB_BIT = 0x200;       // one bit of a Bitvector; exists only in the tree

constexpr int DB_KIND(int kind) { return kind & 0xffe0; }
constexpr int DB_WIDTH(int kind) { return kind & 31; }
// True for Bitvector, Array and Structure.
constexpr bool DB_IS_COMPOUND(int kind) { return (kind & 0xe0) >= 0xa0 && DB_KIND(kind) != DB_BIT; }

// Kinds of the kinds table.
constexpr int DB_INT8 = 0x00;
constexpr int DB_INT16 = 0x01;
constexpr int DB_INT24 = 0x02;
constexpr int DB_INT32 = 0x03;
constexpr int DB_UINT8 = 0x20;
constexpr int DB_UINT16 = 0x21;
constexpr int DB_UINT24 = 0x22;
constexpr int DB_UINT32 = 0x23;
constexpr int DB_HHMM = 0x41;       // minutes since midnight, 2 bytes
constexpr int DB_HHMMSS = 0x42;     // seconds since midnight, 3 bytes
constexpr int DB_YYYYMMDD = 0x43;   // date as the integer yyyymmdd, 4 bytes
constexpr int DB_GEOCOORDS = 0x47;  // degrees x 60000, 8 bytes (see Db_value)
constexpr int DB_CHAR = 0x60;
constexpr int DB_STRING(int n) { return DB_ASCII + n - 1; }  // String n, n = 2 .. 32
constexpr int DB_FLOAT32 = 0x86;    // "Float IEEE 32bit": 7 bytes of decimal nibbles
constexpr int DB_FLOAT64 = 0x8b;    // "Float IEEE 64bit": 12 bytes of decimal nibbles
// The kind of bit number bit of a Bitvector.
constexpr int DB_BIT_KIND(int bit) { return DB_BIT | static_cast<int>(static_cast<unsigned>(bit) << 16); }

// ---- Sizes -----------------------------------------------------------------
constexpr int DB_VALUE_SIZE = 76;            // every value buffer
constexpr int DB_NAME_SIZE = 128;            // out name buffer of db_get_data
constexpr int DB_MAX_NAME_LENGTH = 126;      // longest name that db_add_field accepts
constexpr int DB_ERROR_MESSAGE_SIZE = 1001;  // db_error_message

// The value buffer: integer, time, date and Bit values are dv_int32 (host
// order); GEOCoords are dv_geo[0] north-south then dv_geo[1] east-west, degrees
// x 60000, south and west negative; character and float values are text in
// dv_text (NUL-terminated on reading); a compound item reads as its count.
// Any 76-byte buffer will do; this union only names the views.
union Db_value {
    int32_t dv_int32;
    uint32_t dv_uint32;
    int32_t dv_geo[2];
    char dv_text[DB_VALUE_SIZE];
};
static_assert(sizeof(Db_value) == DB_VALUE_SIZE);

// ---- Errors ----------------------------------------------------------------
constexpr int DB_ERROR_BAD_CONTENT = 6;    // invalid handle, bad or short file, no filename
constexpr int DB_ERROR_NO_MEMORY = 8;      // out of memory, no data allocated, empty db
constexpr int DB_ERROR_NULL_FILENAME = 14;
constexpr int DB_ERROR_BAD_ARGUMENT = 33;  // bad argument, kind, index list or nesting

// The last failure's message, "<operation>: text"; kept until the next failure.
// One per thread.
extern thread_local char db_error_message[DB_ERROR_MESSAGE_SIZE];
// The last failure's error number, one per thread.
extern thread_local int db_error_number;

// ---- Handles and files -----------------------------------------------------

// A new empty db: no base item, no filename, no data. Null when out of memory (8).
Db_handle db_new();
// Loads a db file; null on failure: null filename (14), cannot open or read
// (errno), not a regular file (a device, a pipe), bad header, damaged or
// truncated content, nesting deeper than 64 levels, trailing bytes (6), an
// unknown kind or a tree that cannot be built (33), out of memory (8). The
// header is checked before the rest is read. The file is not trusted: no
// damage makes it crash.
Db_handle db_load(const char *filename);
// Writes the db to its filename. When tempname is not null the bytes go to a
// new file beside it, named tempname with a unique number before its extension
// (dbfilesReplace.h), which takes the permission bits of the old file and is
// renamed over the filename once complete; on any failure it is removed, so a
// failed save leaves the old file as it was and nothing else. Without tempname
// the filename is written in place. Allocates a zeroed data block when there
// is none. 0 or an error number (6 no filename set, errno for file failures,
// whose message ends with the system's reason).
int db_save(Db_handle db, const char *tempname);
// Frees the handle with its tree, data and filename. 0 or 6.
int db_close(Db_handle db);
// Sets the filename that db_save writes to (a copy; null clears it). 0 or an error number.
int db_rename(Db_handle db, const char *filename);

// ---- The item tree ---------------------------------------------------------

// Adds an item of kind and name under the item addressed by the index list, or
// as the base item when indexcount is -1. A null or empty name gives an
// anonymous name "___<n>___". Arrayrange is the element count of a new Array
// and must be 0 for every other kind. Releases the data block: values stored so
// far are lost. Returns the new item's index among its parent's sub-items (0
// for the base item and an array's element type) or a negated error number
// (33: unknown kind, bad arrayrange, second base item, non-compound parent,
// wrong kind under a Bitvector, second array element type, name longer than
// 126 characters; 8: out of memory).
int db_add_field(Db_handle db, int indexcount, const int32_t *indexlist, int kind, const char *name,
                 int arrayrange);
// Index of the sub-item called name within the compound item addressed by the
// index list (an Array has only its element type, index 0); its kind goes to
// *kind when kind is not null. Indexcount -1 asks whether the base item is
// called name: 0 when it is (kind not written). Else a negated error number
// (-33: no such name, the message listing the existing names).
int db_find_index(Db_handle db, int indexcount, const int32_t *indexlist, int *kind, const char *name);

// ---- Values ----------------------------------------------------------------

// Reads the addressed item: clears the outputs, then delivers its name (at most
// 127 characters, into DB_NAME_SIZE bytes) and kind, and into the 76-byte
// value buffer its value (a compound item: its count, also without data).
// Any output may be null. Never allocates: a scalar read without a data block
// gives 8, as does a db without base item. 0 or an error number (a reserved
// nibble in a stored float returns 6 and leaves db_error_number unchanged).
int db_get_data(Db_handle db, int indexcount, const int32_t *indexlist, void *value, int *kind, char *name);
// Writes the value buffer into the addressed scalar item; allocates a zeroed
// data block first when there is none. The low 16 bits of kind must equal the
// item's. Integers store their low bytes unchecked; strings the first n bytes
// as they stand; floats are text (C locale, "nan" and "inf" kept as text).
// 0 or an error number (33: kind mismatch, compound item, float text bad or too
// long).
int db_set_data(Db_handle db, int indexcount, const int32_t *indexlist, const void *value, int kind);

// ---- Kinds table and printing ----------------------------------------------

// The kind's name ("Int16", "String8", "Float IEEE 32bit"...); null for an unknown kind (33).
const char *db_type_name(int kind);
// The kind's print format ("%6d"...); null for an unknown kind (33).
const char *db_write_format(int kind);
// The value as text by the kind's print format (times as 07:05:00, "??:??:??"
// when negative; dates 2008/06/16; GEOCoords 52 00.000 N    4 21.234 W), in a
// static buffer of 100 characters valid until the next call; null on failure (33).
const char *db_printf(int kind, const void *value);

// ---- Merging trees ---------------------------------------------------------

// Adds to target's tree every item of source's tree that target lacks (matched
// by name and class, level by level). Mode 1 lets target grow (larger array
// counts, wider scalars); any other mode demands equal sizes. 0 or an error number (33).
int db_copy_structure(Db_handle source, Db_handle target, int mode);
// Copies the value of every item that both trees have (matched by name and
// class) from source to target; elements and members without data are walked
// once, not once per element, so the work follows the bytes of the values. Mode 0 demands equal kinds; any other mode lets
// scalar sizes differ (a narrower target keeps the low bytes of an integer and
// the first bytes of a text). Values copied before a failure stay. 0 or an error number.
int db_copy_data(Db_handle source, Db_handle target, int mode);

// ---- Diagnostic dump -------------------------------------------------------

// Flags of db_print_sub_tree: what each item's line shows.
constexpr int DB_PRINT_INDEXLIST = 1;
constexpr int DB_PRINT_KIND = 2;
constexpr int DB_PRINT_NAME = 4;
constexpr int DB_PRINT_HEXVAL = 8;
constexpr int DB_PRINT_FORMAT = 16;
constexpr int DB_PRINT_VALUE = 32;
constexpr int DB_PRINT_NO_COMPOUND = 64;  // leave out the lines of compound items

// Receives the dump piece by piece.
typedef void (*Db_text_callback)(const char *text);
// Writes one line per item of the subtree at level (0: the whole tree) to out
// and to callback, either of which may be null. Items without data (an array
// of no elements, or of elements without data) are shown once: an array whose
// elements hold no data shows its first element and then one line
// "[.. 1] .. [.. n-1] {<n-1> more elements without data, like the first}",
// and in an array's later elements members without data are left out. So the
// lines are bounded by the file's bytes, not by the counts it declares.
// 0 or an error number.
int db_print_sub_tree(Db_handle db, int level, int flags, FILE *out, Db_text_callback callback);
