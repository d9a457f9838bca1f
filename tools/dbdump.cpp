// dbdump FILE: prints a db file's items, one line each, with their index
// lists, kinds, names, stored bytes and values. For people inspecting files
// and for tests. A file that cannot be loaded gives the layer's message on
// standard error and exit status 1.
#include "dbfiles/dbfiles.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: dbdump FILE\n");
        return 2;
    }
    Db_handle db = db_load(argv[1]);
    if (db == nullptr) {
        fprintf(stderr, "%s\n", db_error_message);
        return 1;
    }
    const int flags = DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_NAME | DB_PRINT_HEXVAL | DB_PRINT_VALUE;
    int rc = db_print_sub_tree(db, 0, flags, stdout, nullptr);
    if (rc != 0)
        fprintf(stderr, "%s\n", db_error_message);
    db_close(db);
    if (fflush(stdout) != 0)
        return 1;
    return rc != 0 ? 1 : 0;
}
