// Reading and writing db files.
//
// A db file, all numbers big-endian:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       8     header: 8B 44 42 31 0D 0A 1A 0A
//   8       ...   the base item's record, when the db has a base item
//   ...     D     the data block: exactly the base item's data size D
//   (end)         nothing may follow; a file of the header alone is an empty db
//
// An item record (records nest depth first; at most 64 levels are accepted):
//
//   OFFSET  SIZE   DESCRIPTION
//   0       1      kind, its low 8 bits (a Bit never has a record)
//   1       1      L, length of the name, 0 to 126
//   2       L      the name, no terminator
//   2+L     w+1    compound kinds only: the count, unsigned, w = kind & 31
//   ...            contents: Bitvector: count bit names, each a length byte
//                  (0 to 126) and that many characters; Array: one item
//                  record, the element type; Structure: count item records,
//                  the members in order; scalars: nothing
//
// Example: a Structure "S" with members "a" (Int16, 42) and "b" (String2,
// "hi"): header, E0 01 53 02, 01 01 61, 61 01 62, then data 00 2A 68 69.
//
// The file is untrusted: only a regular file whose first bytes are the header
// is read, whole, into memory, and every length, count and size is checked
// against what is left before it is used. Sizes are 64-bit, so no count can
// wrap them, and the data block is refused before it is allocated when the
// file does not hold it.
#include "dbfiles/dbfilesInt.h"
#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/dbfilesSpare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define QUELBAR_POSIX_FILES 1
#else
#define QUELBAR_POSIX_FILES 0
#endif

thread_local bool db_load_by_adding_items = false;

Db_spare_blocks &db_file_spares()
{
    // Never destroyed: dbs may be closed until the program's very end.
    static auto *spares = new Db_spare_blocks([](void *block) { free(block); });
    return *spares;
}

void db_keep_file_block(unsigned char *block, size_t capacity)
{
    db_file_spares().keep(block, capacity);
}

namespace {

const unsigned char FILE_HEADER[8] = {0x8B, 0x44, 0x42, 0x31, 0x0D, 0x0A, 0x1A, 0x0A};
// Name lengths from this value up cannot be names written by the layer.
constexpr int NAME_LENGTH_LIMIT = 127;
const char *LOAD = "db_load";
const char *SAVE = "db_save";

// The trees this thread read last, with the item records they were read
// from, most recent first: a file whose records are the same bytes has the
// same tree, so its db shares it instead of building it again (the days of a
// line route mostly share their tree; weekdays, Saturdays and Sundays differ
// only in the array counts).
struct KnownTree {
    std::vector<unsigned char> records;
    std::shared_ptr<Db_item> tree;
};
constexpr size_t KNOWN_TREES = 4;
thread_local std::vector<KnownTree> known_trees;

// The whole file in one malloc'd block, read without zero-filling first; the
// block's size is its deleter's capacity.
struct FileBytes {
    std::unique_ptr<unsigned char[], Db_free> data;
    size_t size = 0;
};

// Makes the file's block at least capacity bytes, keeping the bytes read so
// far: a spare one to start with when there is one large enough. False when
// out of memory.
bool grow_file_block(FileBytes &bytes, size_t capacity)
{
    size_t &size = bytes.data.get_deleter().capacity;
    if (!bytes.data) {
        if (void *spare = db_file_spares().take(capacity, &size)) {
            bytes.data.reset(static_cast<unsigned char *>(spare));
            return true;
        }
        capacity = db_file_spares().capacity_for(capacity);
    } else if (size >= capacity) {
        return true;
    }
    unsigned char *grown = static_cast<unsigned char *>(realloc(bytes.data.get(), capacity));
    if (grown == nullptr)
        return false;
    bytes.data.release();
    bytes.data.reset(grown);
    size = capacity;
    return true;
}

int refuse_header(const char *filename)
{
    return db_fail(DB_ERROR_BAD_CONTENT, "%s: \"%s\": bad file header", LOAD, filename);
}

int refuse_irregular(const char *filename)
{
    return db_fail(DB_ERROR_BAD_CONTENT, "%s: \"%s\" is not a regular file", LOAD, filename);
}

// Reads the whole file; 0 or an error number. Only a regular file is read
// (a device or a pipe could give bytes without end, or none ever), and only
// when its first bytes are the header: a large file of another kind is
// refused without reading it.
#if QUELBAR_POSIX_FILES
// One open, one fstat, one read and one close for a regular file: a day's
// load is no dearer to the system than reading its bytes (no lookup of the
// path beyond the open, no stdio buffer).
int read_whole_file(const char *filename, FileBytes &bytes)
{
    errno = 0;
    // Without blocking: opening a pipe would wait for a writer.
    const int fd = open(filename, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int error = db_system_error();
        return db_fail(error, "%s: cannot open file \"%s\": %s", LOAD, filename, strerror(error));
    }
    auto failed = [fd](int rc) {
        close(fd);
        return rc;
    };
    auto read_failed = [&] {
        int error = db_system_error();
        return failed(db_fail(error, "%s: cannot open file \"%s\": %s", LOAD, filename, strerror(error)));
    };
    struct stat info {};
    errno = 0;
    if (fstat(fd, &info) != 0)
        return read_failed();
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return read_failed();
    }
    if (!S_ISREG(info.st_mode))
        return failed(refuse_irregular(filename));
    // Only a regular file is read, which never asks to wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    unsigned char header[sizeof FILE_HEADER];
    size_t got_header = 0;
    while (got_header < sizeof header) {
        errno = 0;
        const ssize_t got = read(fd, header + got_header, sizeof header - got_header);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return read_failed();
        if (got == 0)
            break;
        got_header += static_cast<size_t>(got);
    }
    if (got_header < sizeof header || memcmp(header, FILE_HEADER, sizeof header) != 0)
        return failed(refuse_header(filename));

