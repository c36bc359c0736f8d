// The OPL2 chip's registers, envelopes, rhythm section, pan, waveforms,
// clipping, timers and lifetime, checked against the chip's rules.
#include "audio/opl_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace opl_test;

namespace {
// Channel 0's carrier as the operator under test, its modulator silent.
void carrier_regs(Opl_chip& chip, int r20, int r60, int r80, int r40 = 0) {
	// The silencing takes two steps: 0x3F is the greatest attenuation, and attack rate 0 in 0x60
	// keeps the modulator's envelope from leaving its start. With 0xC0 at 0 the modulator isn't
	// mixed into the output either, so what is heard comes from the carrier, whose registers sit
	// three above.
	poke(chip, 0x20, 0x20);
	poke(chip, 0x40, 0x3F);
	poke(chip, 0x60, 0x00);
	poke(chip, 0x23, r20);
	poke(chip, 0x43, r40);
	poke(chip, 0x63, r60);
	poke(chip, 0x83, r80);
	poke(chip, 0xC0, 0x00);
}

const Opl_operator& carrier(const Opl_chip& chip) { return op(chip, 0, 1); }

void run(Opl_chip& chip, int frames) { mono(chip, frames); }

using Envelope = std::tuple<int, int, int, int>;  // phase, counter, end, step
// Packing the four values in one tuple lets a single comparison cover the whole envelope state, so
// a test can also show that nothing moved.
Envelope envelope_of(const Opl_operator& o) { return {o.env_phase, o.env_counter, o.env_end, o.env_step}; }
}  // namespace

