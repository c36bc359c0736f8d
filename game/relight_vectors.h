#ifndef LNTF_GAME_RELIGHT_VECTORS_H
#define LNTF_GAME_RELIGHT_VECTORS_H

// The lighting engine's busiest per-pixel loops come in two builds: one of
// eight lanes for processors with AVX2, chosen when the program first asks,
// and the SSE2 one of four lanes every x86-64 processor runs. Both give the
// same bits.
namespace Relight {
// The eight-lane build is in use.
bool wide_vectors();
// Off: the four-lane build from now on; on: the eight-lane one again where
// the processor has it. Returns whether the eight-lane build is now in use.
bool use_wide_vectors(bool on);
} // namespace Relight

#endif
