// The FM synthesis MIDI driver: the registers it writes for notes, bends,
// levels, controllers and programs (logged at the chip's ports), its voice
// allocation, its timbre libraries, and what it renders.
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/opl_fixture.h"
#include "files/data_source.h"
#include "support/adlib_timbre_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/midi_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace test_support;

namespace {
using Instrument = FMOplMidiDriver::Instrument;

class Fm_probe : public FMOplMidiDriver {
public:
	using FMOplMidiDriver::renderDeviceSamples;
	using FMOplMidiDriver::send;
	using LowLevelMidiDriver::set_close_wait_ms;
	using FMOplMidiDriver::closeDevice;
};

struct Write {
	int reg;
	int value;
	bool operator==(const Write&) const = default;
};

// An open driver whose register writes are logged; messages go straight to
// its send, as the sequencer hands them over.
class Fm_harness {
public:
	explicit Fm_harness(bool stereo = true, uint32_t rate = 44100) : driver(std::make_shared<Fm_probe>()) {
		driver->set_port_observer([this](int port, int value) {
			if (port & 1) {
				log.push_back({address, value});
			} else {
				address = value;
			}
		});
		EXPECT_EQ(driver->startMidiDriver(rate, stereo), 0);
		log.clear();
	}
	~Fm_harness() {
		driver->set_close_wait_ms(0);
		driver->destroyMidiDriver();
	}

	void send(uint8_t status, uint8_t d1, uint8_t d2 = 0) { driver->send(msg(status, d1, d2)); }
	void note(int c, int n, int velocity = 127) { send(uint8_t(0x90 | c), uint8_t(n), uint8_t(velocity)); }
	void off(int c, int n) { send(uint8_t(0x80 | c), uint8_t(n), 64); }
	void cc(int c, int number, int value) { send(uint8_t(0xB0 | c), uint8_t(number), uint8_t(value)); }
	void bend(int c, int value) { send(uint8_t(0xE0 | c), uint8_t(value & 0x7F), uint8_t(value >> 7)); }
	void program(int c, int p) { send(uint8_t(0xC0 | c), uint8_t(p)); }

	void library(const Bytes& bytes, int kind) {
		IBufferDataView source(bytes.data(), bytes.size());
		driver->readTimbreLibrary(&source, kind);
	}

	std::vector<Write> take() { return std::exchange(log, {}); }
	// The values written to one register, in order.
	std::vector<int> to(int reg) const {
		std::vector<int> out;
		for (const Write& w : log) {
			if (w.reg == reg) {
				out.push_back(w.value);
			}
		}
		return out;
	}
	int last(int reg) const {
		const auto values = to(reg);
		return values.empty() ? -1 : values.back();
	}
	bool keyed(int v) const { return driver->shadow(0xB0 + v) & 0x20; }
	// The voice playing a note of a channel, -1 when none does.
	int voice_of(int c, int n) const {
		for (int v = 0; v < FMOplMidiDriver::voice_count; ++v) {
			if (driver->voice(v).channel == c && driver->voice(v).note == n) {
				return v;
			}
		}
		return -1;
	}

	std::shared_ptr<Fm_probe> driver;
	std::vector<Write> log;
	int address = 0;
};

constexpr int op_offset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// An instrument as the readers store it, from a timbre's register values.
Instrument stored(const Adlib_timbre& t, uint8_t flags = 0x80) {
	return {t.modulator[0], t.carrier[0], t.modulator[1], t.carrier[1], t.modulator[2], t.carrier[2],
	        t.modulator[3], t.carrier[3], t.modulator[4], t.carrier[4], t.feedback,   flags};
}

const Adlib_timbre bright{{0xA3, 0x15, 0xF4, 0x27, 0x01}, {0x61, 0x8C, 0xD3, 0x46, 0x02}, 0x0B};
const Adlib_timbre dark{{0x02, 0x3A, 0x81, 0x92, 0x03}, {0x24, 0x45, 0x72, 0xA5, 0x01}, 0x04};
}  // namespace

