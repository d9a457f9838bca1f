// Path access to db files: items addressed by slash-separated paths such as
// "version/major" or "fields/[3]" instead of by index lists. Report
// definitions and field sets are read and written through these.
//
// A path is at most DB_PATH_MAX_LENGTH characters (longer ones are cut) made
// of elements separated by '/'. An element is an item name, looked up among
// the sub-items of the item reached so far (the first match wins), or a
// selector "[n]" with decimal digits n, addressing element n of the array (or
// member n of the structure) reached so far. Anything else, "[x]", "[-1]" or
// "[3]x" for example, is a name.
//
// The conventions of dbfiles.h hold: every failure leaves its message in
// db_error_message, naming the public operation, and its number in
// db_error_number. No path, and no tree read from a file, stops the program:
// a level that is not a compound item fails like a missing one.
#pragma once

#include "dbfiles/dbfiles.h"

#include <cstdint>
#include <string>

constexpr int DB_PATH_MAX_LENGTH = 9998;
// Deepest path db_add_deep_field builds, and deepest that db_fill_deep_field
// and db_get_deep_field_text follow.
constexpr int DB_PATH_ADD_LEVELS = 99;
constexpr int DB_PATH_FILL_LEVELS = 10;
// Longest text that db_fill_deep_field hands on for a character item; the
// item itself keeps at most its own width (32 for a String32).
constexpr int DB_PATH_TEXT_LIMIT = 74;

// Defines the item named by the path's last element with kind and arrayrange
// (the element count of an Array, else 0) under the item that the leading
// elements name; levels that do not exist yet are created as Structures.
// Leading levels are looked up by name only. A leaf that exists already is
// defined a second time (later lookups find the first). Returns the new
// item's index among its parent's sub-items or a negated error number
// (33: a level is not compound, the path is empty or too deep; or the error
// of db_add_field).
int db_add_deep_field(Db_handle db, const char *path, int kind, int arrayrange);

// Sets the value of the item at the path from its text, interpreted by the
// class of kind: a signed (DB_INT) or unsigned (DB_UINT) decimal integer that
// must fit the kind's width, or for DB_ASCII the text itself (its first
// DB_PATH_TEXT_LIMIT characters). Kind must be the kind the item was defined
// with (db_set_data refuses another). Returns 0, -1 when the path does not
// resolve (a level missing or not compound, an empty path, more than
// DB_PATH_FILL_LEVELS levels), 33 for a text that is not such an integer or a
// kind of another class, or the error number of db_set_data.
int db_fill_deep_field(Db_handle db, const char *path, int kind, const char *value);

// Resolves the path into indexlist, which holds capacity entries. Returns the
// number of entries filled (the path's element count) or -1 when the path is
// empty, ends in '/', names a missing item, passes through an item that is
// not compound, or is deeper than capacity. When kind is not null it receives
// the kind of the last item found by name (for a path ending in a selector,
// the kind of the array).
int db_find_deep_field(Db_handle db, const char *path, int32_t *indexlist, int capacity, int *kind);

// The value of the item at the path printed by its own kind (db_printf: a
// String32 padded to 32 characters, an Int8 in a field of 4...), so callers
// trim it. Null when the path does not resolve or the value cannot be read.
// The text lies in db_printf's buffer, valid until the next print on the
// same thread.
const char *db_get_deep_field_text(Db_handle db, const char *path);

// Converts text into the value buffer as db_fill_deep_field does for kind.
// 0 or 33 (the message names "db_fill_deep_field").
int db_value_from_text(int kind, const char *text, Db_value *value);

// Text without leading and trailing characters below code 33 (blanks and
// control characters); bytes of 128 and above stay.
std::string db_trim_text(const char *text);

// Line and route codes without their leading '_' padding: underscores are
// removed from the front while more than one character is left, so the last
// character always stays ("___" gives "_", "__12" gives "12", "" stays "").
// Points into text.
const char *StripLeadingUnderscores(const char *text);