TEST(OplRegisters, OperatorOffsetsFindTheirOperators) {
	// Entries are channel x 2 + operator, and -1 marks offsets that reach no operator. Offset 0x03
	// gives 1, channel 0's second operator, and offset 0x15 gives 17, channel 8's second.
	const int expected[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
	                          12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	for (int offset = 0; offset < 32; ++offset) {
		SCOPED_TRACE(offset);
		Chip chip = fm_chip();
		// A new chip is needed for each offset because the search below takes a nonzero total
		// level as the trace of this one write.
		poke(*chip, 0x40 + offset, 0x01);
		int found = -1;
		for (int n = 0; n < 18; ++n) {
			if (op(*chip, n / 2, n % 2).tl != 0) {
				EXPECT_EQ(found, -1) << "two operators took one write";
				found = n;
			}
		}
		EXPECT_EQ(found, expected[offset]);
	}
}

// Each case plays its writes in order on a new chip and then inspects it. Order matters in the
// key-scaling cases: one sets the note before the 0x40 registers and the other after, so the total
// must be worked out again from either side.
TEST(OplRegisters, RowsSetTheirFields) {
	struct Case {
		const char* name;
		std::vector<std::pair<int, int>> writes;
		std::function<void(const Opl_chip&)> check;
	};
	const Case cases[] = {
			{"0x20 all bits", {{0x20, 0xFF}},
			 [](const Opl_chip& c) {
				 const Opl_operator& o = op(c, 0, 0);
				 EXPECT_TRUE(o.am && o.vibrato && o.sustaining);
				 EXPECT_EQ(o.ksr_shift, 0);
				 // The multiplier is stored doubled so that one half stays a whole number: setting
				 // 15 gives 30, setting 11 counts as 10 and gives 20, and setting 0 gives 1.
				 EXPECT_EQ(o.multiplier, 30u);
			 }},
			{"0x20 multiple 10 twice, no flags", {{0x23, 0x0B}},
			 [](const Opl_chip& c) {
				 const Opl_operator& o = op(c, 0, 1);
				 EXPECT_FALSE(o.am || o.vibrato || o.sustaining);
				 EXPECT_EQ(o.ksr_shift, 2);
				 EXPECT_EQ(o.multiplier, 20u);
			 }},
			{"0x20 multiple one half", {{0x35, 0x00}}, [](const Opl_chip& c) { EXPECT_EQ(op(c, 8, 1).multiplier, 1u); }},
			{"0x40 32 steps a unit", {{0x43, 0x3F}, {0x40, 0x01}},
			 [](const Opl_chip& c) {
				 // 63 units x 32 steps make 2016.
				 EXPECT_EQ(op(c, 0, 1).tl, 2016);
				 EXPECT_EQ(op(c, 0, 0).tl, 32);
			 }},
			{"0x40 key-scale shifts", {{0x40, 0x00}, {0x41, 0x40}, {0x42, 0x80}, {0x48, 0xC0}},
			 [](const Opl_chip& c) {
				 // A shift of 31 brings the channel's key-scale base down to 0, which turns key
				 // scaling off without a branch. The other settings halve the base twice, once or
				 // not at all.
				 EXPECT_EQ(op(c, 0, 0).ksl_shift, 31);
				 EXPECT_EQ(op(c, 1, 0).ksl_shift, 2);
				 EXPECT_EQ(op(c, 2, 0).ksl_shift, 1);
				 EXPECT_EQ(op(c, 3, 0).ksl_shift, 0);
			 }},
			// Block 7 with all frequency bits: 56 x 0.375 = 21 dB, 1792 half steps.
			{"key scaling at the top", {{0xA0, 0xFF}, {0xB0, 0x1F}, {0x40, 0xC0}, {0x43, 0x81}, {0x41, 0x40}},
			 [](const Opl_chip& c) {
				 EXPECT_EQ(c.channel(0).ksl_base, 1792u);
				 EXPECT_EQ(op(c, 0, 0).tll, 1792);
				 // The value 0x81 holds total level 1, worth 32 steps, and a key-scale shift of 1,
				 // which halves 1792 to 896.
				 EXPECT_EQ(op(c, 0, 1).tll, 32 + 896);
				 EXPECT_EQ(op(c, 1, 0).tll, 0);  // channel 1 has no note
			 }},
			// Block 3, top bits 15: (56 - 32) x 0.375 = 9 dB.
			{"key scaling lower down", {{0x40, 0xC0}, {0xA0, 0xC0}, {0xB0, 0x0F}},
			 [](const Opl_chip& c) { EXPECT_EQ(op(c, 0, 0).tll, 768); }},
			{"0x60 rows", {{0x63, 0xA5}, {0x60, 0x00}},
			 [](const Opl_chip& c) {
				 // Rates index their tables in fours, so attack 10 lands on entry 40 and decay 5
				 // on entry 20. No note is set, so the key code adds nothing to the index.
				 EXPECT_EQ(op(c, 0, 1).attack_step, c.attack_rates()[40]);
				 EXPECT_EQ(op(c, 0, 1).decay_step, c.decay_rates()[20]);
				 EXPECT_EQ(op(c, 0, 0).attack_step, 0);
				 EXPECT_EQ(op(c, 0, 0).decay_step, 0);
			 }},
			{"0x80 sustain 93 dB down, release 0 on the decay table", {{0x83, 0xF0}, {0x80, 0x1A}},
			 [](const Opl_chip& c) {
				 // Sustain settings count in units of 1 << 23 above attack_end, where the decay
				 // begins. Setting 15 is the exception and counts as 31, while setting 1 is one
				 // unit.
				 EXPECT_EQ(op(c, 0, 1).sustain_level, 31 * (1 << 23) + attack_end);
				 EXPECT_EQ(op(c, 0, 1).release_row, c.decay_rates());
				 EXPECT_EQ(op(c, 0, 0).sustain_level, (1 << 23) + attack_end);
				 EXPECT_EQ(op(c, 0, 0).release_step, c.decay_rates()[40]);
			 }},
			{"0xA0 and 0xB0 frequency", {{0xA4, 0xAB}, {0xB4, 0x36}},
			 [](const Opl_chip& c) {
				 const Opl_channel& ch = c.channel(4);
				 // 0x36 splits into key on (0x20), block 5 and the top frequency bits 2, which
				 // join 0xAB as 0x2AB.
				 EXPECT_EQ(ch.block_fnum, (5u << 10) | 0x2AB);
				 // Twice the block plus the top frequency bit: 5 x 2 + 1 = 11.
				 EXPECT_EQ(ch.key_code, 11u);
				 // The table holds steps for block 7, and each block below halves them, so block 5
				 // shifts by 7 - 5 = 2.
				 EXPECT_EQ(ch.fc, c.frequency_steps()[0x2AB] >> 2);
				 EXPECT_TRUE(ch.key_on);
				 EXPECT_EQ(ch.op[1].phase_step, ch.fc * ch.op[1].multiplier);
			 }},
			{"0xC0 and 0xD0 alike", {{0xC3, 0x0E}, {0xD5, 0x03}, {0xC7, 0x0F}, {0xC7, 0x00}},
			 [](const Opl_chip& c) {
				 // The shift is 9 minus the feedback setting: 7 gives 2 and 1 gives 8. Setting 0
				 // gives 0, which stands for no feedback, not for a shift by nothing.
				 EXPECT_EQ(c.channel(3).feedback_shift, 2);
				 EXPECT_EQ(c.channel(3).connection, 0);
				 EXPECT_EQ(c.channel(5).feedback_shift, 8);
				 EXPECT_EQ(c.channel(5).connection, 1);
				 EXPECT_EQ(c.channel(7).feedback_shift, 0);
				 EXPECT_EQ(c.channel(7).connection, 0);
			 }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Chip chip = fm_chip();
		for (auto [reg, value] : c.writes) {
			poke(*chip, reg, value);
		}
		c.check(*chip);
	}
}

TEST(OplRegisters, WritesAddressingNothingChangeNothing) {
	Chip chip = fm_chip();
	// A sounding voice gives the snapshot values other than the power-on ones, so a stray write
	// that reset a channel would show up too.
	sine_voice(*chip, 2, 500, 4, 1);
	run(*chip, 10);
	auto snapshot = [&] {
		std::vector<std::tuple<uint32_t, int, int, bool, int, int>> s;
		for (int c = 0; c < 9; ++c) {
			const Opl_channel& ch = chip->channel(c);
			s.emplace_back(ch.block_fnum, ch.connection, ch.feedback_shift, ch.key_on, ch.op[0].tl, ch.op[1].tl);
		}
		return s;
	};
	const auto before = snapshot();
	// These are registers outside the rows, the gaps in the operator offsets, such as 0x26 and
	// 0x47, and channel registers past channel 8, such as 0xA9.
	for (int reg : {0x00, 0x05, 0x08, 0x1F, 0x26, 0x47, 0x4E, 0x56, 0x5F, 0xA9, 0xAF, 0xB9, 0xBF, 0xC9, 0xCF, 0xD9, 0xDF}) {
		poke(*chip, reg, 0xFF);
	}
	chip->set_channel_pan(9, 0);
	chip->set_channel_pan(-1, 0);
	EXPECT_EQ(snapshot(), before);
	EXPECT_EQ(chip->status(), 0);
}

TEST(OplRegisters, RateAndFrequencyTablesOfAChip) {
	Chip chip = fm_chip();
	const int* attack = chip->attack_rates();
	const int* decay = chip->decay_rates();
	// Rate 0 can still gain up to 3 from the key code when key scaling is off, so the first four
	// entries must all be 0 for it to stand still.
	for (int i = 0; i < 4; ++i) {
		EXPECT_EQ(attack[i], 0);
		EXPECT_EQ(decay[i], 0);
	}
	// Rate 15 starts at entry 60 and a key code adds up to 15, so the table runs on to entry 75
	// with its fastest value and the sum needs no clamp.
	for (int i = 60; i < 76; ++i) {
		EXPECT_EQ(attack[i], attack_end - 1) << i;
		EXPECT_EQ(decay[i], decay[60]) << i;
	}
	// One rate setting is four entries, and each setting doubles the speed. The attack runs about
	// 13.8 times as fast as the decay at the same index.
	for (int i = 4; i + 4 < 60; ++i) {
		EXPECT_NEAR(double(decay[i + 4]) / decay[i], 2.0, 0.01) << i;
		EXPECT_NEAR(double(attack[i]) / decay[i], 1956000.0 / 141280, 0.15) << i;
	}
	const double base = double(fm_clock) / 72 / fm_rate;
	EXPECT_EQ(chip->frequency_steps()[0], 0u);
	// Frequency steps carry ten fraction bits, hence the factor 1024, and scale with the chip's
	// own sample rate, clock / 72, over the output rate.
	EXPECT_EQ(chip->frequency_steps()[1023], uint32_t(base * 1023 * 1024));
	// Top nine bits of the counter: 512 positions a cycle.
	EXPECT_NEAR(chip->am_increment() * double(fm_rate) / 4294967296.0, 3.7 * fm_clock / 3600000, 1e-3);
	// Both low-frequency increments are fractions of a full 32-bit turn per sample. Their speeds
	// are given for a 3.6 MHz clock and scale with the real one.
	EXPECT_NEAR(chip->vibrato_increment() * double(fm_rate) / 4294967296.0, 6.4 * fm_clock / 3600000, 1e-3);
}

TEST(OplEnvelope, KeyOnAttacksDecaysAndHolds) {
	Chip chip = fm_chip();
	carrier_regs(*chip, 0x21, 0xF6, 0x50);  // sustaining, instant attack, decay 6 to 15 dB
	note(*chip, 0, 400, 4);
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_attack, 0, attack_end, attack_end - 1));
	// The fastest attack step is attack_end - 1, so the first sample stops one short of the end
	// and the second crosses it and enters the decay.
	run(*chip, 2);
	EXPECT_EQ(carrier(*chip).env_phase, opl_decay);
	EXPECT_EQ(carrier(*chip).env_end, 5 * (1 << 23) + attack_end);
	run(*chip, 20000);
	// A held note stays in the decay phase with step 0. Its end has already moved on to
	// release_end, so the counter can't reach it until a key off supplies a step.
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_decay, 5 * (1 << 23) + attack_end, release_end, 0));
	note(*chip, 0, 400, 4, false);
	EXPECT_EQ(carrier(*chip).env_phase, opl_release);
	EXPECT_EQ(carrier(*chip).env_counter, 5 * (1 << 23) + attack_end);  // a release starts where the decay was

	// Without the sustain bit the decay runs straight into the release.
	carrier_regs(*chip, 0x01, 0xF6, 0x54);
	// The key off above makes this a fresh key on, which starts the envelope again with the new
	// registers.
	note(*chip, 0, 400, 4);
	run(*chip, 20000);
	EXPECT_EQ(carrier(*chip).env_phase, opl_release);
	EXPECT_GT(carrier(*chip).env_counter, 5 * (1 << 23) + attack_end);
	EXPECT_LT(carrier(*chip).env_counter, release_end);
	run(*chip, 150000);
	// The finished envelope rests at release_end with its end one further and a step of 0, so it
	// can't finish a second time.
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_release, release_end, release_end + 1, 0));
	EXPECT_EQ(peak(mono(*chip, 100)), 0);
}