TEST(FmDriver, NoteNumbersAndBendsBecomeBlockAndFrequencyNumber) {
	const struct Case {
		int note, bend, a0, b0;
		const char* what;
	} cases[] = {
		{60, 8192, 0xAE, 0x2E, "686 in block 3"},
		{61, 8192, 0x6B, 0x31, "363 in block 4"},
		{60, 16383, 0x80, 0x31, "bent up to 769, normalised to 384 in block 4"},
		{60, 0, 0x63, 0x2E, "bent down two semitones: 611 in block 3"},
		{13, 8192, 0x6B, 0x21, "the lowest note the chip holds: 363 in block 0"},
		{13, 0, 0x43, 0x21, "bent below block 0: 323 stays in block 0"},
		{108, 8192, 0xAE, 0x3E, "the highest: 686 in block 7"},
		{108, 16383, 0x01, 0x3F, "bent above block 7: 769 stays in block 7"},
		{0, 8192, 0xAE, 0x22, "below the chip: an octave up, 686 in block 0"},
		{12, 8192, 0xAE, 0x22, "as note 0"},
		{127, 8192, 0x02, 0x3E, "above the chip: two octaves down, 514 in block 7"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Fm_harness h;
		h.bend(2, c.bend);
		h.note(2, c.note);
		const int v = h.voice_of(2, c.note);
		ASSERT_GE(v, 0);
		EXPECT_EQ(h.last(0xA0 + v), c.a0);
		EXPECT_EQ(h.last(0xB0 + v), c.b0);
	}
}

TEST(FmDriver, BendingASoundingNoteRewritesItsFrequencyWithoutANewKeyOn) {
	Fm_harness h;
	h.note(0, 60);
	h.note(1, 60);
	h.take();
	h.bend(0, 16383);
	// Channel 0's voice alone, and still keyed.
	EXPECT_EQ(h.to(0xA0), (std::vector<int>{0x80}));
	EXPECT_EQ(h.to(0xB0), (std::vector<int>{0x31}));
	EXPECT_TRUE(h.to(0xA1).empty());
	h.bend(0, 8192);
	EXPECT_EQ(h.last(0xA0), 0xAE);
	EXPECT_EQ(h.last(0xB0), 0x2E);
	// The bend stays with the channel for its next notes.
	h.bend(0, 16383);
	h.note(0, 72);
	EXPECT_EQ(h.last(0xB0 + h.voice_of(0, 72)), 0x35);
}

TEST(FmDriver, LevelsFollowVolumeExpressionAndVelocity) {
	// Program 0's carrier has no key-scale bits; its connection is FM, so the
	// modulator keeps the instrument's own level.
	const struct Case {
		int volume, expression, velocity, total_level;
	} cases[] = {
		{127, 127, 127, 0},   // level 254
		{127, 127, 0, 18},    // 2 x table[64] = 180
		{100, 127, 64, 15},   // 2 x table[75] = 194
		{0, 127, 127, 63},    // silent
		{127, 40, 127, 28},   // 2 x table[40] = 142
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.volume << " " << c.expression << " " << c.velocity);
		Fm_harness h;
		h.cc(0, 7, c.volume);
		h.cc(0, 11, c.expression);
		h.note(0, 60, c.velocity == 0 ? 1 : c.velocity);
		if (c.velocity == 0) {
			h.send(0xA0, 60, 0);  // pressure takes the velocity down to 0
		}
		EXPECT_EQ(h.driver->shadow(0x43), c.total_level);
		EXPECT_EQ(h.driver->shadow(0x40), FMOplMidiDriver::general_midi_bank()[0][2]);
	}
}

