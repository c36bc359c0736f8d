#ifndef LNTF_GAME_RELIGHT_VECTORS_H
#define LNTF_GAME_RELIGHT_VECTORS_H

// The lighting engine's busiest per-pixel loops come in two builds: one of
// eight lanes for processors with AVX2, chosen when the program first asks,
// and the SSE2 one of four lanes every x86-64 processor runs. Both give the
// same bits.
#if defined(__x86_64__) || defined(__i386__)
#include <cstdint>
#include <immintrin.h>
#endif

namespace Relight {
// The eight-lane build is in use.
bool wide_vectors();
// Off: the four-lane build from now on; on: the eight-lane one again where
// the processor has it. Returns whether the eight-lane build is now in use.
bool use_wide_vectors(bool on);

#if defined(__x86_64__) || defined(__i386__)
// Eight bytes from p as eight ints, for the eight-lane build.
__attribute__((target("avx2"), always_inline)) inline __m256i eight_bytes(const uint8_t* p) {
	return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
#endif
} // namespace Relight

#endif