    const bool sized = info.st_size >= 0 && static_cast<uintmax_t>(info.st_size) < (uintmax_t(1) << 32);
    const size_t expected = sized ? static_cast<size_t>(info.st_size) : 0;
    // One byte more than expected, so that a file of the expected size is read in one go.
    size_t capacity = sized ? expected + 1 : 65536;
    if (!grow_file_block(bytes, std::max(capacity, sizeof header)))
        return failed(db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory reading file \"%s\"", LOAD, filename));
    memcpy(bytes.data.get(), header, sizeof header);
    bytes.size = sizeof header;
    for (;;) {
        if (bytes.size == capacity) {
            capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
            if (!grow_file_block(bytes, capacity))
                return failed(db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory reading file \"%s\"", LOAD, filename));
        }
        // A regular file that gave, short of the byte asked beyond, exactly the
        // size it has is at its end: no further read is needed to see it.
        if (sized && bytes.size == expected)
            break;
        errno = 0;
        const ssize_t got = read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return read_failed();
        }
        if (got == 0)
            break;
        bytes.size += static_cast<size_t>(got);
    }
    close(fd);
    return 0;
}
#else
int read_whole_file(const char *filename, FileBytes &bytes)
{
    std::error_code status_error;
    const std::filesystem::file_status status = std::filesystem::status(filename, status_error);
    if (!status_error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return refuse_irregular(filename);
    errno = 0;
    FILE *file = fopen(filename, "rb");
    if (file == nullptr) {
        int error = db_system_error();
        return db_fail(error, "%s: cannot open file \"%s\": %s", LOAD, filename, strerror(error));
    }
    unsigned char header[sizeof FILE_HEADER];
    const size_t got_header = fread(header, 1, sizeof header, file);
    if (got_header < sizeof header && ferror(file)) {
        int error = db_system_error();
        fclose(file);
        return db_fail(error, "%s: cannot open file \"%s\": %s", LOAD, filename, strerror(error));
    }
    if (got_header < sizeof header || memcmp(header, FILE_HEADER, sizeof header) != 0) {
        fclose(file);
        return refuse_header(filename);
    }
    std::error_code ignored;
    uintmax_t expected = std::filesystem::file_size(filename, ignored);
    // One byte more than expected, so that a file of the expected size is read in one go.
    size_t capacity = !ignored && expected < (uintmax_t(1) << 32) ? static_cast<size_t>(expected) + 1 : 65536;
    capacity = std::max(capacity, sizeof header + 1);
    bytes.size = 0;
    for (;;) {
        if (!grow_file_block(bytes, capacity)) {
            fclose(file);
            return db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory reading file \"%s\"", LOAD, filename);
        }
        if (bytes.size == 0) {
            memcpy(bytes.data.get(), header, sizeof header);
            bytes.size = sizeof header;
        }
        bytes.size += fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file);
        if (bytes.size < capacity)
            break;
        capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    }
    if (ferror(file)) {
        int error = db_system_error();
        fclose(file);
        return db_fail(error, "%s: cannot open file \"%s\": %s", LOAD, filename, strerror(error));
    }
    fclose(file);
    return 0;
}
#endif

