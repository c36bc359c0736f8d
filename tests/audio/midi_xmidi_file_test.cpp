/*
 * Feeds hand-built XMIDI, standard MIDI, RIFF MIDI and timbre bytes to XMidiFile and checks the
 * event lists, messages and settings that come out. The reader does its parsing and conversion in
 * its constructor; a test then asks for a list by track number and compares copies of its events,
 * mostly cut down to Ev. List times are in ticks of 1/120 second, with extra ticks where setup
 * events are spread out. The reader works with the global config, the game type and a shared
 * volume curve, so the fixture swaps these in before a test and restores them afterwards.
 */
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "gamemgr/game.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

using namespace test_support;

namespace {
// Tuples of the parts of an event a test compares.
struct Ev {
	int32_t time;
	uint8_t status, d0, d1;
	// For a note-on this is the duration in ticks, for a meta or SysEx event the number of data
	// bytes.
	uint32_t len;
	bool operator==(const Ev&) const = default;
};

// The byte fields are cast to int because a stream would print them as characters. The base is set
// back to decimal since std::hex stays in force.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
	return os << "{" << e.time << ", 0x" << std::hex << int(e.status) << std::dec << ", " << int(e.d0) << ", "
	          << int(e.d1) << ", " << e.len << "}";
}

// With channel_only the statuses from 0xF0 up are left out, so tests can index channel events
// without counting the tempo and end-of-track events among them.
std::vector<Ev> evs(const Midi_event_list* list, bool channel_only = false) {
	std::vector<Ev> out;
	for (const Event_copy& e : events_of(list)) {
		if (!channel_only || e.status < 0xF0) {
			out.push_back({e.time, e.status, e.d0, e.d1, e.status >= 0xF0 && !channel_only ? e.len : e.len});
		}
	}
	return out;
}

// The status of every meta event; 0x51 in d0 is what makes one a tempo event.
constexpr uint8_t tempo_status = 0xFF;

// Settings in a store of the test's own, the game unset, and the shared
// volume curve back at gamma 1 afterwards.
class XMidiFileTest : public ::testing::Test {
protected:
	void SetUp() override {
		saved_config = config;
		config = &settings;
		saved_game = game_type;
		game_type = NO_GAME;
	}
	void TearDown() override {
		settings.set_string("config/audio/midi/volume_curve", "1.0000", false);
		// Constructing a reader is what reloads the curve from the settings, even with no source.
		// It has to happen while config still points at this test's store.
		XMidiFile reset(nullptr, XMidiFile::convert_none, "");
		config = saved_config;
		game_type = saved_game;
	}

	// Reads bytes; the reader's messages on standard error are kept.
	std::unique_ptr<XMidiFile> read(const Bytes& bytes, int kind = XMidiFile::convert_none,
	                                const std::string& driver = "") {
		// The view lasts only for this call while the reader is returned, so the reader must take
		// all it needs from the source during construction.
		IBufferDataView source(bytes.data(), bytes.size());
		testing::internal::CaptureStderr();
		testing::internal::CaptureStdout();
		auto reader = std::make_unique<XMidiFile>(&source, kind, driver);
		out = testing::internal::GetCapturedStdout();
		err = testing::internal::GetCapturedStderr();
		return reader;
	}

	Config_store settings;
	Config_store* saved_config = nullptr;
	Orvan_Game saved_game = NO_GAME;
	std::string out;
	std::string err;
};

// In the file's own times the program is at 0, the note at 10 for 30 ticks, and the controller and
// the end of the track at 30.
Bytes simple_track() {
	Xmidi_track t;
	t.program(0, 5).delay(10).note(0, 60, 100, 30).delay(20).controller(0, 7, 90).end();
	return t.bytes();
}
}  // namespace

TEST_F(XMidiFileTest, XmidiTrackBecomesTimedEventsWithNoteOffsAndSpreadSetup) {
	auto reader = read(xmidi_file({simple_track(), simple_track()}));
	EXPECT_EQ(err, "");
	ASSERT_EQ(reader->number_of_tracks(), 2);
	Midi_event_list* list = reader->event_list(1);
	ASSERT_NE(list, nullptr);
	// The note lands a tick later (one event before it), the end-of-track
	// meta is spread between its neighbours, the tempo event joins at 0.
	const std::vector<Ev> expected = {
		{0, 0xC0, 5, 0, 0},         //
		{0, tempo_status, 0x51, 0, 3},  //
		{11, 0x90, 60, 100, 30},     //
		{31, 0xB0, 7, 90, 0},        //
		{36, 0xFF, 0x2F, 0, 0},      //
		{41, 0x90, 60, 0, 0},        // the note-off at note time + duration
	};
	EXPECT_EQ(evs(list), expected);
	// The three bytes are 0x07A120, or 500000 microseconds a quarter note.
	EXPECT_EQ(events_of(list)[1].data, (Bytes{0x07, 0xA1, 0x20}));
	// Bit n of the mask stands for channel n. The length here is the time of the note-off, which
	// comes after the end-of-track event at 36.
	EXPECT_EQ(list->chan_mask, 1);
	EXPECT_EQ(list->length, 41u);
	ASSERT_NE(list->timbres, nullptr);
	EXPECT_EQ(list->timbres->status, 0xC0);
	EXPECT_EQ(list->timbres->next_timbre, nullptr);
	EXPECT_EQ(list->branches, nullptr);
}

