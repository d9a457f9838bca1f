// What the processor offers beyond the build's baseline, asked once.
#pragma once

#include <cstdlib>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUELBAR_X86_AVX2 1
#endif

// Whether AVX2 code (functions with target("avx2")) may run here. With
// QUELBAR_WITHOUT_AVX2 set in the environment the plain code runs instead, so
// that the tests check it on a processor that has AVX2 too.
inline bool ProcessorHasAvx2()
{
#if defined(QUELBAR_X86_AVX2)
    static const bool has = __builtin_cpu_supports("avx2") && !std::getenv("QUELBAR_WITHOUT_AVX2");
    return has;
#else
    return false;
#endif
}
