// Fuzz target: report definitions ".qrp" (LoadReportDefinition, SaveReportDefinition).
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzztarget::Run(data, size, loadercheck::CheckReportDefinition, "input.qrp");
}
