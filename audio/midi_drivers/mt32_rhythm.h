#ifndef LNTF_AUDIO_MIDI_DRIVERS_MT32_RHYTHM_H
#define LNTF_AUDIO_MIDI_DRIVERS_MT32_RHYTHM_H

#include <cstdint>

namespace Mt32 {
// A linear MT-32 address from its three 7-bit bytes.
constexpr uint32_t address(uint32_t high, uint32_t middle, uint32_t low) { return high * 16384 + middle * 128 + low; }
// The same from a base written as 0xHHMMLL.
constexpr uint32_t address(uint32_t base) { return address((base >> 16) & 0x7F, (base >> 8) & 0x7F, base & 0x7F); }

// The rhythm keys the games' music expects beyond the MT-32's own set-up:
// key, timbre, output level, panpot, reverb switch.
struct Rhythm_key {
	uint8_t key, timbre, level, pan, reverb;
};
inline constexpr Rhythm_key default_rhythm[] = {
	{28, 0, 90, 7, 0}, {33, 6, 100, 7, 1}, {74, 1, 90, 5, 0}, {76, 1, 90, 6, 0},
	{77, 1, 90, 7, 0}, {78, 2, 100, 7, 1}, {79, 1, 90, 8, 0}, {80, 5, 90, 7, 1},
	{81, 1, 90, 9, 0}, {82, 3, 95, 7, 1}, {83, 4, 100, 4, 1}, {84, 4, 100, 5, 1},
	{85, 4, 100, 6, 1}, {86, 4, 100, 7, 1}, {87, 4, 100, 8, 1}};
}  // namespace Mt32

#endif