TEST(OplEnvelope, KeyOffDuringTheAttack) {
	// Not yet moved from counter 0: silent from the next sample.
	Chip chip = fm_chip();
	carrier_regs(*chip, 0x20, 0x00, 0x00);
	note(*chip, 0, 400, 4);
	// Attack rate 0 keeps the counter at 0 however many samples pass, which sets up the key off
	// before any movement.
	run(*chip, 50);
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_attack, 0, attack_end, 0));
	note(*chip, 0, 400, 4, false);
	EXPECT_EQ(carrier(*chip).env_counter, release_end);
	run(*chip, 1);
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_release, release_end, release_end + 1, 0));

	// Part-way: the release starts from full level.
	carrier_regs(*chip, 0x20, 0x40, 0x05);
	note(*chip, 0, 400, 4);
	run(*chip, 100);
	// These two checks make sure the key off really falls inside the attack. At counter 0 or past
	// attack_end another rule would apply and the test would prove nothing.
	ASSERT_GT(carrier(*chip).env_counter, 0);
	ASSERT_LT(carrier(*chip).env_counter, attack_end);
	note(*chip, 0, 400, 4, false);
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_release, attack_end, release_end, carrier(*chip).release_step));
	EXPECT_GT(carrier(*chip).release_step, 0);
}