TEST_F(XMidiFileTest, LoneXmidFormIsOneTrackWithAWarning) {
	auto reader = read(xmidi_form(simple_track()));
	EXPECT_EQ(err, "Warning: XMidiFile doesn't have XDIR\n");
	ASSERT_EQ(reader->number_of_tracks(), 1);
	EXPECT_EQ(evs(reader->event_list(0)).size(), 6u);
}

TEST_F(XMidiFileTest, BrokenDirectoriesAreRefusedWithTheirMessage) {
	const Bytes good = xmidi_file({simple_track(), simple_track()});
	// Overwrites part of a copy of the good file. Offset 8 holds the kind of the outer form, 22
	// the tag after the directory and 30 the kind of that chunk.
	auto with = [&](size_t at, const std::string& text) {
		Bytes b = good;
		std::copy(text.begin(), text.end(), b.begin() + long(at));
		return b;
	};
	Bytes zero_count = good;
	zero_count[20] = 0;  // INFO's count, little-endian, after FORM len XDIR INFO len
	Bytes huge_count = good;
	huge_count[20] = 0xFF;
	huge_count[21] = 0xFF;
	Bytes one_form_missing = xmidi_file({simple_track(), simple_track()});
	// Cuts the last track and 30 bytes more, so one whole form is left while the directory still
	// counts two.
	one_form_missing.resize(one_form_missing.size() - simple_track().size() - 30);

	const struct {
		const char* what;
		Bytes bytes;
		std::string message;
	} cases[] = {
		{"count 0", zero_count, "Not a valid XMID\n"},
		{"count beyond what the bytes hold", huge_count, "Not a valid XMID\n"},
		{"no CAT after the directory", with(22, "LIST"), "Not a recognised XMID (LIST) should be (CAT )\n"},
		{"CAT of another kind", with(30, "XMIX"), "Not a recognised XMID (XMIX) should be (XMID)\n"},
		{"FORM of another kind", with(8, "ABCD"), "Not a recognised XMID\n"},
		{"fewer forms than the count", one_form_missing,
		 "Error: unable to extract all (2) tracks specified from XMidiFile. Only (1)\n"},
	};
	for (const auto& c : cases) {
		auto reader = read(c.bytes);
		EXPECT_EQ(err, c.message) << c.what;
		// A failed read keeps nothing, not even the one form that could be extracted in the last
		// case.
		EXPECT_EQ(reader->number_of_tracks(), 0) << c.what;
		// This message comes from the call to event_list, after read() has ended its own capture.
		testing::internal::CaptureStderr();
		EXPECT_EQ(reader->event_list(0), nullptr) << c.what;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "No midi data in loaded.\n") << c.what;
	}
}