class Reader {
public:
    Reader(Db_state *db, const char *filename, FileBytes &file)
        : db_(db), filename_(filename), file_(file), bytes_(file.data.get()), size_(file.size)
    {
    }

    int read_file();

private:
    long position() const { return static_cast<long>(pos_); }
    size_t left() const { return size_ - pos_; }
    // Takes n bytes when the file holds them.
    const unsigned char *take(size_t n)
    {
        if (left() < n)
            return nullptr;
        const unsigned char *at = bytes_ + pos_;
        pos_ += n;
        return at;
    }
    bool share_known_tree();
    void remember_tree(size_t records_at);
    struct ItemHead {
        int kind = 0;
        const unsigned char *name = nullptr;  // the file's name bytes, not terminated
        int length = 0;
        uint32_t count = 0;  // compound items only
    };
    int read_item_head(int depth, ItemHead *head);
    int read_bit_name(const unsigned char **name, int *length);
    int read_item(Db_item *parent, int depth);
    int read_integer(int n, uint32_t *value);
    int read_bit_names(Db_item *bitvector);
    Db_item *new_item(Db_item *parent, int kind, const unsigned char *name, int length);
    // The reading through db_add_item, kept as the reference of the tests.
    int read_item_by_adding(Db_item *parent, int parent_depth, int depth);
    int read_bit_names_by_adding(Db_item *bitvector, int depth);

    Db_state *db_;
    const char *filename_;
    FileBytes &file_;
    const unsigned char *bytes_;
    size_t size_;
    size_t pos_ = 0;
};

int Reader::read_file()
{
    const unsigned char *header = take(sizeof FILE_HEADER);
    if (header == nullptr || memcmp(header, FILE_HEADER, sizeof FILE_HEADER) != 0)
        return refuse_header(filename_);
    if (left() == 0)
        return 0;  // the empty db
    int rc = 0;
    if (db_load_by_adding_items) {
        rc = read_item_by_adding(nullptr, 0, 0);
        if (rc == 0)
            rc = db_compute_datasizes(LOAD, db_->base.get(), false);
    } else if (!share_known_tree()) {
        // Reading in place works the data sizes out as it goes.
        const size_t records_at = pos_;
        rc = read_item(nullptr, 0);
        if (rc == 0)
            remember_tree(records_at);
    }
    if (rc != 0)
        return rc;
    uint64_t data_size = db_->base->datasize;
    if (data_size > left())
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read %llu data bytes from file %s at position %ld", LOAD,
                       static_cast<unsigned long long>(data_size), filename_, position());
    const size_t data_at = pos_;
    take(static_cast<size_t>(data_size));
    if (left() != 0)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: %s(%ld): trailing garbage", LOAD, filename_, position());
    if (data_size == 0)
        return 0;
    // The file's block becomes the data block where it lies: no copy, no move.
    unsigned char *block = file_.data.release();
    db_->data = std::unique_ptr<unsigned char[], Db_free>(block + data_at,
                                                          Db_free{data_at, file_.data.get_deleter().capacity});
    db_->data_size = static_cast<size_t>(data_size);
    return 0;
}

