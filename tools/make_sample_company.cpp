// make-sample-company: writes a sample company directory of base files made
// up from a seed (see tools/SampleCompany.h and the usage text).
#include "tools/SampleCompany.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // --help or -h anywhere among the arguments prints the usage and exits 0 before parsing, even
    // alongside invalid options.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string &argument : arguments)
        if (argument == "--help" || argument == "-h") {
            fputs(sample::USAGE, stdout);
            return 0;
        }
    sample::Options options;
    std::string error;
    // Unusable options give status 2 with the usage appended; a failure while making the company
    // gives 1.
    if (!sample::ParseOptions(arguments, &options, &error)) {
        fprintf(stderr, "make-sample-company: %s\n%s", error.c_str(), sample::USAGE);
        return 2;
    }
    sample::Summary summary;
    if (!sample::MakeSampleCompany(options, &summary, &error)) {
        fprintf(stderr, "make-sample-company: %s\n", error.c_str());
        return 1;
    }
    printf("make-sample-company: %zu base files of %d line routes, %d trips, in %s\n", summary.files.size(),
           summary.routes, summary.trips, options.out.c_str());
    if (!summary.virtual_route.empty())
        printf("make-sample-company: virtual route in %s\n", summary.virtual_route.c_str());
    if (!summary.damaged.empty())
        printf("make-sample-company: %zu damaged files\n", summary.damaged.size());
    // A failed flush of the summary lines also gives status 1.
    return fflush(stdout) == 0 ? 0 : 1;
}
