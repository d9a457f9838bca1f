// Fuzz target: field sets ".qcf" (ReadFieldSet, WriteFieldSet).
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzztarget::Run(data, size, loadercheck::CheckFieldSet, "input.qcf");
}