// Reading is a function of the bytes read: records equal to those of a tree
// read before, byte for byte, give that tree, its sizes and the same place
// where the data starts.
bool Reader::share_known_tree()
{
    for (auto known = known_trees.begin(); known != known_trees.end(); ++known) {
        const std::vector<unsigned char> &records = known->records;
        if (records.size() <= left() && memcmp(bytes_ + pos_, records.data(), records.size()) == 0) {
            db_->base = known->tree;
            pos_ += records.size();
            std::rotate(known_trees.begin(), known, known + 1);
            return true;
        }
    }
    return false;
}

void Reader::remember_tree(size_t records_at)
{
    try {
        KnownTree known{std::vector<unsigned char>(bytes_ + records_at, bytes_ + pos_), db_->base};
        if (known_trees.size() == KNOWN_TREES)
            known_trees.pop_back();
        known_trees.insert(known_trees.begin(), std::move(known));
    } catch (const std::bad_alloc &) {
        // Read again next time.
    }
}

int Reader::read_integer(int n, uint32_t *value)
{
    uint32_t v = 0;
    for (int i = 1; i <= n; ++i) {
        long at = position();
        const unsigned char *byte = take(1);
        if (byte == nullptr)
            return db_fail(DB_ERROR_BAD_CONTENT,
                           "%s: Could not read byte %d of %d of integer value from file %s at position %ld", LOAD, i, n,
                           filename_, at);
        v = (v << 8) | *byte;
    }
    *value = v;
    return 0;
}

// Items of a file are built in place: what db_add_item checks cannot fail
// for them (read_item has refused unknown kinds and nesting beyond the limit;
// a record holds one item under a Structure or an Array, Bits only under a
// Bitvector), each compound item's members are reserved from its count, and
// each item's data size is set once its members are read. The result is the
// tree that adding them one by one and then db_compute_datasizes give.

// Appends an item of kind under parent (null: the base item), named by the
// file's bytes as db_copy_name would copy them. Null when out of memory,
// with the message of db_add_item.
Db_item *Reader::new_item(Db_item *parent, int kind, const unsigned char *name, int length)
{
    Db_item *item;
    try {
        if (parent == nullptr) {
            db_->base = std::make_shared<Db_item>();
            item = db_->base.get();
        } else {
            item = &parent->subitems.emplace_back();
        }
    } catch (const std::bad_alloc &) {
        db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory (reallocating subitems)", LOAD);
        return nullptr;
    }
    item->kind = kind;
    memcpy(item->name, name, strnlen(reinterpret_cast<const char *>(name), static_cast<size_t>(length)));
    return item;
}

// Room for count members that each take at least min_bytes of what is left,
// so that a damaged count reserves no more than the file could hold.
static void reserve_members(Db_item *item, uint32_t count, size_t left, size_t min_bytes)
{
    try {
        item->subitems.reserve(std::min<size_t>(count, left / min_bytes));
    } catch (const std::bad_alloc &) {
        // Grown one by one then, as without the reservation.
    }
}

int Reader::read_bit_names(Db_item *bitvector)
{
    const uint32_t count = bitvector->count;
    reserve_members(bitvector, count, left(), 1);
    for (uint32_t bit = 0; bit < count; ++bit) {
        const unsigned char *name = nullptr;
        int length = 0;
        if (int rc = read_bit_name(&name, &length); rc != 0)
            return rc;
        // A bit's kind carries its number.
        if (new_item(bitvector, DB_BIT_KIND(static_cast<int>(bit)), name, length) == nullptr)
            return DB_ERROR_NO_MEMORY;
    }
    return 0;
}

