// The db files of report definitions and field sets: loading one with its
// base item checked, creating one for a file, and saving through a temporary
// file beside it.
#pragma once

#include "dbfiles/dbfiles.h"

#include <memory>
#include <string>

struct DbFileCloser {
    void operator()(Db_state *db) const { db_close(db); }
};
using DbFilePtr = std::unique_ptr<Db_state, DbFileCloser>;

// The db of file when it loads and its base item is called baseItem; else
// null with message "Cannot load <what> "<file>": <db message>" or
// "File "<file>" is no <what> (its base item is not "<baseItem>")".
DbFilePtr LoadDbFile(const std::string &file, const char *baseItem, const char *what, std::string &message);

// A new db that saves to file, with the base Structure baseItem; null on
// failure (the db layer's message kept).
DbFilePtr NewDbFile(const std::string &file, const char *baseItem);

// Writes db to its file through a new temporary file beside it
// ("<file>.<unique number>.tmp") and a rename; on failure the temporary file
// is removed and an existing file stays as it was. False with the db layer's
// message kept.
bool SaveDbFile(Db_handle db, const std::string &file);