TEST(FmDriver, LevelKeepsKeyScaleBitsAndReachesAnAdditiveModulator) {
	Fm_harness h;
	Adlib_timbre additive = bright;
	additive.feedback = 0x05;  // connection bit set
	h.library(global_timbre_library({{3, 0, additive}, {4, 0, dark}}), 2);
	h.program(0, 3);
	h.program(1, 4);
	h.note(0, 60, 127);
	h.note(1, 60, 127);
	// Key-scale bits 0x80 kept on both operators of the additive voice.
	EXPECT_EQ(h.driver->shadow(0x43), 0x80);
	EXPECT_EQ(h.driver->shadow(0x40), 0x00);
	// The FM voice's modulator keeps the timbre's level.
	EXPECT_EQ(h.driver->shadow(0x44), 0x40);
	EXPECT_EQ(h.driver->shadow(0x41), 0x3A);
	h.take();
	// Volume changes reach only that channel's voices.
	h.cc(0, 7, 0);
	EXPECT_EQ(h.to(0x43), (std::vector<int>{0x80 | 63}));
	EXPECT_EQ(h.to(0x40), (std::vector<int>{63}));
	EXPECT_TRUE(h.to(0x44).empty());
	h.cc(0, 11, 0);
	EXPECT_EQ(h.last(0x43), 0x80 | 63);
}

TEST(FmDriver, PolyphonicPressureSetsOneNotesVelocity) {
	Fm_harness h;
	h.note(0, 60, 127);
	h.note(0, 64, 127);
	h.take();
	h.send(0xA0, 64, 0);
	const int v = h.voice_of(0, 64);
	EXPECT_EQ(h.driver->voice(v).velocity, 0);
	EXPECT_EQ(h.log, (std::vector<Write>{{0x43 + op_offset[v], 18}}));
	// A later volume change uses the new velocity.
	h.take();
	h.cc(0, 7, 127);
	EXPECT_EQ(h.last(0x43 + op_offset[v]), 18);
	EXPECT_EQ(h.last(0x43 + op_offset[h.voice_of(0, 60)]), 0);
}

TEST(FmDriver, ANoteLoadsItsInstrumentThenKeysOn) {
	Fm_harness h;
	h.note(4, 60, 127);
	const Instrument& piano = FMOplMidiDriver::general_midi_bank()[0];
	const std::vector<Write> expected{
		{0x20, piano[0]}, {0x40, piano[2]}, {0x60, piano[4]}, {0x80, piano[6]}, {0xE0, piano[8]},
		{0x23, piano[1]}, {0x43, piano[3]}, {0x63, piano[5]}, {0x83, piano[7]}, {0xE3, piano[9]},
		{0xC0, piano[10]}, {0xBD, 0},
		{0x43, 0x00},  // the level
		{0xA0, 0xAE}, {0xB0, 0x2E},
	};
	EXPECT_EQ(h.log, expected);
	const FMOplMidiDriver::Voice& v = h.driver->voice(0);
	EXPECT_EQ(v.channel, 4);
	EXPECT_EQ(v.note, 60);
	EXPECT_EQ(v.velocity, 127);
	EXPECT_EQ(v.age, 0);
	// Its note-off keys it off and frees it.
	h.take();
	h.off(4, 60);
	EXPECT_EQ(h.log, (std::vector<Write>{{0xB0, 0x0E}}));
	EXPECT_EQ(h.driver->voice(0).channel, -1);
}

TEST(FmDriver, BuiltInBankHoldsTheGivenRows) {
	const FMOplMidiDriver::Bank& bank = FMOplMidiDriver::general_midi_bank();
	const std::pair<int, Instrument> rows[] = {
		{0, {0x21, 0x21, 0x8F, 0x0C, 0xF2, 0xF2, 0x45, 0x76, 0x00, 0x00, 0x08, 0x80}},
		{1, {0x31, 0x21, 0x4B, 0x09, 0xF2, 0xF2, 0x54, 0x56, 0x00, 0x00, 0x08, 0x80}},
		{2, {0x31, 0x21, 0x49, 0x09, 0xF2, 0xF2, 0x55, 0x76, 0x00, 0x00, 0x08, 0x80}},
		{3, {0xB1, 0x61, 0x0E, 0x09, 0xF2, 0xF3, 0x3B, 0x0B, 0x00, 0x00, 0x06, 0x80}},
		{4, {0x01, 0x21, 0x57, 0x09, 0xF1, 0xF1, 0x38, 0x28, 0x00, 0x00, 0x00, 0x80}},
		{127, {0x00, 0x00, 0x00, 0x09, 0xF3, 0xF6, 0xF0, 0xC9, 0x00, 0x02, 0x0E, 0x80}},
	};
	for (const auto& [program, row] : rows) {
		EXPECT_EQ(bank[size_t(program)], row) << program;
	}
	// Every program is defined, loads both operators, and sounds: an attack
	// on the carrier and waveforms the chip has.
	for (int p = 0; p < 128; ++p) {
		const Instrument& ins = bank[size_t(p)];
		EXPECT_EQ(ins[11], 0x80) << p;
		EXPECT_NE(ins[5] & 0xF0, 0) << p;
		EXPECT_LE(ins[8] | ins[9], 3) << p;
		EXPECT_LE(ins[10], 0x0F) << p;
	}
}