// An item record's head: kind, name and, for a compound item, its count.
int Reader::read_item_head(int depth, ItemHead *head)
{
    long at = position();
    if (depth >= DB_MAX_DEPTH)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: items nested deeper than %d levels in file %s at position %ld", LOAD,
                       DB_MAX_DEPTH, filename_, at);
    const unsigned char *kind_byte = take(1);
    if (kind_byte == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read 1 byte kind from file %s at position %ld", LOAD,
                       filename_, at);
    const int kind = *kind_byte;
    at = position();
    const unsigned char *length_byte = take(1);
    if (length_byte == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read 1 byte namesize from file %s at position %ld", LOAD,
                       filename_, at);
    const int length = *length_byte;
    if (length >= NAME_LENGTH_LIMIT)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: impossibly large field name (%d) at position %ld", LOAD, length, at);
    at = position();
    const unsigned char *name = take(static_cast<size_t>(length));
    if (name == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read %d chars name from file %s at position %ld", LOAD,
                       length, filename_, at);
    // The width decides how many count bytes follow: refuse an unknown kind first.
    if (db_find_kind(kind) == nullptr)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad kind (0x%02x)", LOAD, static_cast<unsigned>(kind));
    if (db_is_compound(kind)) {
        int rc = read_integer(DB_WIDTH(kind) + 1, &head->count);
        if (rc != 0)
            return rc;
    }
    head->kind = kind;
    head->name = name;
    head->length = length;
    return 0;
}

// A bit's record: its name.
int Reader::read_bit_name(const unsigned char **name, int *length)
{
    long at = position();
    const unsigned char *length_byte = take(1);
    if (length_byte == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read 1 char from file %s at position %ld", LOAD,
                       filename_, at);
    const int size = *length_byte;
    if (size >= NAME_LENGTH_LIMIT)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: impossibly large field name (%d) in file %s at position %ld",
                       LOAD, size, filename_, at);
    at = position();
    const unsigned char *taken = take(static_cast<size_t>(size));
    if (taken == nullptr)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Could not read %d chars of name from file %s at position %ld",
                       LOAD, size, filename_, at);
    *name = taken;
    *length = size;
    return 0;
}

int Reader::read_item(Db_item *parent, int depth)
{
    ItemHead head;
    if (int rc = read_item_head(depth, &head); rc != 0)
        return rc;
    const int kind = head.kind;
    const uint32_t count = head.count;
    // The file's kind byte and name stand, an empty name too.
    Db_item *item = new_item(parent, kind, head.name, head.length);
    if (item == nullptr)
        return DB_ERROR_NO_MEMORY;

    int rc = 0;
    switch (DB_KIND(kind)) {
    case DB_ARRAY:
        item->count = count;
        rc = read_item(item, depth + 1);
        break;
    case DB_STRUCTURE:
        // A member's record takes at least its kind and name length bytes.
        reserve_members(item, count, left(), 2);
        for (uint32_t member = 0; member < count && rc == 0; ++member) {
            rc = read_item(item, depth + 1);
            item->count = member + 1;
        }
        break;
    case DB_BITVECTOR:
        item->count = count;
        rc = read_bit_names(item);
        break;
    default:
        break;
    }
    // Its members' sizes are known now (an Array has read its element type).
    if (rc == 0)
        item->datasize = db_size_from_members(item);
    return rc;
}

int Reader::read_bit_names_by_adding(Db_item *bitvector, int depth)
{
    uint32_t count = bitvector->count;
    bitvector->count = 0;  // counted up again as the bits are added
    for (uint32_t bit = 0; bit < count; ++bit) {
        const unsigned char *name = nullptr;
        int length = 0;
        if (int rc = read_bit_name(&name, &length); rc != 0)
            return rc;
        char text[DB_NAME_SIZE] = {};
        memcpy(text, name, static_cast<size_t>(length));
        int index = db_add_item(LOAD, db_, bitvector, depth, DB_BIT_KIND(static_cast<int>(bit)), "-", 0);
        if (index < 0)
            return -index;
        db_copy_name(bitvector->subitems[static_cast<size_t>(index)].name, text);
    }
    return 0;
}