TEST_F(XMidiFileTest, TrackOutOfRangeIsNamed) {
	auto reader = read(xmidi_file({simple_track()}));
	testing::internal::CaptureStderr();
	// Tracks count from 0, so with one track the number 1 is already out of range.
	EXPECT_EQ(reader->event_list(1), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't retrieve MIDI data, track out of range\n");
}

// Delay bytes below 0x80 are added up, not joined as seven-bit groups: four of 0x7F give 4 x 127 =
// 508. No event stands before the note, so spreading adds nothing and its time is the plain sum.
TEST_F(XMidiFileTest, XmidiDelaysSumUpToFourBytes) {
	const struct {
		const char* what;
		Bytes delay;
		int32_t note_time;
	} cases[] = {
		{"four bytes of 7F", {0x7F, 0x7F, 0x7F, 0x7F}, 508},
		{"one byte", {0x05}, 5},
		// The fifth byte stands where a status belongs: no event, not added.
		{"five bytes", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, 508},
	};
	for (const auto& c : cases) {
		Xmidi_track t;
		t.raw(c.delay).note(0, 60, 100, 1);
		auto reader = read(xmidi_form(t.bytes()));
		const std::vector<Ev> events = evs(reader->event_list(0));
		// The tempo event at 0, then the note and its note-off.
		ASSERT_EQ(events.size(), 3u) << c.what;
		EXPECT_EQ(events[1].status, 0x90) << c.what;
		EXPECT_EQ(events[1].time, c.note_time) << c.what;
	}
}

// Channel 0 selects bank 127 and channel 1 bank 5, both with program 8, and channel 9 has program
// 16. Kind 0 turns program 8 into 22, kinds 1 and 2 into 16. Kind 1 also drops the bank selects,
// kind 2 sets them to 0 and kind 3 to 127. Channel 9's program change survives only in kind 4,
// which leaves everything as it was.
TEST_F(XMidiFileTest, ConversionKindsRewriteProgramsAndBankSelects) {
	Xmidi_track t;
	t.controller(0, 0, 127).program(0, 8).program(9, 16).controller(1, 0, 5).program(1, 8).note(0, 60, 100, 1);
	const Bytes file = xmidi_form(t.bytes());
	using V = std::vector<std::array<uint8_t, 3>>;
	const struct {
		int kind;
		V events;
	} cases[] = {
		{0, {{0xB0, 0, 127}, {0xC0, 22, 0}, {0xB1, 0, 5}, {0xC1, 22, 0}}},
		{1, {{0xC0, 16, 0}, {0xC1, 16, 0}}},
		{2, {{0xB0, 0, 0}, {0xC0, 16, 0}, {0xB1, 0, 0}, {0xC1, 16, 0}}},
		{3, {{0xB0, 0, 127}, {0xC0, 8, 0}, {0xB1, 0, 127}, {0xC1, 8, 0}}},
		{4, {{0xB0, 0, 127}, {0xC0, 8, 0}, {0xC9, 16, 0}, {0xB1, 0, 5}, {0xC1, 8, 0}}},
		// Bank 127 marks channel 1 for the GS mapping; bank 5 does not.
		{5, {{0xB0, 0, 127}, {0xB0, 0, 0}, {0xC0, 16, 0}, {0xB1, 0, 5}, {0xC1, 8, 0}}},
	};
	for (const auto& c : cases) {
		auto reader = read(file, c.kind);
		V got;
		for (const Ev& e : evs(reader->event_list(0), true)) {
			if ((e.status & 0xF0) != 0x90) {
				got.push_back({e.status, e.d0, e.d1});
			}
		}
		EXPECT_EQ(got, c.events) << "kind " << c.kind;
		// Every program change kept is on the timbre chain.
		size_t programs = 0;
		for (const Midi_event* e = reader->event_list(0)->timbres; e != nullptr; e = e->next_timbre) {
			EXPECT_EQ(e->status & 0xF0, 0xC0);
			++programs;
		}
		// The third program under kind 4 is channel 9's.
		EXPECT_EQ(programs, size_t(c.kind == 4 ? 3 : 2)) << "kind " << c.kind;
	}
}

// Under kind 4 the chain takes the sounding channel 9 note, key 36, and passes over key 38, whose
// velocity is 0. Kind 1 puts no rhythm note there, yet channel 9 is in the mask for both kinds.
TEST_F(XMidiFileTest, RhythmNotesJoinTheTimbreChainOnlyUnconverted) {
	Xmidi_track t;
	t.note(9, 36, 100, 5).note(9, 38, 0, 5).note(0, 60, 100, 5);
	for (int kind : {1, 4}) {
		auto reader = read(xmidi_form(t.bytes()), kind);
		int rhythm = 0;
		for (const Midi_event* e = reader->event_list(0)->timbres; e != nullptr; e = e->next_timbre) {
			EXPECT_EQ(e->status, 0x99);
			EXPECT_EQ(e->data[0], 36);
			++rhythm;
		}
		EXPECT_EQ(rhythm, kind == 4 ? 1 : 0) << kind;
		EXPECT_EQ(reader->event_list(0)->chan_mask, (1u << 9) | 1u) << kind;
	}
}

// Volumes and velocities follow 127 x (v / 127)^(1 / gamma): at gamma 2 a 64 becomes 127 x 0.71 =
// 90, and at gamma 1 it stays 64. At the least gamma, 0.001, the exponent is 1000 and the result
// rounds to 0.
TEST_F(XMidiFileTest, VolumeCurveFollowsTheGamma) {
	Xmidi_track t;
	t.controller(0, 7, 64).note(0, 60, 64, 5);
	const Bytes file = xmidi_form(t.bytes());
	const struct {
		const char* gamma;
		int kind;
		uint8_t volume;
		const char* stored;
	} cases[] = {
		{"2.0", 4, 90, "2.0000"},
		{"1", 4, 64, "1.0000"},
		{"2.0", 0, 64, "2.0000"},  // the GM-to-MT-32 kind reads volumes as they are
		{"0", 4, 0, "0.0010"},     // raised to the least gamma
	};
	for (const auto& c : cases) {
		// Each read stores volume_curve, and a stored value is used ahead of the gamma key.
		// Without the removal, later cases would get the first case's gamma.
		settings.remove_key("config/audio/midi/volume_curve", false);
		settings.set_string("config/audio/midi/gamma", c.gamma, false);
		auto reader = read(file, c.kind);
		const std::vector<Ev> events = evs(reader->event_list(0), true);
		ASSERT_GE(events.size(), 2u);
		EXPECT_EQ(events[0].d1, c.volume) << c.gamma << " kind " << c.kind;
		EXPECT_EQ(events[1].d1, c.volume) << "velocity, gamma " << c.gamma;
		std::string stored;
		settings.get_string("config/audio/midi/volume_curve", stored, "");
		EXPECT_EQ(stored, c.stored);
	}
	// The gamma key still says 0 here, so a curve at gamma 1 shows that volume_curve wins.
	settings.set_string("config/audio/midi/volume_curve", "1.0000", false);
	read(file);
	EXPECT_EQ(XMidiFile::volume_curve_gamma(), 1.0);
	EXPECT_EQ(XMidiFile::volume_curve()[64], 64);
}

// A setting is looked up under the driver's own key first and then under a general one, and the
// value used is written back under the driver's key. Reverb is enabled by the general key and
// chorus by the driver's; the chorus level has no key of its own and falls back to the plain
// chorus key.
TEST_F(XMidiFileTest, DriverSettingsAreReadAndStoredUnderTheDriversKeys) {
	settings.set_string("config/audio/midi/reverb/enabled", "yes", false);
	settings.set_string("config/audio/midi/reverb/level_Fake", "200", false);
	settings.set_string("config/audio/midi/chorus", "20", false);
	settings.set_string("config/audio/midi/chorus/enabled_Fake", "yes", false);
	Smf_track t;
	t.event(0, {0xC0, 3}).event(0, {0x90, 60, 100}).event(10, {0x80, 60, 0}).end();
	auto reader = read(smf_file(0, 60, {t.bytes()}), XMidiFile::convert_none, "Fake");

	auto value = [&](const char* key) {
		std::string v;
		settings.get_string(key, v, "(missing)");
		return v;
	};
	EXPECT_EQ(value("config/audio/midi/reverb/enabled_Fake"), "yes");
	EXPECT_EQ(value("config/audio/midi/reverb/level_Fake"), "127");  // clamped
	EXPECT_EQ(value("config/audio/midi/chorus/enabled_Fake"), "yes");
	EXPECT_EQ(value("config/audio/midi/chorus/level_Fake"), "20");  // from the fallback key
	EXPECT_EQ(value("config/audio/midi/volume_curve"), "1.0000");

	// The channel's first state leads the list: reverb, chorus, bank, volume,
	// pan and program.
	const std::vector<Ev> events = evs(reader->event_list(0), true);
	ASSERT_GE(events.size(), 6u);
	// Controllers 91 and 93 carry the reverb and chorus levels settled above. The track sets no
	// bank, volume or pan, so those are the defaults 0, 90 and 64.
	const std::vector<std::array<uint8_t, 3>> head = {
		{0xB0, 91, 127}, {0xB0, 93, 20}, {0xB0, 0, 0}, {0xB0, 7, 90}, {0xB0, 10, 64}, {0xC0, 3, 0}};
	for (size_t i = 0; i < head.size(); ++i) {
		EXPECT_EQ((std::array<uint8_t, 3>{events[i].status, events[i].d0, events[i].d1}), head[i]) << i;
	}

	// Without a driver name only the general keys are read.
	Config_store bare;
	config = &bare;
	bare.set_string("config/audio/midi/reverb/enabled", "yes", false);
	read(smf_file(0, 60, {t.bytes()}));
	// An empty driver name must not leave keys that end in a bare underscore.
	EXPECT_FALSE(bare.has_key("config/audio/midi/reverb/enabled_"));
	EXPECT_FALSE(bare.has_key("config/audio/midi/reverb/level_"));
	// The local store dies with this scope, and TearDown builds a reader that goes through config.
	config = &settings;
}

// At division 60 a file tick is one list tick, so the volume is at 2, the program at 4, the bank
// at 7, and the pan and the note at 17. Nearness is measured from the program change in both
// directions.
TEST_F(XMidiFileTest, FirstStateTakesNearEventsAndDefaultsTheRest) {
	Smf_track t;
	t.event(2, {0xB0, 7, 100})   // 2 ticks before the program: taken
		.event(2, {0xC0, 5})
		.event(3, {0xB0, 0, 9})  // 3 ticks after: taken
		.event(10, {0xB0, 10, 20})  // 13 ticks after: too far, pan 64
		.event(0, {0x90, 60, 90})
		.event(0, {0xC1, 7})     // channel 1 has no note: no first state
		.event(10, {0x80, 60, 0})
		.end();
	auto reader = read(smf_file(0, 60, {t.bytes()}));
	const std::vector<Ev> events = evs(reader->event_list(0), true);
	ASSERT_GE(events.size(), 4u);
	// Reverb and chorus are not enabled in this store, so the head starts with the bank select.
	const std::vector<std::array<uint8_t, 3>> head = {{0xB0, 0, 9}, {0xB0, 7, 100}, {0xB0, 10, 64}, {0xC0, 5, 0}};
	for (size_t i = 0; i < head.size(); ++i) {
		EXPECT_EQ((std::array<uint8_t, 3>{events[i].status, events[i].d0, events[i].d1}), head[i]) << i;
	}
	// Taking a value for the first state does not remove its event: volume 100 stands in the head
	// and again here.
	EXPECT_EQ(events[4].status, 0xB0);  // then the file's own events
	EXPECT_EQ(events[4].d1, 100);
}

// With no tempo event a quarter note lasts half a second, so 96 file ticks at division 96 become
// 60 list ticks. The note's duration is the distance to its note-off, which keeps its status 0x80
// and its release velocity 64.
TEST_F(XMidiFileTest, StandardMidiTimesBecomeTicksOfAHundredTwentiethSecond) {
	Smf_track t;
	t.event(96, {0x90, 60, 100}).event(96, {0x80, 60, 64}).end();
	auto reader = read(smf_file(0, 96, {t.bytes()}));
	EXPECT_EQ(err, "");
	const std::vector<Ev> expected = {
		{0, tempo_status, 0x51, 0, 3},
		{61, 0x90, 60, 100, 60},  // 60 by the tempo, 1 by the spreading
		{121, 0x80, 60, 64, 0},
		{121, 0xFF, 0x2F, 0, 0},
	};
	EXPECT_EQ(evs(reader->event_list(0)), expected);
}

// List ticks are file ticks x tempo x 120 / (division x 1000000), rounded down: 1000 ticks at
// division 480 and tempo 500000 give 125, and 3 at division 120 give 1.5, so 1. The 601 case
// catches a conversion whose rounding loses a tick.
TEST_F(XMidiFileTest, FileTicksConvertWithoutLosingATick) {
	const struct {
		uint16_t division;
		uint32_t file_tick;
		uint32_t tempo;
		int32_t ticks;
	} cases[] = {
		{60, 2, 500000, 2},  // a tick of the file is one of the list's
		{60, 7, 500000, 7},
		{60, 601, 500000, 601},
		{96, 96, 500000, 60},
		{480, 1000, 500000, 125},
		{96, 48, 250000, 15},
		{120, 3, 500000, 1},  // a tick and a half
	};
	for (const auto& c : cases) {
		Smf_track t;
		t.tempo(0, c.tempo).event(c.file_tick, {0x90, 60, 100}).end(1);
		auto reader = read(smf_file(0, c.division, {t.bytes()}));
		const std::vector<Ev> notes = evs(reader->event_list(0), true);
		// The note is left open and gets no note-off, so it is the single channel event.
		ASSERT_EQ(notes.size(), 1u);
		// Two tempo events stand before the note: two ticks of spreading.
		EXPECT_EQ(notes[0].time - 2, c.ticks) << c.division << " " << c.file_tick;
	}
}

// The new tempo applies from its own time on: the first quarter is timed by 250000, the second by
// 1000000.
TEST_F(XMidiFileTest, TempoEventsChangeTheTimingAndAreRewritten) {
	Smf_track t;
	t.tempo(0, 250000).event(96, {0x90, 60, 100}).tempo(0, 1000000).event(96, {0x80, 60, 0}).end();
	auto reader = read(smf_file(0, 96, {t.bytes()}));
	const std::vector<Event_copy> events = events_of(reader->event_list(0));
	std::vector<int32_t> tempo_times;
	for (const Event_copy& e : events) {
		if (e.status == 0xFF && e.d0 == 0x51) {
			// Times are already in fixed ticks when the list is done, so the tempo events in it
			// all say 500000 whatever the file had.
			EXPECT_EQ(e.data, (Bytes{0x07, 0xA1, 0x20}));
			tempo_times.push_back(e.time);
		}
	}
	EXPECT_EQ(tempo_times.size(), 3u);  // the file's two and the one added at 0
	// A quarter at 250000 is 30 ticks, then one at 1000000 is 120 ticks.
	const std::vector<Ev> notes = evs(reader->event_list(0), true);
	ASSERT_EQ(notes.size(), 2u);
	EXPECT_EQ(notes[0].len, 120u);
	EXPECT_EQ(notes[1].time - notes[0].time, 120);
	EXPECT_EQ(notes[0].time, 30 + 2);  // two tempo events stand before it
}

TEST_F(XMidiFileTest, NotesPairWithTheLatestOpenNoteOfTheirKey) {
	Smf_track t;
	t.event(0, {0x80, 50, 0})           // no open note: changes nothing
		.event(0, {0x90, 60, 100})
		.event(10, {0x90, 60, 90})      // the same key again
		.event(10, {0x90, 60, 0})       // closes the later one
		.event(7, {0x81, 60, 0})        // another channel: nothing
		.event(10, {0x80, 60, 0})       // closes the first
		.end();
	auto reader = read(smf_file(0, 60, {t.bytes()}));
	std::vector<uint32_t> durations;
	for (const Ev& e : evs(reader->event_list(0), true)) {
		if (e.status == 0x90 && e.d1 != 0) {
			durations.push_back(e.len);
		}
	}
	// The first note opens at 0 and is closed at 10 + 10 + 7 + 10 = 37. The second opens at 10 and
	// is closed at 20. The list has them in the order of their starts.
	EXPECT_EQ(durations, (std::vector<uint32_t>{37, 10}));
}

// After the merge channel 0 sounds from 0 to 120 and channel 1 from 60 to 180, so their events
// interleave. The first track carries only tempo, and it adds no channel to the mask.
TEST_F(XMidiFileTest, FormatOneMergesItsTracksInTimeOrder) {
	Smf_track tempo;
	tempo.tempo(0, 500000).end(200);
	Smf_track a;
	a.event(0, {0x90, 60, 100}).event(120, {0x80, 60, 0}).end();
	Smf_track b;
	b.event(60, {0x91, 64, 100}).event(120, {0x81, 64, 0}).end();
	auto reader = read(smf_file(1, 60, {tempo.bytes(), a.bytes(), b.bytes()}));
	EXPECT_EQ(err, "");
	ASSERT_EQ(reader->number_of_tracks(), 1);
	Midi_event_list* list = reader->event_list(0);
	EXPECT_EQ(list->chan_mask, 0x3);
	std::vector<uint8_t> order;
	int32_t last = -1;
	for (const Ev& e : evs(list)) {
		EXPECT_GE(e.time, last);
		last = e.time;
		if (e.status < 0xF0) {
			order.push_back(e.status);
		}
	}
	EXPECT_EQ(order, (std::vector<uint8_t>{0x90, 0x91, 0x80, 0x81}));

	// A track fewer than the header names: no list at all.
	auto short_file = smf_file(1, 60, {tempo.bytes(), a.bytes(), b.bytes()});
	// Byte 11 is the low byte of the header's track count, here one more than the file holds. The
	// message counts lists, not tracks: format 1 yields one merged list or none.
	short_file[11] = 4;
	auto broken = read(short_file);
	EXPECT_EQ(err, "Error: unable to extract all (1) tracks specified from MIDI. Only (0)\n");
	EXPECT_EQ(broken->number_of_tracks(), 0);
}

TEST_F(XMidiFileTest, FormatsZeroAndTwoKeepOneListPerTrack) {
	Smf_track a;
	a.event(0, {0x90, 60, 100}).event(60, {0x80, 60, 0}).end();
	Smf_track b;
	b.event(0, {0x95, 64, 100}).event(60, {0x85, 64, 0}).end();
	auto reader = read(smf_file(2, 60, {a.bytes(), b.bytes()}));
	ASSERT_EQ(reader->number_of_tracks(), 2);
	EXPECT_EQ(reader->event_list(0)->chan_mask, 0x1);
	// Status 0x95 is on channel 5, hence bit 5, 0x20.
	EXPECT_EQ(reader->event_list(1)->chan_mask, 0x20);

	auto fewer = smf_file(2, 60, {a.bytes(), b.bytes()});
	// In format 2 each track is a list of its own, so the message counts tracks: three promised,
	// two found.
	fewer[11] = 3;
	read(fewer);
	EXPECT_EQ(err, "Error: unable to extract all (3) tracks specified from MIDI. Only (2)\n");
}

TEST_F(XMidiFileTest, BrokenMidiHeadersAreRefused) {
	Smf_track a;
	a.event(0, {0x90, 60, 100}).end();
	Bytes short_header = smf_file(0, 60, {a.bytes()});
	// Byte 7 is the low byte of the header's length, which has to be at least 6.
	short_header[7] = 5;
	Bytes no_division = smf_file(0, 0, {a.bytes()});
	Bytes many_tracks = smf_file(0, 60, {a.bytes()});
	// Byte 10 is the high byte of the track count: 0x7F01 is 32513 tracks, far more than these
	// bytes could hold.
	many_tracks[10] = 0x7F;
	for (const Bytes& b : {short_header, no_division, many_tracks}) {
		auto reader = read(b);
		EXPECT_EQ(err, "Not a valid MIDI\n");
		EXPECT_EQ(reader->number_of_tracks(), 0);
	}
}

TEST_F(XMidiFileTest, RiffMidiWrapsAStandardMidiFile) {
	Smf_track a;
	a.event(0, {0xC0, 4}).event(0, {0x90, 60, 100}).event(60, {0x80, 60, 0}).end();
	const Bytes smf = smf_file(0, 60, {a.bytes()});
	auto plain = read(smf);
	for (bool extra : {false, true}) {
		auto riff = read(rmid_file(smf, extra));
		EXPECT_EQ(err, "") << extra;
		ASSERT_EQ(riff->number_of_tracks(), 1) << extra;
		// The wrapper must not change the result: every event equals that of the same file read
		// bare.
		EXPECT_EQ(evs(riff->event_list(0)), evs(plain->event_list(0))) << extra;
	}

	Bytes wrong_kind = rmid_file(smf);
	// Byte 8 starts the RIFF kind and byte 12 the tag of the first chunk. A single changed letter
	// is enough, and the tag's case counts.
	wrong_kind[8] = 'X';
	Bytes no_data = rmid_file(smf);
	no_data[12] = 'D';
	const struct {
		const char* what;
		Bytes bytes;
		const char* message;
	} cases[] = {
		{"not RMID", wrong_kind, "Invalid RMID\n"},
		{"no data chunk", no_data, "Failed to find midi data in RIFF Midi\n"},
		{"RIFF inside the data", rmid_file(rmid_file(smf)), "Invalid RMID\n"},
	};
	for (const auto& c : cases) {
		auto reader = read(c.bytes);
		EXPECT_EQ(err, c.message) << c.what;
		EXPECT_EQ(reader->number_of_tracks(), 0) << c.what;
	}
}

TEST_F(XMidiFileTest, DataLongerThanTheFileEndsTheTrack) {
	for (uint8_t status : {uint8_t(0xF0), uint8_t(0xFF)}) {
		Xmidi_track t;
		t.note(0, 60, 100, 5).raw({status});
		// A meta event has a type byte before its length; a SysEx has none.
		if (status == 0xFF) {
			t.raw({0x01});
		}
		// The first four bytes are a variable-length number, 0x0FFFFFFF, with only three data
		// bytes behind it. The reader must not read past the end; it drops this event and keeps
		// the note, its note-off and the tempo event.
		t.raw({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
		auto reader = read(xmidi_form(t.bytes()));
		const std::vector<Ev> events = evs(reader->event_list(0));
		for (const Ev& e : events) {
			EXPECT_TRUE(e.status == 0x90 || (e.status == 0xFF && e.d0 == 0x51)) << e;
		}
		EXPECT_EQ(events.size(), 3u);
	}
}

TEST_F(XMidiFileTest, CustomTimbreFilesBecomeMt32Messages) {
	game_type = BLACK_GATE;
	const std::vector<Custom_timbre> timbres = {{timbre_bytes("FLUTE", 1), 1}, {timbre_bytes("HORN", 9), 3}};
	const Bytes file = custom_timbre_file(timbres);
	ASSERT_EQ(file.size(), 495u);
	auto reader = read(file, XMidiFile::convert_custom_timbres);
	EXPECT_EQ(out, "2 custom timbres...\n");
	ASSERT_EQ(reader->number_of_tracks(), 1);
	const std::vector<Event_copy> events = events_of(reader->event_list(0));
	ASSERT_EQ(events.size(), 13u);

	// A DT1 message has four bytes before its three address bytes; after the payload come a
	// checksum and the closing 0xF7, which the next helper cuts off.
	auto address = [](const Event_copy& e) { return Bytes(e.data.begin() + 4, e.data.begin() + 7); };
	auto payload = [](const Event_copy& e) { return Bytes(e.data.begin() + 7, e.data.end() - 2); };
	EXPECT_EQ(address(events[0]), (Bytes{0x20, 0, 0}));
	// The text for the display depends on game_type and is padded to 20 characters.
	EXPECT_EQ(payload(events[0]), bytes_of(" U7: The Black Gate "));
	EXPECT_EQ(events[1].data, roland_dt1(0x7F0000, {0x01}));
	EXPECT_EQ(events[2].status, 0xFF);  // tempo
	// Each timbre is followed by a patch that refers to it by index. Timbres lie 0x000200 apart.
	// Patches take eight bytes each, counted from number 1, so numbers 1 and 3 go to 0x050000 and
	// 0x050010.
	EXPECT_EQ(events[3].data, roland_dt1(0x080000, Bytes(timbres[0].data.begin(), timbres[0].data.end())));
	EXPECT_EQ(events[4].data, roland_dt1(0x050000, {0x02, 0, 0x18, 0x32, 0x18, 0, 1, 0}));
	EXPECT_EQ(events[5].data, roland_dt1(0x080200, Bytes(timbres[1].data.begin(), timbres[1].data.end())));
	EXPECT_EQ(events[6].data, roland_dt1(0x050010, {0x02, 1, 0x18, 0x32, 0x18, 0, 1, 0}));
	EXPECT_EQ(events[7].data, roland_dt1(0x030120, {0, 90, 7, 0}));  // key 28 alone
	for (int i = 3; i <= 7; ++i) {
		EXPECT_EQ(events[i].time, 32) << i;
	}
	// Runs of keys 33; 74; 76-81; 82-87 follow 32 ticks apart.
	const std::vector<std::pair<Bytes, size_t>> runs = {
		{{0x03, 0x01, 0x34}, 4}, {{0x03, 0x02, 0x58}, 4}, {{0x03, 0x02, 0x60}, 24}, {{0x03, 0x02, 0x78}, 24}};
	// Neighbouring keys share one message of four bytes a key, so six keys make 24. Address bytes
	// carry seven bits, and key 24 would be at 0x030110: key 74 is 200 bytes further, and 0x10 +
	// 200 = 216 = 128 + 0x58, which gives 0x030258.
	for (size_t r = 0; r < runs.size(); ++r) {
		const Event_copy& e = events[8 + r];
		EXPECT_EQ(e.time, int32_t(32 * (r + 2))) << r;
		EXPECT_EQ(address(e), runs[r].first) << r;
		EXPECT_EQ(payload(e).size(), runs[r].second) << r;
	}
	EXPECT_EQ(payload(events[10]), (Bytes{1, 90, 6, 0, 1, 90, 7, 0, 2, 100, 7, 1, 1, 90, 8, 0, 5, 90, 7, 1, 1, 90, 9, 0}));
	EXPECT_EQ(events[12].data, roland_dt1(0x100016, {70}));  // master volume after the last
	// The master volume follows one tick after the last run, which is at 160.
	EXPECT_EQ(events[12].time, 161);

	// The size must match the timbre count exactly; one byte too many is refused and gives no
	// track.
	Bytes longer = file;
	longer.push_back(0);
	auto refused = read(longer, XMidiFile::convert_custom_timbres);
	EXPECT_EQ(err, "File size didn't match timbre count. Wont convert.\n");
	EXPECT_EQ(refused->number_of_tracks(), 0);
}

TEST_F(XMidiFileTest, NonMidiDataByKind) {
	const Bytes not_midi = {1, 2, 3, 4, 5, 6, 7, 8};
	game_type = SERPENT_ISLE;
	// Under the setup kind, data that is no music still gives one list: the display text, a reset,
	// the tempo event, then setup messages 32 ticks apart with a last one a tick later.
	auto setup = read(not_midi, XMidiFile::convert_mt32_setup);
	EXPECT_EQ(err, "");
	ASSERT_EQ(setup->number_of_tracks(), 1);
	const std::vector<Event_copy> events = events_of(setup->event_list(0));
	ASSERT_EQ(events.size(), 7u);
	EXPECT_EQ(Bytes(events[0].data.begin() + 7, events[0].data.end() - 2), bytes_of("U7: The Serpent Isle"));
	EXPECT_EQ(events[1].data, roland_dt1(0x7F0000, {1}));
	EXPECT_EQ(events[3].data, roland_dt1(0x10000D, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(events[4].data, roland_dt1(0x100004, {3, 4, 3, 4, 3, 4, 3, 4, 4}));
	EXPECT_EQ(events[5].data, roland_dt1(0x100001, {0, 3, 2}));
	EXPECT_EQ((std::vector<int32_t>{events[3].time, events[4].time, events[5].time, events[6].time}),
	          (std::vector<int32_t>{32, 64, 96, 97}));
	// The length stays 0 although the last event is at 97, so it can't be taken as the end time of
	// such a list.
	EXPECT_EQ(setup->event_list(0)->length, 0u);

	game_type = NO_GAME;
	// For these kinds unknown data is no error: the reader stays silent and empty.
	for (int kind : {0, 1, 2, 3, 4, 5, 8, 9}) {
		auto reader = read(not_midi, kind);
		EXPECT_EQ(err, "") << kind;
		EXPECT_EQ(reader->number_of_tracks(), 0) << kind;
	}
	// A music file under a timbre kind reads unconverted, with the display.
	Xmidi_track t;
	t.program(0, 8).note(0, 60, 100, 5);
	auto music = read(xmidi_form(t.bytes()), XMidiFile::convert_mt32_timbres);
	const std::vector<Event_copy> mixed = events_of(music->event_list(0));
	ASSERT_FALSE(mixed.empty());
	EXPECT_EQ(Bytes(mixed[0].data.begin() + 7, mixed[0].data.end() - 2), bytes_of("--==|  Orvan!  |==--"));
	EXPECT_EQ(mixed[1].status, 0xC0);
	EXPECT_EQ(mixed[1].d0, 8);
}

TEST_F(XMidiFileTest, XmidiWrittenAsStandardMidiReadsBackToTheSameEvents) {
	// The track has no program change on purpose: with one, reading it as standard MIDI would put
	// a first state in front and the two lists would differ in size. The curve is applied on both
	// reads, so the values match only because gamma is 1.
	Xmidi_track t;
	t.controller(0, 7, 100)
		.note(0, 60, 100, 40)
		.delay(10)
		.controller(1, 10, 30)
		.note(1, 64, 80, 200)
		.delay(60)
		.raw({0xE0, 0x00, 0x50})
		.note(0, 67, 90, 7)
		.delay(100)
		.controller(0, 120, 2)
		.note(0, 72, 60, 30)
		.end();
	auto first = read(xmidi_form(t.bytes()));
	const std::vector<Ev> written = evs(first->event_list(0), true);
	const Bytes smf = smf_of(*first->event_list(0));
	auto again = read(smf);
	EXPECT_EQ(err, "");
	const std::vector<Ev> reread = evs(again->event_list(0), true);
	ASSERT_EQ(reread.size(), written.size());
	// The same events with the same durations; from the first note on every
	// time keeps its distance (the second file's own tempo event at 0 moves
	// the music as a whole).
	size_t first_note = written.size();
	for (size_t i = 0; i < written.size(); ++i) {
		EXPECT_EQ((std::array<uint32_t, 4>{reread[i].status, reread[i].d0, reread[i].d1, reread[i].len}),
		          (std::array<uint32_t, 4>{written[i].status, written[i].d0, written[i].d1, written[i].len}))
			<< i;
		if (first_note == written.size() && written[i].status == 0x90) {
			first_note = i;
		}
	}
	ASSERT_LT(first_note, written.size());
	const int32_t shift = reread[first_note].time - written[first_note].time;
	for (size_t i = first_note; i < written.size(); ++i) {
		EXPECT_EQ(reread[i].time - written[i].time, shift) << i;
	}
	EXPECT_EQ(again->event_list(0)->chan_mask, first->event_list(0)->chan_mask);
}

TEST_F(XMidiFileTest, OverlappingXmidiNotesKeepTheOrderOfTheirTimesAndReading) {
	// Of events at one time the one read first comes first, a note-off
	// being read with its note-on. Notes end before, on and after later
	// note-ons, and on each other's ticks; some outlast every later note.
	struct Read {
		int64_t time;
		uint8_t status, d0, d1;
	};
	std::vector<Read> reading;
	Xmidi_track t;
	// A small generator with a fixed seed gives the same mixture on every run. Its unsigned
	// arithmetic wraps by definition, and the results come from the upper bits.
	uint32_t seed = 7;
	auto next = [&seed](uint32_t n) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	const uint32_t lengths[] = {0, 1, 2, 3, 5, 8, 4000};
	int64_t time = 0;
	for (int i = 0; i < 600; ++i) {
		const uint32_t delay = next(3);
		if (delay != 0) {
			t.delay(delay);
			time += delay;
		}
		// Channel and key together differ for each of the 600 notes, which fill channels 0 to 4,
		// so a note-off found in the list belongs to one known note.
		const uint8_t channel = uint8_t((i / 128) % 16);
		const uint8_t key = uint8_t(i % 128);
		if (next(5) == 0) {
			t.controller(channel, 7, uint8_t(1 + next(120)));
			reading.push_back({time, uint8_t(0xB0 | channel), 7, 0});
		}
		// The last note starts at 1200 at the latest, so lengths of 4000 and more outlast every
		// note-on. The ones near 10000 shrink as i grows, which makes these long notes end close
		// together.
		const uint32_t length = i % 50 == 0 ? 10000 - i : lengths[next(7)];
		// Runs from 1 to 126; a velocity of 0 would make the note-on look like a note-off.
		const uint8_t velocity = uint8_t(1 + next(126));
		t.note(channel, key, velocity, length);
		reading.push_back({time, uint8_t(0x90 | channel), key, velocity});
		// Entered straight after its note-on, so a note of length 0 ends behind its own start and
		// ahead of later events at that time.
		reading.push_back({time + length, uint8_t(0x90 | channel), key, 0});
	}
	t.end();
	auto reader = read(xmidi_form(t.bytes()));
	Midi_event_list* list = reader->event_list(0);
	ASSERT_NE(list, nullptr);

	// The sort must be stable: events at equal times have to keep the order in which they were
	// read.
	std::stable_sort(reading.begin(), reading.end(), [](const Read& a, const Read& b) { return a.time < b.time; });
	std::vector<std::tuple<uint8_t, uint8_t, uint8_t>> expected;
	for (const Read& r : reading) {
		// Only the note-ons' velocities and the note-offs tell the events of
		// one key apart; the controllers' values pass through the curve.
		expected.emplace_back(r.status, r.d0, (r.status & 0xF0) == 0x90 ? r.d1 : 0);
	}
	std::vector<std::tuple<uint8_t, uint8_t, uint8_t>> got;
	int32_t last_time = 0;
	for (const Event_copy& e : events_of(list)) {
		if (e.status >= 0xF0) {
			continue;
		}
		got.emplace_back(e.status, e.d0, (e.status & 0xF0) == 0x90 ? e.d1 : 0);
		// Spreading may shift times from those worked out above, so only their order is checked,
		// not their values.
		EXPECT_GE(e.time, last_time);
		last_time = e.time;
	}
	EXPECT_EQ(got, expected);
}
