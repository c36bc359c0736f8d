// Song mode: standard MIDI files read into timed events and played.
#include "audio/timidity_fixture.h"
#include "support/midi_fixtures.h"

#include <memory>

using namespace test_support;

namespace {
// Builds MIDI files in memory, writes them to the fixture's directory, loads them, and checks the
// resulting events, their frame times and the logged messages; the last tests also play, seek and
// change the volume. SetUp opens the synthesizer with two programs first, because loading compares
// a song's programs and banks with what is defined. The synthesizer's state is global, so tests
// read channels and voices directly after acting. Ownership of a loaded song sits in a unique_ptr
// using this deleter, so a failed ASSERT that returns early still frees it.
struct Song_deleter {
	void operator()(Timidity_song* s) const { timidity_free_song(s); }
};
using Song_ptr = std::unique_ptr<Timidity_song, Song_deleter>;

// At 44100 Hz, 96 divisions and 500000 µs a quarter: 229.6875 frames a tick.
constexpr double frames_per_tick = 500000.0 * 44100 / 1000000 / 96;

class Song : public Timidity_test {
protected:
	void SetUp() override {
		Timidity_test::SetUp();
		// Programs 0 and 1 of bank 0 exist afterwards, with different sample levels. Tests that
		// refer to other banks or drum sets rely on those being undefined.
		open_with_programs({constant_patch(16384), constant_patch(8000)});
	}
	Song_ptr load(const Bytes& file) {
		// The same file name is overwritten on each call, which is why expected messages can be
		// built from song_path(). A refused file gives an empty pointer.
		return Song_ptr(timidity_load_song(dir.write("song.mid", file).c_str()));
	}
	Song_ptr load_track(const Smf_track& track, uint16_t division = 96) {
		return load(smf_file(0, division, {track.bytes()}));
	}
	// Reduces a song to its event types, so that one comparison checks both which events survived
	// and their order.
	static std::vector<uint8_t> types(const Timidity_song& song) {
		std::vector<uint8_t> out;
		for (const Timidity_event& e : song.events) {
			out.push_back(e.type);
		}
		return out;
	}
	std::string song_path() const { return dir.str() + "/song.mid"; }
};

TEST_F(Song, FilesThatAreNoSongAreRefusedWithTheirMessage) {
	const Bytes track = Smf_track().note_on(0, 0, 60, 100).note_off(10, 0, 60).end().bytes();
	Bytes no_end = Smf_track().note_on(0, 0, 60, 100).bytes();
	Bytes bad_name = smf_file(0, 96, {track});
	// The header chunk takes 14 bytes, so this alters the second letter of "MTrk".
	bad_name[14 + 1] = 'X';
	Bytes cut = smf_file(0, 96, {track});
	// Just the tail is removed; the length in the track header still counts the lost bytes, so the
	// reader runs out of file before the track is over.
	cut.resize(cut.size() - 4);
	Bytes missing_track = smf_file(1, 96, {track});
	// Bytes 10 and 11 hold the track count, high byte first. The header now promises two tracks
	// while the file has one.
	missing_track[11] = 2;
	// The SMPTE case 0xE700 has a negative frame rate in its high byte and 0 ticks per frame in
	// its low byte, so it gives no unit of time, just like a division of 0.
	const struct {
		const char* what;
		Bytes file;
		std::string message;
	} cases[] = {
			{"empty", {}, ": Not a MIDI file!"},
			{"not MThd", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60}, ": Not a MIDI file!"},
			{"short header length", smf_file(0, 96, {track}, 5), ": Not a MIDI file!"},
			{"cut in the header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, ": Not a MIDI file!"},
			{"format 3", smf_file(3, 96, {track}), ": Unknown MIDI file format 3"},
			{"division 0", smf_file(0, 0, {track}), ": MIDI file has no time division"},
			{"SMPTE of no frames", smf_file(0, 0xE700, {track}), ": MIDI file has no time division"},
			{"track name", bad_name, ": Corrupt MIDI file."},
			{"a track missing", missing_track, ": Can't read track header."},
			{"track without its end", smf_file(0, 96, {no_end}), ": read_midi_event: Unexpected end of file"},
			{"cut inside an event", cut, ": read_midi_event: Unexpected end of file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_FALSE(load(c.file));
		// Checking the message as well as the empty result shows that a file was refused for the
		// intended reason and not by an earlier check.
		EXPECT_EQ(std::string(timidity_last_message()), song_path() + c.message);
	}
	EXPECT_FALSE(timidity_load_song((dir.str() + "/absent.mid").c_str()));
	EXPECT_EQ(std::string(timidity_last_message()), dir.str() + "/absent.mid: No such file or directory");
}

TEST_F(Song, ALongerHeaderIsSkippedWithAWarning) {
	const Bytes track = Smf_track().note_on(0, 0, 60, 100).note_off(96, 0, 60).end().bytes();
	// A length of 10 puts four bytes after the usual six. If they weren't skipped, the reader
	// would look for the track header in the wrong place.
	auto song = load(smf_file(0, 96, {track}, 10));
	ASSERT_TRUE(song);
	EXPECT_TRUE(saw(song_path() + ": MIDI file header size 10 bytes"));
	EXPECT_TRUE(saw("Format: 0  Tracks: 1  Divisions: 96"));
	EXPECT_EQ(song->length, static_cast<int32_t>(96 * frames_per_tick));
}

TEST_F(Song, SilenceBeforeTheFirstNoteIsCutAndTicksBecomeFrames) {
	// The first note is at tick 96, and that lead is subtracted from the times. The program change
	// before it survives at time 0, since the note needs it. The tempo change affects later times
	// but leaves no event of its own.
	Smf_track t;
	t.program(0, 0, 1)
	    .note_on(96, 0, 60, 100)
	    .note_off(96, 0, 60)
	    .tempo(0, 250000)
	    .note_on(96, 0, 62, 100)
	    .note_off(1, 0, 62)
	    .end(10);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	ASSERT_EQ(types(*song), (std::vector<uint8_t>{timidity_event_program, timidity_event_note_on,
	                                              timidity_event_note_off, timidity_event_note_on,
	                                              timidity_event_note_off, timidity_event_eot}));
	const auto& e = song->events;
	EXPECT_EQ(e[0].time, 0);
	EXPECT_EQ(e[1].time, 0);
	EXPECT_EQ(e[2].time, 22050);  // 96 ticks at 229.6875
	EXPECT_EQ(e[3].time, 22050 + 11025);  // then at half the tempo
	// The fraction is carried: 1 tick is 114.84375 frames.
	EXPECT_EQ(e[4].time, 22050 + 11025 + 114);
	// The song ends with its last event; the end of track's own delay is not kept.
	EXPECT_EQ(e[5].time, e[4].time);
	EXPECT_EQ(song->length, e[5].time);
}

TEST_F(Song, UnchangedProgramsAndBanksAreDroppedAndNotesMarkTheirInstruments) {
	// SetUp has already loaded both programs. They are released first, so that the marks checked
	// at the end come from loading this song.
	timidity_free_instruments();
	Smf_track t;
	t.program(0, 0, 0)              // unchanged: dropped
	    .program(0, 1, 1)           // kept
	    .controller(0, 1, 0, 0)     // bank 0 again: dropped
	    .controller(0, 1, 0, 44)    // undefined bank: becomes 0, unchanged, dropped
	    .program(0, 9, 5)           // undefined drum set: becomes 0, unchanged, dropped
	    .controller(0, 9, 0, 3)     // a bank on the drum channel: dropped
	    .note_on(0, 1, 60, 100)
	    .note_on(0, 9, 38, 100)
	    .note_on(0, 2, 61, 100)
	    .end(10);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	EXPECT_EQ(types(*song), (std::vector<uint8_t>{timidity_event_program, timidity_event_note_on,
	                                             timidity_event_note_on, timidity_event_note_on, timidity_event_eot}));
	EXPECT_TRUE(saw("Tone bank 44 is undefined"));
	EXPECT_TRUE(saw("Drum set 5 is undefined"));
	EXPECT_TRUE(tone(0, 1).load_marked);
	// Channel 2 sends no program change and so marks the default program 0. Its channel number
	// must not be taken for a program, which the check of tone 2 below covers.
	EXPECT_TRUE(tone(0, 0).load_marked);
	EXPECT_TRUE(drum(0, 38).load_marked);
	EXPECT_FALSE(tone(0, 2).load_marked);
}

TEST_F(Song, ControllersAndParameterNumbersBecomeTheirEvents) {
	// Controllers 101 and 100 select a parameter and controller 6 then sets it, so the reader has
	// to remember the selection between events. The same value 40 gives a sensitivity of 2 under
	// the null parameter and no event under the other two selections.
	Smf_track t;
	t.note_on(0, 3, 60, 100)
	    .controller(0, 3, 7, 11)
	    .controller(0, 3, 10, 12)
	    .controller(0, 3, 11, 13)
	    .controller(0, 3, 64, 14)
	    .controller(0, 3, 120, 0)
	    .controller(0, 3, 121, 0)
	    .controller(0, 3, 123, 0)
	    .controller(0, 3, 32, 0)    // tone bank 0: unchanged, dropped in grooming
	    .controller(0, 3, 32, 5)    // ignored
	    .controller(0, 3, 1, 99)    // modulation: ignored
	    .controller(0, 3, 101, 0)
	    .controller(0, 3, 100, 0)
	    .controller(0, 3, 6, 12)    // RPN 0: bend sensitivity 12
	    .controller(0, 3, 101, 0x7F)
	    .controller(0, 3, 100, 0x7F)
	    .controller(0, 3, 6, 40)    // RPN null: sensitivity 2
	    .controller(0, 3, 101, 0)
	    .controller(0, 3, 100, 1)
	    .controller(0, 3, 6, 40)    // another RPN: ignored
	    .controller(0, 3, 99, 1)
	    .controller(0, 3, 98, 8)
	    .controller(0, 3, 6, 40)    // NRPN: ignored
	    .raw(0, {0xA3, 60, 70})
	    .raw(0, {0xD3, 50})         // channel pressure: nothing
	    .pitch_wheel(0, 3, 0x3000)
	    .raw(0, {61, 90})           // running status: another pitch wheel
	    .end(1);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	// A pitch wheel event keeps its two 7-bit halves, low first: 0x3000 splits into 0 and 0x60.
	// The running status pair 61, 90 fills the same two fields.
	const std::vector<std::tuple<uint8_t, uint8_t, uint8_t>> expected{
			{timidity_event_note_on, 60, 100},      {timidity_event_main_volume, 11, 0},
			{timidity_event_pan, 12, 0},            {timidity_event_expression, 13, 0},
			{timidity_event_sustain, 14, 0},        {timidity_event_all_sounds_off, 0, 0},
			{timidity_event_reset_controllers, 0, 0}, {timidity_event_all_notes_off, 0, 0},
			{timidity_event_pitch_sens, 12, 0},     {timidity_event_pitch_sens, 2, 0},
			{timidity_event_key_pressure, 60, 70},  {timidity_event_pitch_wheel, 0, 0x60},
			{timidity_event_pitch_wheel, 61, 90},   {timidity_event_eot, 0, 0},
	};
	ASSERT_EQ(song->events.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i) {
		SCOPED_TRACE(i);
		const Timidity_event& e = song->events[i];
		EXPECT_EQ(e.type, std::get<0>(expected[i]));
		// For the end marker just the type is compared; its channel and data are left open.
		if (e.type != timidity_event_eot) {
			EXPECT_EQ(e.channel, 3);
			EXPECT_EQ(e.a, std::get<1>(expected[i]));
			EXPECT_EQ(e.b, std::get<2>(expected[i]));
		}
	}
}

TEST_F(Song, MetaTextSysexAndUnknownMetaEvents) {
	Smf_track t;
	// The hex escape stops before the s, which is no hex digit, so the text holds one control
	// byte. It is logged as a dot.
	t.meta(0, 3, bytes_of("Lute\x01solo"))
	    .meta(0, 2, bytes_of("(c) nobody"))
	    .meta(0, 9, bytes_of("nine"))
	    .meta(0, 0x7F, {1, 2, 3})
	    .sysex(0, {0x41, 0x10, 0x42, 0xF7})
	    .note_on(0, 0, 60, 100)
	    .end(5);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	EXPECT_TRUE(saw("Track name: Lute.solo"));
	EXPECT_TRUE(saw("Copyright: (c) nobody"));
	EXPECT_TRUE(saw("Text event: nine"));
	// Texts are logged, while the unknown meta event and the sysex are passed over. None of them
	// takes a place in the event list.
	EXPECT_EQ(types(*song), (std::vector<uint8_t>{timidity_event_note_on, timidity_event_eot}));
}

TEST_F(Song, LaterTracksGoBeforeEarlierOnesAtTheSameTime) {
	const Bytes first = Smf_track().note_on(0, 0, 60, 100).note_off(96, 0, 60).end().bytes();
	const Bytes second = Smf_track().note_on(96, 1, 64, 100).note_off(96, 1, 64).end().bytes();
	// Both tracks count from tick 0 here, so the first note's end and the second note's start meet
	// at tick 96. The five events are two note ons, two note offs and the end marker.
	auto song = load(smf_file(1, 96, {first, second}));
	ASSERT_TRUE(song);
	ASSERT_EQ(song->events.size(), 5u);
	EXPECT_EQ(song->events[0].a, 60);
	EXPECT_EQ(song->events[1].a, 64);  // at tick 96, before track 1's note off
	EXPECT_EQ(song->events[1].type, timidity_event_note_on);
	EXPECT_EQ(song->events[2].a, 60);
	EXPECT_EQ(song->events[2].type, timidity_event_note_off);
	EXPECT_EQ(song->events[3].time, 22050 * 2);

	// Format 2 plays its tracks one after another.
	song = load(smf_file(2, 96, {first, second}));
	ASSERT_TRUE(song);
	EXPECT_EQ(song->events[1].type, timidity_event_note_off);
	EXPECT_EQ(song->events[2].time, 22050 * 2);
	EXPECT_EQ(song->length, 22050 * 3);
}

TEST_F(Song, ASongWithoutEventsIsNone) {
	// The end of track and its delay don't count as content, so loading gives no song at all.
	EXPECT_FALSE(load_track(Smf_track().meta(0, 3, bytes_of("only a name")).end(100)));
}

TEST_F(Song, PlayingRendersTheSongAndStopsAtItsEnd) {
	Smf_track t;
	t.note_on(0, 0, 69, 127).note_off(96, 0, 69).program(0, 0, 1).note_on(0, 0, 69, 127).note_off(96, 0, 69).end(48);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	timidity_start_song(song.get());
	EXPECT_TRUE(timidity_song_active());
	// Room for 70000 frames. A pass may write 7000, so the limit of 63000 in the loop keeps the
	// next pass inside the buffer and also stops a song that fails to end.
	std::vector<int16_t> out(2 * 70000);
	int32_t total = 0;
	while (timidity_song_active()) {
		total += timidity_play_file(out.data() + 2 * total, 7000);
		ASSERT_LE(total, 63000);
	}
	EXPECT_EQ(total, song->length);
	EXPECT_EQ(song->length, 22050 * 2);
	// Frame 1000 lies in the first note and frame 30000 in the second, which starts at 22050 with
	// the other program.
	EXPECT_NE(out[2 * 1000], 0);
	EXPECT_NE(out[2 * 30000], 0);
	EXPECT_TRUE(saw("Playing time: ~3 seconds"));
	EXPECT_TRUE(saw("Notes cut: 0"));
	EXPECT_TRUE(saw("Notes lost totally: 0"));
	// Once the song has ended, a further call renders nothing and returns 0.
	EXPECT_EQ(timidity_play_file(out.data(), 100), 0);
}

TEST_F(Song, ASeekAppliesTheSkippedParametersWithoutSound) {
	Smf_track t;
	t.note_on(0, 0, 60, 100)
	    .controller(0, 0, 7, 33)
	    .controller(10, 0, 10, 20)
	    .program(0, 0, 1)
	    .pitch_wheel(0, 0, 0x3000)
	    .controller(0, 0, 64, 1)
	    .note_on(100, 0, 62, 100)
	    .controller(0, 0, 7, 99)
	    .end(10);
	auto song = load_track(t);
	ASSERT_TRUE(song);
	timidity_start_song(song.get());
	// Tick 50 is frame 11484. It lies between the settings at tick 10, which must be applied, and
	// those at tick 110, which must not be applied yet: the volume is 33 and not 99.
	timidity_reset_midi(static_cast<int32_t>(50 * frames_per_tick));
	const Timidity_channel& ch = timidity_state().channel[0];
	EXPECT_EQ(ch.volume, 33);
	EXPECT_EQ(ch.panning, 20);
	EXPECT_EQ(ch.program, 1);
	EXPECT_EQ(ch.pitchbend, 0x3000);
	EXPECT_EQ(ch.sustain, 1);
	// The note on at tick 0 was passed over by the seek and may not have taken a voice.
	for (int i = 0; i < timidity_voices_in_use; ++i) {
		EXPECT_EQ(voice(i).status, timidity_voice_free);
	}
	EXPECT_EQ(timidity_state().current_sample, static_cast<int32_t>(50 * frames_per_tick));
	// Playing on from there sounds the next note.
	std::vector<int16_t> out(2 * 30000);
	// Tick 110 is about frame 25266, within the 30000 frames that follow 11484. With no voice
	// taken before, the note gets voice 0.
	timidity_play_file(out.data(), 30000);
	EXPECT_EQ(voice(0).note, 62);
	EXPECT_EQ(timidity_state().channel[0].volume, 99);
}

TEST_F(Song, SetVolumeLimitsTheAmplificationAndReachesPlayingVoices) {
	timidity_send_event(0x90, 60, 100);
	const int32_t at_70 = voice(0).left_mix;
	timidity_set_volume(35);
	// Nothing is rendered in between, so the call itself must have recomputed the mix of the
	// sounding voice. Half the amplification gives half the mix, give or take rounding.
	EXPECT_NEAR(voice(0).left_mix, at_70 / 2, 2);
	timidity_set_volume(5000);
	// Requests outside 0 to 800 are clamped: 5000 becomes 800, and -4 becomes 0, which mutes the
	// voice.
	EXPECT_EQ(timidity_state().amplification, 800);
	timidity_set_volume(-4);
	EXPECT_EQ(timidity_state().amplification, 0);
	EXPECT_EQ(voice(0).left_mix, 0);
}
} // namespace