int Reader::read_item_by_adding(Db_item *parent, int parent_depth, int depth)
{
    ItemHead head;
    if (int rc = read_item_head(depth, &head); rc != 0)
        return rc;
    const int kind = head.kind;
    const uint32_t count = head.count;
    char name[DB_NAME_SIZE] = {};
    memcpy(name, head.name, static_cast<size_t>(head.length));
    // Added under its parent like any item (all checks apply), then given
    // exactly the kind and the name of the file, an empty name too.
    int index = db_add_item(LOAD, db_, parent, parent_depth, kind, "-", 0);
    if (index < 0)
        return -index;
    Db_item *item = parent != nullptr ? &parent->subitems[static_cast<size_t>(index)] : db_->base.get();
    item->kind = kind;
    db_copy_name(item->name, name);

    int rc = 0;
    switch (DB_KIND(kind)) {
    case DB_ARRAY:
        item->count = count;
        rc = read_item_by_adding(item, depth, depth + 1);
        break;
    case DB_STRUCTURE:
        for (uint32_t member = 0; member < count && rc == 0; ++member)
            rc = read_item_by_adding(item, depth, depth + 1);
        break;
    case DB_BITVECTOR:
        item->count = count;
        rc = read_bit_names_by_adding(item, depth);
        break;
    default:
        break;
    }
    // Adding members recomputed the width; the file's kind byte stands.
    item->kind = kind;
    return rc;
}

// ---- Writing ----

class Writer {
public:
    Writer(FILE *file, const char *target) : file_(file), target_(target) {}
    int write_item(const Db_item &item);

private:
    long position() const { return ftell(file_); }
    int write_name(const char *name);

    FILE *file_;
    const char *target_;
};

int Writer::write_name(const char *name)
{
    size_t length = strlen(name);
    long at = position();
    errno = 0;
    if (fputc(static_cast<int>(length), file_) == EOF) {
        int error = db_system_error();
        return db_fail(error, "%s: Could not write 1 char at position %ld: %s", SAVE, at, strerror(error));
    }
    errno = 0;
    if (length > 0 && fwrite(name, 1, length, file_) != length) {
        int error = db_system_error();
        return db_fail(error, "%s: Could not write %d chars of item name: %s", SAVE, static_cast<int>(length),
                       strerror(error));
    }
    return 0;
}

int Writer::write_item(const Db_item &item)
{
    long at = position();
    errno = 0;
    if (fputc(item.kind & 0xff, file_) == EOF) {
        int error = db_system_error();
        return db_fail(error, "%s: Write error at position %ld: %s", SAVE, at, strerror(error));
    }
    int rc = write_name(item.name);
    if (rc != 0)
        return rc;
    if (!db_is_compound(item.kind))
        return 0;
    const int n = DB_WIDTH(item.kind) + 1;
    if (db_width_for(item.count) >= n)  // the tree keeps widths wide enough; never write a cut count
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: count %u of \"%s\" does not fit its kind %02x", SAVE, item.count,
                       item.name, static_cast<unsigned>(item.kind));
    for (int i = n - 1; i >= 0; --i) {
        errno = 0;
        if (fputc(static_cast<int>((uint64_t(item.count) >> (8 * i)) & 0xff), file_) == EOF) {
            int error = db_system_error();
            return db_fail(error, "%s: Could not write one byte to file \"%s\": %s", SAVE, target_, strerror(error));
        }
    }
    if (DB_KIND(item.kind) == DB_BITVECTOR) {
        for (const Db_item &bit : item.subitems)
            if ((rc = write_name(bit.name)) != 0)
                return rc;
        return 0;
    }
    for (const Db_item &sub : item.subitems)
        if ((rc = write_item(sub)) != 0)
            return rc;
    return 0;
}

} // namespace