// With release rate 0 the table index is just the key code shifted by the key-scale setting. Key
// code 4 unshifted reaches entry 4, the first that moves. Key code 3 unshifted, and 15 shifted
// down by two to 3, stay among the zero entries.
TEST(OplEnvelope, ReleaseRateZeroReleasesOnlyWithKeyScaling) {
	const struct {
		const char* name;
		int r20;
		int fnum, block;
		bool releases;
	} cases[] = {
			{"key-scale fm_rate, key code 4", 0x10, 0x100, 2, true},
			{"key-scale fm_rate, key code 3", 0x10, 0x200, 1, false},
			{"no key-scale fm_rate, key code 15", 0x00, 0x3FF, 7, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Chip chip = fm_chip();
		// The sustaining bit is left clear and sustain level 0 ends the decay at once, so the note
		// enters its release by itself while the key is still down.
		carrier_regs(*chip, c.r20 | 0x01, 0xFF, 0x00);
		note(*chip, 0, c.fnum, c.block);
		run(*chip, 10);
		ASSERT_EQ(carrier(*chip).env_phase, opl_release);
		const int before = carrier(*chip).env_counter;
		run(*chip, 1000);
		EXPECT_EQ(carrier(*chip).env_counter > before, c.releases);
	}
}

TEST(OplEnvelope, RatesOfZeroNeverMove) {
	Chip chip = fm_chip();
	carrier_regs(*chip, 0x21, 0x0F, 0x00);  // attack 0
	note(*chip, 0, 400, 4);
	run(*chip, 5000);
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_attack, 0, attack_end, 0));

	carrier_regs(*chip, 0x21, 0xF0, 0x50);  // decay 0 toward sustain level 5
	// The key has to go up first, since a key on for a note already held would not restart the
	// envelope.
	note(*chip, 0, 400, 4, false);
	note(*chip, 0, 400, 4);
	run(*chip, 5000);
	// Decay 0 leaves the counter at attack_end, the loudest point, still aiming at sustain level
	// 5.
	EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_decay, attack_end, 5 * (1 << 23) + attack_end, 0));
}

TEST(OplEnvelope, SustainLevelsEndTheDecay) {
	const struct {
		int r80;
		int level;
		int samples;  // until the decay has ended
	} cases[] = {
			{0x00, attack_end, 3},  // the sample after the attack ends
			{0xF0, 31 * (1 << 23) + attack_end, 200},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.r80);
		Chip chip = fm_chip();
		carrier_regs(*chip, 0x21, 0xFF, c.r80);
		note(*chip, 0, 400, 4);
		// Stopping one sample short lets the first case catch the decay in motion: two samples
		// finish the attack, and the third ends the decay because level 0 lies right where it
		// starts.
		run(*chip, c.samples - 1);
		if (c.samples == 3) {
			EXPECT_EQ(carrier(*chip).env_phase, opl_decay);
			EXPECT_EQ(carrier(*chip).env_step, carrier(*chip).decay_step);
		}
		run(*chip, 1);
		EXPECT_EQ(envelope_of(carrier(*chip)), Envelope(opl_decay, c.level, release_end, 0));
	}
}

TEST(OplEnvelope, AHeldSustainIgnoresNewDecaySettings) {
	Chip chip = fm_chip();
	carrier_regs(*chip, 0x21, 0xF8, 0x30);
	note(*chip, 0, 400, 4);
	run(*chip, 5000);
	const Envelope held = envelope_of(carrier(*chip));
	ASSERT_EQ(held, Envelope(opl_decay, 3 * (1 << 23) + attack_end, release_end, 0));
	// The new settings are the fastest decay and a lower sustain level, so the envelope would
	// visibly move if either write restarted the held decay.
	poke(*chip, 0x63, 0xFF);
	poke(*chip, 0x83, 0x9F);
	run(*chip, 1000);
	EXPECT_EQ(envelope_of(carrier(*chip)), held);
	note(*chip, 0, 400, 4, false);
	// The release half of the same 0x80 write does count: release 15 starts at entry 60 and the
	// key-scale index is added to it.
	EXPECT_EQ(carrier(*chip).env_step, chip->decay_rates()[60 + carrier(*chip).ksr_index]);
}

TEST(OplEnvelope, AKeyOnWithANewBlockAttacksAtItsOwnKeyRate) {
	Chip chip = fm_chip();
	carrier_regs(*chip, 0x31, 0x44, 0x00);  // key-scale fm_rate on, attack 4
	// This first note leaves key code 0 behind. If the later key on ran before the block was taken
	// in, the attack would use entry 16 instead of 28.
	note(*chip, 0, 0x100, 0);
	note(*chip, 0, 0x100, 0, false);
	note(*chip, 0, 0x100, 6);  // one 0xB0 write: key on and block 6
	EXPECT_EQ(chip->channel(0).key_code, 12u);
	EXPECT_EQ(carrier(*chip).env_phase, opl_attack);
	EXPECT_EQ(carrier(*chip).env_step, chip->attack_rates()[16 + 12]);
}

