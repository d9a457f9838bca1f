// Fuzz target: base files, days and virtual routes (qdb_load, every accessor, qdb_save).
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzztarget::Run(data, size, loadercheck::CheckBaseFile, "input.qdb");
}
