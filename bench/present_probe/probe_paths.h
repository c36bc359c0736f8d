#ifndef LNTF_BENCH_PRESENT_PROBE_PROBE_PATHS_H
#define LNTF_BENCH_PRESENT_PROBE_PROBE_PATHS_H

// Defined in a source CMake writes, so that no other source carries a path
// of this checkout.
extern const char* const present_probe_file;  // the preloaded present probe
extern const char* const bare_sdl_start_file; // the bare SDL start program

#endif