TEST(FmDriver, VoicesGoToTheLongestFreeAndTheOldestNoteIsStolen) {
	Fm_harness h;
	for (int n = 0; n < 9; ++n) {
		h.note(0, 50 + n);
		EXPECT_EQ(h.voice_of(0, 50 + n), n);
	}
	h.take();
	// A tenth note: every voice is busy; the first note's voice is oldest,
	// keyed off, loaded and keyed on again.
	h.note(1, 70);
	EXPECT_EQ(h.voice_of(1, 70), 0);
	EXPECT_EQ(h.voice_of(0, 50), -1);
	ASSERT_FALSE(h.log.empty());
	EXPECT_EQ(h.log.front(), (Write{0xB0, 0x0D}));  // note 50 was 385 in block 3
	EXPECT_EQ(h.log.back(), (Write{0xB0, 0x32}));    // note 70: 611 in block 4
	// The only free voice is taken.
	h.off(0, 53);
	h.note(1, 71);
	EXPECT_EQ(h.voice_of(1, 71), 3);

	// A voice just freed is younger than voices that have long been free.
	Fm_harness f;
	f.note(0, 60);
	f.note(0, 62);
	f.note(0, 64);
	f.off(0, 62);
	f.note(0, 65);
	EXPECT_EQ(f.voice_of(0, 65), 3);
	// Ties go to the lowest voice.
	f.cc(0, 123, 0);
	f.note(0, 66);
	EXPECT_EQ(f.voice_of(0, 66), 4);
}

TEST(FmDriver, AVoiceHeldByThePedalIsStolenBeforeOlderNotes) {
	Fm_harness h;
	for (int n = 0; n < 9; ++n) {
		h.note(0, 50 + n);
	}
	h.cc(0, 64, 127);
	h.off(0, 54);  // voice 4, held: its age grows by 10
	EXPECT_TRUE(h.driver->voice(4).held);
	EXPECT_TRUE(h.keyed(4));
	h.note(2, 80);
	EXPECT_EQ(h.voice_of(2, 80), 4);
	EXPECT_EQ(h.voice_of(0, 50), 0);
}

TEST(FmDriver, SustainPedalHoldsNotesUntilLifted) {
	Fm_harness h;
	h.cc(0, 64, 127);
	h.note(0, 60);
	h.note(0, 64);
	h.note(1, 67);
	h.off(0, 60);
	h.off(0, 64);
	EXPECT_TRUE(h.keyed(h.voice_of(0, 60)));
	EXPECT_TRUE(h.keyed(h.voice_of(0, 64)));
	// Another channel's pedal lets go of nothing here.
	h.cc(1, 64, 0);
	EXPECT_GE(h.voice_of(0, 60), 0);
	const int a = h.voice_of(0, 60), b = h.voice_of(0, 64);
	h.cc(0, 64, 0);
	EXPECT_FALSE(h.keyed(a));
	EXPECT_FALSE(h.keyed(b));
	EXPECT_EQ(h.voice_of(0, 60), -1);
	EXPECT_EQ(h.voice_of(0, 64), -1);
	// Channel 1's note was never released and plays on.
	EXPECT_TRUE(h.keyed(h.voice_of(1, 67)));
	// A note-off with the pedal up frees at once; 63 still holds.
	h.cc(0, 64, 63);
	h.note(0, 62);
	h.off(0, 62);
	EXPECT_TRUE(h.driver->voice(h.voice_of(0, 62)).held);
}

