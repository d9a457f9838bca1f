// Fuzz target: db files of any kind (db_load, the dump, saving, merging).
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzztarget::Run(data, size, loadercheck::CheckDbFile, "input.db");
}
