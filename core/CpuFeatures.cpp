/*
 * Each query runs its processor check on the first call and returns the stored answer afterwards;
 * builds for other processors get false.
 */
#include "CpuFeatures.h"

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return hasAvx2;
#else
  return false;
#endif
}

bool ProcessorHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool hasAvx512 = [] {
    __builtin_cpu_init();
    // AVX512F alone is not enough: lacking any one of the four gives false.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  }();
  return hasAvx512;
#else
  return false;
#endif
}