TEST(OplChannel, FeedbackHistoryAndItsClearingOnKeyOn) {
	Chip chip = fm_chip();
	sine_voice(*chip, 3, 500, 4, 1);
	// Full level, an instant attack and no decay make the modulator sound steadily, so its
	// feedback has something to remember. The key off and on that follow make the envelope start
	// with these values.
	const int m = op_offset[3];
	poke(*chip, 0x40 + m, 0x00);
	poke(*chip, 0x60 + m, 0xF0);
	poke(*chip, 0xC3, 0x0E);  // feedback 7
	note(*chip, 3, 500, 4, false);
	note(*chip, 3, 500, 4);
	run(*chip, 200);
	EXPECT_NE(chip->channel(3).out[0], 0);
	EXPECT_NE(chip->channel(3).out[1], 0);
	note(*chip, 3, 500, 4, false);
	EXPECT_NE(chip->channel(3).out[0], 0);  // key off keeps it
	note(*chip, 3, 500, 4);
	EXPECT_EQ(chip->channel(3).out[0], 0);
	EXPECT_EQ(chip->channel(3).out[1], 0);

	// Without feedback the history is left alone while the modulator sounds.
	poke(*chip, 0xC3, 0x00);
	run(*chip, 200);
	EXPECT_EQ(chip->channel(3).out[0], 0);
}

TEST(OplRhythm, DrumBitsKeyOnlyOnChange) {
	// The snapshot holds operators 12 to 17, so entry 0 is channel 6's first operator, entry 1 its
	// second and entry 2 channel 7's first, the hi-hat.
	Chip chip = fm_chip();
	for (int ch = 6; ch < 9; ++ch) {
		for (int o : {op_offset[ch], op_offset[ch] + 3}) {
			poke(*chip, 0x20 + o, 0x21);
			poke(*chip, 0x60 + o, 0x88);
			poke(*chip, 0x80 + o, 0x44);
		}
	}
	auto all = [&] {
		std::vector<Envelope> s;
		for (int n = 12; n < 18; ++n) {
			s.push_back(envelope_of(op(*chip, n / 2, n % 2)));
		}
		return s;
	};
	auto phase = [&](int ch, int which) { return op(*chip, ch, which).env_phase; };

	poke(*chip, 0xBD, 0x30);
	EXPECT_EQ(phase(6, 0), opl_attack);
	EXPECT_EQ(phase(6, 1), opl_attack);
	run(*chip, 300);
	auto before = all();
	// Writing the same drum bits again must not restart the attack, because a drum is keyed by a
	// change in its bit and not by its level.
	poke(*chip, 0xBD, 0x30);
	EXPECT_EQ(all(), before);

	poke(*chip, 0xBD, 0x31);  // hi-hat: channel 7's first operator
	EXPECT_EQ(phase(7, 0), opl_attack);
	EXPECT_EQ(envelope_of(op(*chip, 6, 0)), before[0]);
	run(*chip, 300);

	before = all();
	// The hi-hat bit is set both before and after this write, so its envelope must come through
	// unchanged while the other drums switch.
	poke(*chip, 0xBD, 0x2F);  // bass drum off; snare, tom-tom and cymbal on
	EXPECT_EQ(phase(6, 0), opl_release);
	EXPECT_EQ(phase(6, 1), opl_release);
	EXPECT_EQ(envelope_of(op(*chip, 7, 0)), before[2]);
	EXPECT_EQ(phase(7, 1), opl_attack);
	EXPECT_EQ(phase(8, 0), opl_attack);
	EXPECT_EQ(phase(8, 1), opl_attack);
	run(*chip, 300);

	// Leaving rhythm mode, with or without the drum bits, keys nothing.
	before = all();
	poke(*chip, 0xBD, 0x0F);
	EXPECT_EQ(all(), before);
	poke(*chip, 0xBD, 0x00);
	EXPECT_EQ(all(), before);
	poke(*chip, 0xBD, 0x20);
	EXPECT_EQ(all(), before);
	EXPECT_EQ(chip->rhythm(), 0x20);
}

TEST(OplRhythm, BassDrumKeyOnClearsItsHistory) {
	Chip chip = fm_chip();
	loud_voice(*chip, 6, 500, 4);
	poke(*chip, 0xC6, 0x0E);
	run(*chip, 100);
	ASSERT_NE(chip->channel(6).out[0], 0);
	poke(*chip, 0xBD, 0x20);
	// Rhythm mode is entered first without drums, so the second write changes the bass drum bit
	// alone. The history must clear although the channel was already sounding as a melodic voice.
	poke(*chip, 0xBD, 0x30);
	EXPECT_EQ(chip->channel(6).out[0], 0);
	EXPECT_EQ(chip->channel(6).out[1], 0);
}

TEST(OplRhythm, EachDrumSoundsOnBothSidesWhateverThePan) {
	for (int bits : {0x10, 0x08, 0x04, 0x02, 0x01}) {
		SCOPED_TRACE(bits);
		Chip chip = fm_chip();
		for (int ch = 6; ch < 9; ++ch) {
			for (int o : {op_offset[ch], op_offset[ch] + 3}) {
				poke(*chip, 0x20 + o, 0x21);
				poke(*chip, 0x60 + o, 0xF0);
			}
			// The channels get a pitch but no key on, so what sounds below was keyed by the drum
			// bits.
			note(*chip, ch, 600, 4, false);
		}
		for (int ch = 0; ch < 9; ++ch) {
			// Pan 0 would silence the right side of a melodic channel, so equal sides show that
			// drums bypass it.
			chip->set_channel_pan(ch, 0);
		}
		poke(*chip, 0xBD, 0x20 | bits);
		const auto out = stereo(*chip, 2000);
		const auto left = side(out, 0);
		EXPECT_GT(peak(left), 100);
		EXPECT_EQ(side(out, 1), left);
	}
}