TEST(FmDriver, ChannelTenPlaysOnlyWithARhythmBank) {
	Fm_harness h;
	h.note(9, 36);
	h.cc(9, 7, 20);
	h.program(9, 5);
	EXPECT_TRUE(h.log.empty());
	EXPECT_EQ(h.driver->channel_state(9).volume, 127);

	h.library(global_timbre_library({{36, 127, bright}, {38, 127, dark}}), 2);
	h.note(9, 38);
	const int v = h.voice_of(9, 38);
	ASSERT_EQ(v, 0);
	EXPECT_EQ(h.last(0x20), dark.modulator[0]);
	EXPECT_EQ(h.last(0x23), dark.carrier[0]);
	EXPECT_EQ(h.last(0xC0), dark.feedback);
	EXPECT_EQ(h.last(0xB0), 0x20 | (2 << 2) | 0x01);  // note 25: 385 in block 2
	h.take();
	h.note(9, 36);
	EXPECT_EQ(h.last(0x21), bright.modulator[0]);
	// Another library without bank 127 silences the channel again.
	h.library(global_timbre_library({{36, 0, bright}}), 2);
	h.take();
	h.note(9, 40);
	EXPECT_TRUE(h.log.empty());
}

TEST(FmDriver, ControllersActOnTheirChannel) {
	Fm_harness h;
	h.note(0, 60);
	h.note(1, 60);
	h.take();
	h.cc(0, 1, 0x55);  // into the modulator's first register
	EXPECT_EQ(h.log, (std::vector<Write>{{0x20, 0x55}}));
	h.take();
	h.cc(0, 10, 0);  // not a pan here
	h.cc(0, 0, 3);
	h.cc(0, 99, 3);
	EXPECT_TRUE(h.log.empty());
	EXPECT_EQ(h.driver->channel_state(0).pan, 64);
	h.cc(0, 9, 0);
	EXPECT_EQ(h.driver->channel_state(0).pan, 0);
	h.cc(0, 114, 12);
	EXPECT_EQ(h.driver->channel_state(0).custom_bank, 12);

	// 123 on any channel stops every channel's notes.
	h.note(2, 64);
	h.cc(5, 123, 0);
	for (int v = 0; v < FMOplMidiDriver::voice_count; ++v) {
		EXPECT_FALSE(h.keyed(v)) << v;
		EXPECT_EQ(h.driver->voice(v).channel, -1) << v;
	}
}

TEST(FmDriver, ResetAllControllersRestoresTheChannel) {
	Fm_harness h;
	h.cc(3, 7, 30);
	h.cc(3, 11, 40);
	h.cc(3, 9, 10);
	h.cc(3, 114, 5);
	h.bend(3, 1000);
	h.cc(3, 64, 127);
	h.note(3, 60);
	h.off(3, 60);
	const int v = h.voice_of(3, 60);
	h.take();
	h.cc(3, 121, 0);
	const FMOplMidiDriver::Channel_state& c = h.driver->channel_state(3);
	EXPECT_EQ(c.volume, 127);
	EXPECT_EQ(c.expression, 127);
	EXPECT_EQ(c.pan, 64);
	EXPECT_EQ(c.custom_bank, 0);
	EXPECT_EQ(c.bend, 8192);
	EXPECT_EQ(c.sustain, 0);
	// The bend back to centre, modulation 64, then the pedal let go.
	EXPECT_EQ(h.to(0xA0 + v).back(), 0xAE);
	EXPECT_EQ(h.to(0x20 + op_offset[v]), (std::vector<int>{64}));
	EXPECT_FALSE(h.keyed(v));
}

