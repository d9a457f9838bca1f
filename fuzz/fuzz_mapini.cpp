// Fuzz target: "map.ini" (ReadMapRange, WriteMapRange).
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzztarget::Run(data, size, loadercheck::CheckMapIni, "map.ini");
}