TEST(OplOutput, PanLaw) {
	const int pans[] = {0, 1, 32, 63, 64, 65, 100, 126, 127};
	for (int pan : pans) {
		SCOPED_TRACE(pan);
		Chip a = fm_chip();
		Chip b = fm_chip();
		for (Opl_chip* c : {a.get(), b.get()}) {
			sine_voice(*c, 5, 577, 4, 1);
			c->set_channel_pan(5, pan);
		}
		// Two chips get identical writes, so the mono output of one serves sample by sample as the
		// reference for the stereo output of the other.
		const auto reference = mono(*a, 3000);
		const auto out = stereo(*b, 3000);
		ASSERT_GT(peak(reference), 8000);
		for (size_t i = 0; i < reference.size(); ++i) {
			const int m = reference[i];
			// The side the pan leans toward keeps full level and the other is weighted out of 64.
			// At pan 100 the right is full and the left has weight 27, and at 64 both are full.
			const int full[2] = {pan <= 64, pan >= 64};
			const int weight[2] = {127 - pan, pan};
			for (int s = 0; s < 2; ++s) {
				const int got = out[2 * i + s];
				if (full[s]) {
					ASSERT_EQ(got, m) << "side " << s << " sample " << i;
				} else {
					// (o >> 6) x weight, seen through the final shift by 13.
					const int low = static_cast<int>(std::floor(m * weight[s] / 64.0));
					// The mono sample has already lost its low bits, so the stereo side may come
					// out slightly higher but not lower. A sample of 8000 at weight 27 must give
					// 3375 to 3377.
					ASSERT_GE(got, low) << "side " << s << " sample " << i;
					ASSERT_LE(got, low + 2) << "side " << s << " sample " << i;
				}
			}
		}
		if (pan == 0) {
			EXPECT_EQ(peak(side(out, 1)), 0);
		}
		if (pan == 127) {
			EXPECT_EQ(peak(side(out, 0)), 0);
		}
	}
}

TEST(OplOutput, WaveformShapes) {
	const struct {
		int waveform;
		bool negative;
		int long_silences;  // silent stretches a cycle
	} cases[] = {{0, true, 0}, {1, false, 1}, {2, false, 0}, {3, false, 2}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.waveform);
		Chip chip = fm_chip();
		// Wave select has to be on before the 0xE3 write, or the waveform would stay a sine.
		poke(*chip, 0x01, 0x20);
		sine_voice(*chip, 0, 512, 3, 1);  // about 194 Hz: 227 samples a cycle
		poke(*chip, 0xE3, c.waveform);
		const auto out = mono(*chip, 44100);
		EXPECT_EQ(*std::min_element(out.begin(), out.end()) < 0, c.negative);
		int runs = 0, length = 0;
		for (int16_t s : out) {
			length = s == 0 ? length + 1 : 0;
			// Counting when the length is exactly 20 counts a stretch once however long it lasts.
			// Silent halves last about 113 samples and silent quarters about 57, while a sine's
			// zero crossings stay far below 20.
			runs += length == 20;
		}
		const double cycles = tone_hz(512, 3, 1) * out.size() / fm_rate;
		EXPECT_NEAR(runs / cycles, c.long_silences, 0.02);
	}
}

TEST(OplOutput, WaveSelectGatesWaveformWrites) {
	Chip chip = fm_chip();
	poke(*chip, 0xE3, 1);
	EXPECT_EQ(op(*chip, 0, 1).waveform, 0);
	poke(*chip, 0x01, 0x20);
	EXPECT_TRUE(chip->wave_select());
	for (int offset : {0, 3, 0x15}) {
		// Two bits of the value are kept, so 0xFF selects waveform 3.
		poke(*chip, 0xE0 + offset, 0xFF);
	}
	EXPECT_EQ(op(*chip, 0, 0).waveform, 3);
	EXPECT_EQ(op(*chip, 0, 1).waveform, 3);
	EXPECT_EQ(op(*chip, 8, 1).waveform, 3);
	// Switching wave select off also puts operators that had a waveform back to the sine, so the
	// loop covers all eighteen.
	poke(*chip, 0x01, 0x00);
	for (int n = 0; n < 18; ++n) {
		EXPECT_EQ(op(*chip, n / 2, n % 2).waveform, 0) << n;
	}

	// A chip without wave select never leaves the sine.
	Chip plain(create_opl_chip(0, fm_clock, fm_rate));
	poke(*plain, 0x01, 0x20);
	poke(*plain, 0xE3, 2);
	EXPECT_FALSE(plain->wave_select());
	EXPECT_EQ(op(*plain, 0, 1).waveform, 0);
}

