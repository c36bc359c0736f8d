#ifndef LNTF_TESTS_AUDIO_OPL_FIXTURE_H
#define LNTF_TESTS_AUDIO_OPL_FIXTURE_H

#include "audio/midi_drivers/fmopl.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace opl_test {
struct Chip_deleter {
	void operator()(Opl_chip* chip) const { destroy_opl_chip(chip); }
};
using Chip = std::unique_ptr<Opl_chip, Chip_deleter>;

inline constexpr int fm_rate = 44100;
inline constexpr int fm_clock = 3579545;
inline constexpr int attack_end = 1 << 28;
inline constexpr int release_end = 1 << 29;

inline Chip fm_chip(int r = fm_rate) { return Chip(create_fmopl_chip(r)); }

// Register offsets of each channel's modulator; its carrier is 3 further on.
inline constexpr int op_offset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

inline void poke(Opl_chip& chip, int reg, int value) {
	chip.write_port(0, reg);
	chip.write_port(1, value);
}

// A note's block and frequency number, keyed on or off.
inline void note(Opl_chip& chip, int ch, int fnum, int block, bool key = true) {
	poke(chip, 0xA0 + ch, fnum & 0xFF);
	poke(chip, 0xB0 + ch, (key ? 0x20 : 0) | (block << 2) | (fnum >> 8));
}

// A plain sine on the carrier of channel ch: the modulator never leaves the
// start of an attack of rate 0 at full attenuation, so it stays silent and
// modulates nothing; the carrier attacks at once and holds full level.
inline void sine_voice(Opl_chip& chip, int ch, int fnum, int block, int multiple_reg, int level = 0) {
	const int m = op_offset[ch];
	poke(chip, 0x20 + m, 0x20);
	poke(chip, 0x40 + m, 0x3F);
	poke(chip, 0x60 + m, 0x00);
	poke(chip, 0x80 + m, 0x00);
	poke(chip, 0x20 + m + 3, 0x20 | multiple_reg);
	poke(chip, 0x40 + m + 3, level);
	poke(chip, 0x60 + m + 3, 0xF0);
	poke(chip, 0x80 + m + 3, 0x00);
	poke(chip, 0xC0 + ch, 0x00);
	note(chip, ch, fnum, block);
}

// Both operators straight to the output at full level, holding.
inline void loud_voice(Opl_chip& chip, int ch, int fnum, int block) {
	const int m = op_offset[ch];
	for (int o : {m, m + 3}) {
		poke(chip, 0x20 + o, 0x21);
		poke(chip, 0x40 + o, 0x00);
		poke(chip, 0x60 + o, 0xF0);
		poke(chip, 0x80 + o, 0x00);
	}
	poke(chip, 0xC0 + ch, 0x01);
	note(chip, ch, fnum, block);
}

inline std::vector<int16_t> mono(Opl_chip& chip, int frames) {
	std::vector<int16_t> out(frames);
	chip.render_mono(out.data(), frames);
	return out;
}

inline std::vector<int16_t> stereo(Opl_chip& chip, int frames) {
	std::vector<int16_t> out(2 * static_cast<size_t>(frames));
	chip.render_stereo(out.data(), frames);
	return out;
}

inline std::vector<int16_t> side(const std::vector<int16_t>& frames, int which) {
	std::vector<int16_t> out;
	for (size_t i = which; i < frames.size(); i += 2) {
		out.push_back(frames[i]);
	}
	return out;
}

inline int peak(const std::vector<int16_t>& samples) {
	int p = 0;
	for (int16_t s : samples) {
		p = std::max(p, std::abs(int(s)));
	}
	return p;
}

// The tone the chip is meant to play.
inline double tone_hz(int fnum, int block, double multiple, int c = fm_clock) {
	return fnum * std::ldexp(1.0, block - 20) * multiple * c / 72.0;
}

inline const Opl_operator& op(const Opl_chip& chip, int ch, int which) { return chip.channel(ch).op[which]; }
}  // namespace opl_test

#endif
