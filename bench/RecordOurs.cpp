#include "RecordOurs.h"

#include <cstdio>

int recordOurs(const char*, const char*, bool, int, char**)
{
    std::fprintf(stderr, "bench_record: the recording is not built yet\n");
    return 1;
}