TEST(OplOutput, NineLoudChannelsClip) {
	for (bool in_stereo : {false, true}) {
		SCOPED_TRACE(in_stereo);
		Chip chip = fm_chip();
		for (int ch = 0; ch < 9; ++ch) {
			loud_voice(*chip, ch, 577, 4);
		}
		const auto out = in_stereo ? side(stereo(*chip, 4000), 1) : mono(*chip, 4000);
		EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
		EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
		// Clipped, not wrapped: no jump from one rail toward the other.
		for (size_t i = 1; i < out.size(); ++i) {
			ASSERT_LT(std::abs(out[i] - out[i - 1]), 32768) << i;
		}
	}
}

namespace {
struct Callback_log {
	std::vector<std::pair<int, double>> timers;
	std::vector<std::pair<int, int>> irqs;
	int updates = 0;
};
// The handlers are plain functions and can't capture a local, so they share this log, and a test
// using it must empty it first.
Callback_log log_;
void on_timer(int param, double interval) { log_.timers.emplace_back(param, interval); }
void on_irq(int param, int raised) { log_.irqs.emplace_back(param, raised); }
// The parameter is added rather than 1, so registering with 1 makes this a count of calls.
void on_update(int param, int) { log_.updates += param; }
}  // namespace

TEST(OplTimers, PeriodsStartsFlagsAndInterrupts) {
	log_ = {};
	Chip chip = fm_chip();
	chip->set_timer_handler(on_timer, 10);
	chip->set_irq_handler(on_irq, 7);
	const double tick = 72.0 / fm_clock;

	poke(*chip, 0x02, 0xFF);
	poke(*chip, 0x03, 0xFE);
	// Timer 1 counts (256 - 255) x 4 = 4 ticks, and timer 2 counts (256 - 254) x 16 = 32.
	EXPECT_EQ(chip->timer_period(0), 4);
	EXPECT_EQ(chip->timer_period(1), 32);
	poke(*chip, 0x04, 0x03);  // timer 2 starts first
	ASSERT_EQ(log_.timers.size(), 2u);
	// The handler gets its registered parameter plus the timer's index, so 10 is the first timer
	// and 11 the second.
	EXPECT_EQ(log_.timers[0].first, 11);
	EXPECT_DOUBLE_EQ(log_.timers[0].second, 32 * tick);
	EXPECT_EQ(log_.timers[1].first, 10);
	EXPECT_DOUBLE_EQ(log_.timers[1].second, 4 * tick);
	poke(*chip, 0x04, 0x03);
	EXPECT_EQ(log_.timers.size(), 2u) << "unchanged start bits start nothing";

	// An overflow sets the timer's flag, raises the interrupt and starts the timer again with its
	// period, which is why a third timer call appears below.
	EXPECT_EQ(chip->timer_over(0), 1);
	EXPECT_EQ(chip->read_port(0), 0xC0);
	EXPECT_EQ(chip->read_port(1), 0);
	ASSERT_EQ(log_.irqs.size(), 1u);
	EXPECT_EQ(log_.irqs[0], std::make_pair(7, 1));
	ASSERT_EQ(log_.timers.size(), 3u);
	EXPECT_EQ(log_.timers[2].first, 10);
	EXPECT_DOUBLE_EQ(log_.timers[2].second, 4 * tick);
	EXPECT_EQ(chip->timer_over(1), 1);
	// 0x80 reports the interrupt, 0x40 the first timer and 0x20 the second, together 0xE0.
	EXPECT_EQ(chip->read_port(0), 0xE0);
	EXPECT_EQ(log_.irqs.size(), 1u) << "already raised";

	poke(*chip, 0x04, 0x80);
	EXPECT_EQ(chip->read_port(0), 0);
	ASSERT_EQ(log_.irqs.size(), 2u);
	EXPECT_EQ(log_.irqs[1], std::make_pair(7, 0));

	// A masked timer sets its flag without an interrupt, and the status read
	// hides it; unmasking raises the interrupt.
	poke(*chip, 0x04, 0x40 | 0x03);
	// Masking bit 0x40 takes it out of 0x78 and leaves 0x38, and the lowest bit stays set in the
	// mask, giving 0x39.
	EXPECT_EQ(chip->status_mask(), 0x39);
	EXPECT_EQ(chip->timer_over(0), 0);
	EXPECT_EQ(chip->status(), 0x40);
	EXPECT_EQ(chip->read_port(0), 0);
	EXPECT_EQ(log_.irqs.size(), 2u);
	// Register 0x04 is still selected, so the data port alone rewrites it. The value does not name
	// the flag's bit, so the flag survives and the unmasking raises the interrupt.
	EXPECT_EQ(chip->write_port(1, 0x03), 1);
	EXPECT_EQ(log_.irqs.back(), std::make_pair(7, 1));
	// Naming a timer's mask bit also clears its flag, which lowers the
	// interrupt again.
	poke(*chip, 0x04, 0x40 | 0x03);
	EXPECT_EQ(log_.irqs.back(), std::make_pair(7, 0));
	EXPECT_EQ(chip->status(), 0);
	EXPECT_EQ(chip->timer_over(1), 1);
	EXPECT_EQ(log_.irqs.back(), std::make_pair(7, 1));
	poke(*chip, 0x04, 0x20 | 0x03);
	EXPECT_EQ(chip->status(), 0);
	EXPECT_EQ(log_.irqs.back(), std::make_pair(7, 0));
	// Three raises and three drops, in turn.
	EXPECT_EQ(log_.irqs.size(), 6u);
	poke(*chip, 0x04, 0x00);
	// The two stops.
	EXPECT_EQ(log_.timers.back(), std::make_pair(10, 0.0));
	EXPECT_EQ(log_.timers[log_.timers.size() - 2], std::make_pair(11, 0.0));
	EXPECT_EQ(chip->timer_over(2), 0) << "no third timer";
}