TEST(FmDriver, ProgramChangesSearchTheCustomBanksDownwards) {
	const Adlib_timbre in_bank0 = bright, in_bank2 = dark;
	Adlib_timbre in_bank1 = bright;
	in_bank1.modulator[0] = 0x11;
	Fm_harness h;
	h.library(global_timbre_library({{5, 0, in_bank0}, {5, 2, in_bank2}, {7, 1, in_bank1}}), 2);
	const struct Case {
		int bank, program;
		Instrument expected;
	} cases[] = {
		{3, 5, stored(in_bank2)},
		{2, 5, stored(in_bank2)},
		{1, 5, stored(in_bank0)},
		{0, 5, stored(in_bank0)},
		{3, 7, stored(in_bank1)},
		{0, 7, FMOplMidiDriver::general_midi_bank()[7]},
		{127, 9, FMOplMidiDriver::general_midi_bank()[9]},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.bank << " " << c.program);
		h.cc(0, 114, c.bank);
		h.program(0, c.program);
		EXPECT_EQ(h.driver->channel_state(0).program, c.program);
		EXPECT_EQ(h.driver->channel_state(0).instrument, c.expected);
	}
	// A program change leaves the voices that sound alone.
	h.note(0, 60);
	h.take();
	h.program(0, 5);
	EXPECT_TRUE(h.log.empty());
	// Another kind of library leaves only the built-in bank.
	h.library(global_timbre_library({{5, 0, in_bank0}}), 1);
	EXPECT_FALSE(h.driver->channel_state(0).custom);
	h.cc(0, 114, 0);
	h.program(0, 5);
	EXPECT_EQ(h.driver->channel_state(0).instrument, FMOplMidiDriver::general_midi_bank()[5]);
}

TEST(FmDriver, AChannelWithoutAProgramPlaysTheFirstBuiltInInstrument) {
	Fm_harness h;
	for (int c = 0; c < 16; ++c) {
		EXPECT_EQ(h.driver->channel_state(c).instrument, FMOplMidiDriver::general_midi_bank()[0]) << c;
	}
	h.library(global_timbre_library({{0, 0, dark}}), 2);
	// The library applies from the next program change.
	EXPECT_EQ(h.driver->channel_state(6).instrument, FMOplMidiDriver::general_midi_bank()[0]);
	h.program(6, 0);
	EXPECT_EQ(h.driver->channel_state(6).instrument, stored(dark));
}

