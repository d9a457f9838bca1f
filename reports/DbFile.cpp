/*
 * Loads, creates and saves db files through the db layer. A loaded db is returned only when its
 * base item is baseItem. A new db gets its file name and a base Structure. A save writes to the
 * file's name with ".tmp" appended.
 */
#include "reports/DbFile.h"

DbFilePtr LoadDbFile(const std::string &file, const char *baseItem, const char *what, std::string &message)
{
    DbFilePtr db(db_load(file.c_str()));
    if (!db) {
        message = std::string("Cannot load ") + what + " \"" + file + "\": " + db_error_message;
        return nullptr;
    }
    // Any result other than 0 from looking up baseItem at the base counts as the wrong kind of
    // file.
    if (db_find_index(db.get(), -1, nullptr, nullptr, baseItem) != 0) {
        message = "File \"" + file + "\" is no " + what + " (its base item is not \"" + baseItem + "\")";
        return nullptr;
    }
    return db;
}

DbFilePtr NewDbFile(const std::string &file, const char *baseItem)
{
    DbFilePtr db(db_new());
    if (!db || db_rename(db.get(), file.c_str()) != 0 ||
        db_add_field(db.get(), -1, nullptr, DB_STRUCTURE, baseItem, 0) < 0)
        return nullptr;
    return db;
}

bool SaveDbFile(Db_handle db, const std::string &file)
{
    const std::string temporary = file + ".tmp";
    return db_save(db, temporary.c_str()) == 0;
}