TEST(OplTimers, UpdateHandlerAndPortObserverSeeTheWrites) {
	log_ = {};
	Chip chip = fm_chip();
	chip->set_update_handler(on_update, 1);
	std::vector<std::pair<int, int>> seen;
	chip->set_port_observer([&](int port, int value) { seen.emplace_back(port, value); });
	chip->write_port(0x388, 0xA0);
	// Port 0x388 just selects a register, so the update handler stays quiet until data arrives.
	// The selection holds, so both data writes go to 0xA0 and the second replaces the first.
	EXPECT_EQ(log_.updates, 0);
	chip->write_port(0x389, 0x41);
	chip->write_port(0x389, 0x42);
	EXPECT_EQ(log_.updates, 2);
	EXPECT_EQ(chip->channel(0).block_fnum, 0x42u);
	EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0x388, 0xA0}, {0x389, 0x41}, {0x389, 0x42}}));
}

TEST(OplChip, ResetReturnsToPowerOn) {
	Chip chip = fm_chip();
	poke(*chip, 0x01, 0x20);
	for (int ch = 0; ch < 9; ++ch) {
		loud_voice(*chip, ch, 300 + ch, 5);
		poke(*chip, 0xE0 + op_offset[ch], 2);
		chip->set_channel_pan(ch, 3);
	}
	poke(*chip, 0xBD, 0xFF);
	poke(*chip, 0x04, 0x01);
	run(*chip, 500);
	chip->reset();
	EXPECT_EQ(chip->rhythm(), 0);
	EXPECT_FALSE(chip->wave_select());
	EXPECT_FALSE(chip->timer_started(0));
	for (int ch = 0; ch < 9; ++ch) {
		EXPECT_EQ(chip->channel(ch).pan, 64);
		EXPECT_FALSE(chip->channel(ch).key_on);
		for (int w = 0; w < 2; ++w) {
			// A reset leaves the envelopes at the same resting state a finished release reaches,
			// so the chip is silent without any key off.
			EXPECT_EQ(envelope_of(op(*chip, ch, w)), Envelope(opl_release, release_end, release_end + 1, 0));
			EXPECT_EQ(op(*chip, ch, w).waveform, 0);
		}
	}
	EXPECT_EQ(peak(mono(*chip, 1000)), 0);
}

TEST(OplChip, SharedTablesLiveFromTheFirstChipToTheLast) {
	auto play = [](Opl_chip& chip) {
		sine_voice(chip, 1, 700, 4, 2);
		loud_voice(chip, 4, 333, 5);
		return mono(chip, 2000);
	};
	Chip first = fm_chip();
	const auto expected = play(*first);
	Chip second = fm_chip();
	// Destroying one chip must leave the tables in place for the other. Once the second goes too,
	// the third has to get them anew and still play the same samples.
	first.reset();
	EXPECT_EQ(play(*second), expected);
	second.reset();
	Chip third = fm_chip();
	EXPECT_EQ(play(*third), expected);

	// Other table parameters wait until no chip uses the live ones.
	EXPECT_EQ(init_opl_tables(12, 1024), -1);
	// Asking for the parameters already in use succeeds even while a chip lives.
	EXPECT_EQ(init_opl_tables(16, 4096), 0);
	third.reset();
	// No chip is alive here, so these refusals come from the limits on the values themselves, and
	// a refused call must leave the former resolution in force.
	for (auto [bits, entries] : {std::pair{-1, 4096}, {25, 4096}, {16, 8}, {16, 8192}}) {
		EXPECT_EQ(init_opl_tables(bits, entries), -1) << bits << " " << entries;
	}
	EXPECT_EQ(opl_envelope_steps(), 4096);
}

TEST(OplChip, CreationRefusesWhatItCannotRun) {
	EXPECT_EQ(create_opl_chip(1, 0, fm_rate), nullptr);
	EXPECT_EQ(create_opl_chip(1, fm_clock, -1), nullptr);
	destroy_opl_chip(nullptr);

	// A fm_rate of 0 keeps every tone still.
	Chip still = fm_chip(0);
	ASSERT_NE(still, nullptr);
	sine_voice(*still, 0, 500, 4, 1);
	// The rate is a divisor in the frequency steps, so 0 needs its own path, which makes the steps
	// 0.
	EXPECT_EQ(still->frequency_steps()[1023], 0u);
	EXPECT_EQ(peak(mono(*still, 100)), 0);

	// A very low fm_rate still renders without its steps outgrowing the counter.
	Chip slow = fm_chip(1);
	ASSERT_NE(slow, nullptr);
	for (int ch = 0; ch < 9; ++ch) {
		loud_voice(*slow, ch, 1023, 7);
		poke(*slow, 0x63 + op_offset[ch], 0xFF);
		poke(*slow, 0x83 + op_offset[ch], 0xFF);
	}
	poke(*slow, 0xBD, 0xFF);
	mono(*slow, 64);
	// At one sample a second a step covers a huge stretch of the envelope. Keeping the largest
	// decay step within attack_end leaves the counter room to pass its end without overflowing.
	EXPECT_LE(slow->decay_rates()[75], attack_end);
}