TEST(FmDriver, GlobalTimbreLibraryEntriesAreStoredByBankAndPatch) {
	const struct Case {
		const char* what;
		Bytes file;
		std::vector<std::pair<int, int>> present;
		std::vector<int> banks_missing;
	} cases[] = {
		{"two banks", global_timbre_library({{1, 0, bright}, {2, 0, dark}, {3, 127, bright}}),
		 {{0, 1}, {0, 2}, {127, 3}}, {1, 126}},
		{"an entry after the end mark is not read",
		 [] {
			 Bytes b = global_timbre_library({{1, 0, bright}});
			 const Bytes extra = global_timbre_library({{4, 6, dark}}, false);
			 b.insert(b.begin() + 12, extra.begin(), extra.begin() + 6);
			 return b;
		 }(),
		 {{0, 1}},
		 {6}},
		{"a bank of 128 or more is skipped", global_timbre_library({{1, 200, bright}, {2, 128, dark}, {3, 4, dark}}),
		 {{4, 3}},
		 {}},
		{"a patch of 128 or more is skipped", global_timbre_library({{130, 9, bright}, {4, 8, dark}}), {{8, 4}}, {9}},
		{"an offset outside the source is skipped",
		 global_timbre_library({{1, 0, bright, 0x7FFFFFF0u}, {2, 0, dark}, {3, 5, dark, 0xFFFFFFFFu}}),
		 {{0, 2}},
		 {5}},
		{"a timbre cut off by the end is skipped",
		 [] {
			 Bytes b = global_timbre_library({{1, 0, bright}, {2, 3, dark}});
			 b.pop_back();
			 return b;
		 }(),
		 {{0, 1}},
		 {3}},
		{"no end mark: the timbres read as entries give none that fits",
		 global_timbre_library({{1, 0, bright}}, false), {{0, 1}}, {}},
		{"an empty source", {}, {}, {0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Fm_harness h;
		h.library(c.file, 2);
		for (const auto& [bank, patch] : c.present) {
			const Instrument* ins = h.driver->custom_instrument(bank, patch);
			ASSERT_NE(ins, nullptr) << bank << " " << patch;
			EXPECT_EQ((*ins)[11], 0x80);
		}
		for (int bank : c.banks_missing) {
			EXPECT_EQ(h.driver->custom_instrument(bank, 0), nullptr) << bank;
		}
		for (int ch = 0; ch < 16; ++ch) {
			EXPECT_TRUE(h.driver->channel_state(ch).custom);
		}
	}
	// The bytes land where the chip takes them.
	Fm_harness h;
	h.library(global_timbre_library({{1, 0, bright}, {2, 0, dark}}), 2);
	EXPECT_EQ(*h.driver->custom_instrument(0, 1), stored(bright));
	EXPECT_EQ(*h.driver->custom_instrument(0, 2), stored(dark));
	EXPECT_EQ((*h.driver->custom_instrument(0, 3))[11], 0);
}

TEST(FmDriver, TimbreRecordsFillBankZero) {
	Fm_harness h;
	h.library(timbre_record_file({{bright, 0x00, 5}, {dark, 0x01, 9}, {bright, 0x00, 200}, {dark, 0x00, 127}}), 0);
	EXPECT_EQ(*h.driver->custom_instrument(0, 5), stored(bright, 0x80));
	EXPECT_EQ(*h.driver->custom_instrument(0, 9), stored(dark, 0x81));
	EXPECT_EQ(*h.driver->custom_instrument(0, 127), stored(dark, 0x80));
	EXPECT_EQ(h.driver->custom_instrument(1, 0), nullptr);
	EXPECT_TRUE(h.driver->channel_state(15).custom);

	// A program change takes the record, clearing its flags on the way, so
	// the whole instrument is loaded.
	h.program(0, 9);
	EXPECT_EQ(h.driver->channel_state(0).instrument, stored(dark, 0x80));
	EXPECT_EQ((*h.driver->custom_instrument(0, 9))[11], 0x80);
	h.note(0, 60);
	EXPECT_EQ(h.last(0x23), dark.carrier[0]);

	// A count larger than the records there: the whole ones are read.
	Fm_harness cut;
	Bytes file = timbre_record_file({{bright, 0, 1}, {dark, 0, 2}}, 5);
	file.resize(file.size() - 1);
	cut.library(file, 0);
	EXPECT_NE(cut.driver->custom_instrument(0, 1), nullptr);
	EXPECT_EQ((*cut.driver->custom_instrument(0, 2))[11], 0);
	// Nothing at all.
	Fm_harness empty;
	empty.library({}, 0);
	EXPECT_EQ(empty.driver->custom_instrument(0, 1), nullptr);
}

TEST(FmDriver, RendersSilenceWithoutAChipAndTheChipWithOne) {
	for (bool stereo : {true, false}) {
		SCOPED_TRACE(stereo);
		Fm_harness h(stereo);
		const size_t per = stereo ? 2 : 1;
		std::vector<int16_t> buffer(per * 600, 0);
		h.note(0, 69);
		h.driver->renderDeviceSamples(buffer.data(), 512);
		EXPECT_GT(opl_test::peak(buffer), 1000);
		EXPECT_EQ(*std::max_element(buffer.begin() + long(per * 512), buffer.end()), 0);
		h.driver->closeDevice();
		EXPECT_FALSE(h.driver->has_chip());
		std::fill(buffer.begin(), buffer.end(), int16_t(7));
		h.driver->renderDeviceSamples(buffer.data(), 512);
		EXPECT_EQ(opl_test::peak(std::vector<int16_t>(buffer.begin(), buffer.begin() + long(per * 512))), 0);
		EXPECT_EQ(buffer[per * 512], 7);
		// Messages to a closed driver are dropped.
		h.note(0, 60);
		EXPECT_EQ(h.voice_of(0, 60), -1);
	}
}

TEST(FmDriver, NonsenseMessagesAreIgnored) {
	Fm_harness h;
	for (uint32_t m : {0x00u, 0x7F3C40u, 0xF0u, 0xFFFFFFFFu, 0x00D0u | (60u << 8), 0xFE3C40u}) {
		h.driver->send(m);
	}
	EXPECT_TRUE(h.log.empty());
	// Data bytes are read as 7 bits, the top byte not at all.
	h.driver->send(0x90u | (0xBCu << 8) | (0xFFu << 16) | (0x9Au << 24));
	const int v = h.voice_of(0, 60);
	ASSERT_GE(v, 0);
	EXPECT_EQ(h.driver->voice(v).velocity, 127);
	for (int other = 0; other < FMOplMidiDriver::voice_count; ++other) {
		if (other != v) {
			EXPECT_EQ(h.driver->voice(other).channel, -1);
		}
	}
}

TEST(FmDriver, OpenResetsTheDriverAndEnablesWaveforms) {
	Fm_harness h;
	h.library(global_timbre_library({{1, 127, bright}}), 2);
	h.cc(0, 7, 3);
	h.note(0, 60);
	h.driver->set_close_wait_ms(0);
	ASSERT_TRUE(h.driver->destroyMidiDriver());
	EXPECT_FALSE(h.driver->has_chip());
	h.log.clear();
	ASSERT_EQ(h.driver->startMidiDriver(22050, false), 0);
	EXPECT_EQ(h.log, (std::vector<Write>{{0x01, 0x20}}));
	EXPECT_EQ(h.driver->custom_instrument(127, 1), nullptr);
	EXPECT_EQ(h.driver->channel_state(0).volume, 127);
	EXPECT_FALSE(h.driver->channel_state(0).custom);
	EXPECT_EQ(h.driver->voice(0).channel, -1);
}

TEST(FmDriver, ATimbresWaveformIsHeard) {
	// A sine, then a half sine, which has no second half-wave.
	for (uint8_t wave : {0, 1}) {
		SCOPED_TRACE(int(wave));
		Fm_harness h(false);
		Adlib_timbre t = sine_timbre(1);
		t.carrier[4] = wave;
		h.library(global_timbre_library({{1, 0, t}}), 2);
		h.program(0, 1);
		h.note(0, 69);
		std::vector<int16_t> out(4096);
		h.driver->renderDeviceSamples(out.data(), 4096);
		const int high = *std::max_element(out.begin(), out.end());
		const int low = -*std::min_element(out.begin(), out.end());
		EXPECT_GT(std::max(high, low), 4000);
		if (wave == 0) {
			EXPECT_GT(std::min(high, low), 4000);
		} else {
			EXPECT_LT(std::min(high, low), 100);
		}
	}
}

TEST(FmDriver, TheFactoryStartsFMOplFirst) {
	std::vector<const MidiDriverDescriptor*> saved = MidiDriver::replaceDriverTable({});
	testing::internal::CaptureStdout();
	std::shared_ptr<MidiDriver> d = MidiDriver::createMidiDriver("fmopl", 44100, true);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Trying config specified Midi driver: `FMOpl'\nSuccess!\nMidi Output: Enabled\n");
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->getName(), "FMOpl");
	EXPECT_TRUE(d->producesSamples());
	EXPECT_TRUE(d->usesFMSynthesis());
	EXPECT_TRUE(MidiDriver::commonConfigSettings("FMOpl").empty());
	testing::internal::CaptureStdout();
	std::shared_ptr<MidiDriver> fallback = MidiDriver::createMidiDriver("no such driver", 22050, false);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying: `FMOpl'\nSuccess!\nMidi Output: Enabled\n");
	for (auto* driver : {d.get(), fallback.get()}) {
		EXPECT_TRUE(close_while_rendering(*driver));
		EXPECT_FALSE(driver->isOpen());
		EXPECT_FALSE(static_cast<FMOplMidiDriver*>(driver)->has_chip());
	}
	MidiDriver::replaceDriverTable(std::move(saved));
}