Db_handle db_load(const char *filename)
{
    if (filename == nullptr) {
        db_fail(DB_ERROR_NULL_FILENAME, "%s: bad Filename (null)", LOAD);
        return nullptr;
    }
    Db_state *db = db_alloc_state();
    if (db == nullptr) {
        db_fail(DB_ERROR_NO_MEMORY, "%s: Out of memory allocating state", LOAD);
        return nullptr;
    }
    int rc = db_set_filename(LOAD, db, filename);
    if (rc == 0) {
        try {
            FileBytes bytes;
            rc = read_whole_file(filename, bytes);
            if (rc == 0)
                rc = Reader(db, filename, bytes).read_file();
        } catch (const std::bad_alloc &) {
            rc = db_fail(DB_ERROR_NO_MEMORY, "%s: out of memory reading \"%s\"", LOAD, filename);
        }
    }
    if (rc != 0) {
        db_free_handle(db);
        return nullptr;
    }
    return db;
}

int db_save(Db_handle db, const char *tempname)
{
    if (!db_verify_handle(SAVE, db))
        return DB_ERROR_BAD_CONTENT;
    if (!db->filename)
        return db_fail(DB_ERROR_BAD_CONTENT, "%s: Filename not set.", SAVE);
    int rc = db->data ? db_compute_datasizes(SAVE, db->base.get(), true) : db_allocate_data(SAVE, db);
    if (rc != 0)
        return rc;
    const char *filename = db->filename->c_str();
    // Removed on every failure: only a complete file replaces the old one.
    Db_temporary_file temporary;
    FILE *file = nullptr;
    if (tempname != nullptr) {
        if (int error = temporary.create(tempname, filename); error != 0)
            return db_fail(error, "%s: could not open file \"%s\" for writing: %s", SAVE, temporary.name().c_str(),
                           strerror(error));
        file = temporary.stream();
    } else {
        errno = 0;
        file = fopen(filename, "wb");
        if (file == nullptr) {
            int error = db_system_error();
            return db_fail(error, "%s: could not open file \"%s\" for writing: %s", SAVE, filename, strerror(error));
        }
    }
    const char *target = tempname != nullptr ? temporary.name().c_str() : filename;
    errno = 0;
    if (fwrite(FILE_HEADER, 1, sizeof FILE_HEADER, file) != sizeof FILE_HEADER) {
        int error = db_system_error();
        rc = db_fail(error, "%s: could not write file header to open file \"%s\": %s", SAVE, target, strerror(error));
    }
    if (rc == 0 && db->base) {
        rc = Writer(file, target).write_item(*db->base);
        errno = 0;
        if (rc == 0 && db->data_size > 0 && fwrite(db->data.get(), 1, db->data_size, file) != db->data_size) {
            int error = db_system_error();
            rc = db_fail(error, "%s: could not write data to open file \"%s\": %s", SAVE, target, strerror(error));
        }
    }
    if (tempname == nullptr) {
        // Written in place: what was written stays, as the caller asked.
        errno = 0;
        if (fclose(file) != 0 && rc == 0) {
            int error = db_system_error();
            rc = db_fail(error, "%s: could not close file \"%s\": %s", SAVE, target, strerror(error));
        }
        return rc;
    }
    if (rc != 0)
        return rc;
    if (int error = temporary.close(); error != 0)
        return db_fail(error, "%s: could not close file \"%s\": %s", SAVE, target, strerror(error));
    // POSIX rename replaces the target in one step; it is never deleted first,
    // so a failure here leaves the old file as it was.
    if (int error = temporary.replace(filename); error != 0)
        return db_fail(error, "%s: could not rename temporary file \"%s\" to \"%s\": %s", SAVE, target, filename,
                       strerror(error));
    return 0;
}
