// CHECK for the fuzz targets: a broken property ends the run, naming itself, as a crash the fuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(holds) ((holds) ? (void)0 : fuzzCheckFailed(#holds, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}
