// MIDI messages as the synthesizer plays them: notes and their voices,
// stealing, the pedal, controllers, programs, drums and pitch.
#include "audio/timidity_fixture.h"

using namespace test_support;

namespace {
// Opens the synthesizer before each test with two constant patches as programs 0 and 1, then plays
// it through raw MIDI messages. Channels are counted from 0, so they can be or'd into the status
// byte: channel 9 here is MIDI channel ten. The tests rely on notes filling free voices from 0
// upwards, which is why they name voices by number.
class Notes : public Timidity_test {
protected:
	void SetUp() override {
		Timidity_test::SetUp();
		open_with_programs({constant_patch(16384), constant_patch(8000, 100)}, " amp=100");
	}
	// Looks only at the voices in use. A voice beyond that limit has to be checked by its index.
	static int count(uint8_t status) {
		int n = 0;
		for (int i = 0; i < timidity_voices_in_use; ++i) {
			n += voice(i).status == status;
		}
		return n;
	}
	// A velocity of 0 goes out unchanged and is then taken as a note off.
	static void on(int channel, int note, int velocity = 100) {
		timidity_send_event(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note),
		                    static_cast<uint8_t>(velocity));
	}
	static void off(int channel, int note) {
		timidity_send_event(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 64);
	}
	static void control(int channel, int number, int value) {
		timidity_send_event(static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number),
		                    static_cast<uint8_t>(value));
	}
};

TEST_F(Notes, TheSameNoteAgainMakesTheOldVoiceDie) {
	on(0, 60);
	on(0, 60);
	EXPECT_EQ(voice(0).status, timidity_voice_die);
	EXPECT_EQ(voice(1).status, timidity_voice_on);
	// A dying voice is freed only by rendering. These 30 frames finish it, so voice 0 can be used
	// again below.
	render(30);
	EXPECT_EQ(count(timidity_voice_on), 1);
	EXPECT_EQ(voice(0).status, timidity_voice_free);
	// Other channels and notes are left alone.
	on(1, 60);
	on(0, 61);
	on(0, 60);
	// The three are note 60 on channel 1, note 61 and the newest note 60. The older note 60 in
	// voice 1 is dying and does not count.
	EXPECT_EQ(count(timidity_voice_on), 3);
	EXPECT_EQ(voice(1).status, timidity_voice_die);
}

// A voice whose key is still held is not taken over. With all 32 on, the new note is dropped and
// counted as lost, and no playing note is cut.
TEST_F(Notes, ThirtyThreeNotesOnLoseTheLast) {
	for (int n = 0; n < 32; ++n) {
		on(0, 30 + n);
	}
	EXPECT_EQ(count(timidity_voice_on), 32);
	on(0, 100);
	EXPECT_EQ(timidity_state().lost_notes, 1);
	EXPECT_EQ(timidity_state().cut_notes, 0);
	for (int i = 0; i < 32; ++i) {
		EXPECT_EQ(voice(i).note, 30 + i);
	}
	// The voices past the 32 in use stay unused.
	EXPECT_EQ(voice(32).status, timidity_voice_free);
}

TEST_F(Notes, WithoutAFreeVoiceTheQuietestReleasedOneIsTakenOver) {
	for (int n = 0; n < 32; ++n) {
		// Voice n gets note 30 + n, so notes 35 and 39 sit in voices 5 and 9. Only these two
		// differ from velocity 100.
		on(0, 30 + n, n == 9 ? 20 : (n == 5 ? 60 : 100));
	}
	off(0, 35);  // voice 5, velocity 60
	off(0, 39);  // voice 9, velocity 20: the quietest
	EXPECT_EQ(voice(5).status, timidity_voice_off);
	on(0, 100);
	EXPECT_EQ(timidity_state().cut_notes, 1);
	EXPECT_EQ(voice(9).status, timidity_voice_on);
	EXPECT_EQ(voice(9).note, 100);
	EXPECT_EQ(voice(5).status, timidity_voice_off);
	// Voice 9 is on again and out of reach, which leaves voice 5 as the only released voice to
	// take.
	on(0, 101);
	EXPECT_EQ(voice(5).note, 101);
	EXPECT_EQ(timidity_state().cut_notes, 2);
	EXPECT_EQ(timidity_state().lost_notes, 0);
}

TEST_F(Notes, AmongEquallyQuietReleasedVoicesTheHighestNumberedIsTaken) {
	for (int n = 0; n < 32; ++n) {
		on(0, 30 + n);
	}
	control(0, 64, 1);  // a sustained voice qualifies as well
	off(0, 33);
	// Lifting the pedal turns voice 3 from sustained to off. The pedal then goes down again before
	// note 50 ends, so one voice is off and the other sustained, both equally loud. Only their
	// numbers can decide between them.
	control(0, 64, 0);
	EXPECT_EQ(voice(3).status, timidity_voice_off);
	control(0, 64, 127);
	off(0, 50);
	EXPECT_EQ(voice(20).status, timidity_voice_sustained);
	on(0, 100);
	EXPECT_EQ(voice(20).note, 100);
	EXPECT_EQ(voice(3).note, 33);
}

TEST_F(Notes, TheSustainPedalHoldsReleasedNotes) {
	// Any value but 0 holds the pedal down, even 1, which lies below the usual MIDI switching
	// point of 64.
	for (int value : {1, 64, 127}) {
		SCOPED_TRACE(value);
		control(0, 64, value);
		on(0, 60);
		off(0, 60);
		EXPECT_EQ(voice(0).status, timidity_voice_sustained);
		render(100);
		EXPECT_EQ(voice(0).status, timidity_voice_sustained);  // the loop goes on
		control(0, 64, 0);
		EXPECT_EQ(voice(0).status, timidity_voice_off);
		// A released voice leaves the loop and plays to the end of its data. 4410 frames at 0.59 a
		// frame take about 7500 output frames, so 10000 are enough. Voice 0 must be free here
		// because the next value uses it again.
		render(10000);  // the rest of the data, at 0.59 frames a frame
		EXPECT_EQ(voice(0).status, timidity_voice_free);
	}
}

TEST_F(Notes, AllNotesOffReleasesOrSustainsTheChannelsNotes) {
	on(0, 60);
	on(0, 62);
	on(1, 60);
	// Controller 123 acts like a note off for each note on its channel, so the pedal decides the
	// outcome: off when it is up, sustained when it is down. The note on channel 1 plays on.
	control(0, 123, 0);
	EXPECT_EQ(voice(0).status, timidity_voice_off);
	EXPECT_EQ(voice(1).status, timidity_voice_off);
	EXPECT_EQ(voice(2).status, timidity_voice_on);
	control(1, 64, 100);
	control(1, 123, 0);
	EXPECT_EQ(voice(2).status, timidity_voice_sustained);
}

TEST_F(Notes, VelocityZeroIsANoteOff) {
	on(0, 60);
	on(0, 60, 0);
	EXPECT_EQ(voice(0).status, timidity_voice_off);
	EXPECT_EQ(count(timidity_voice_on), 0);
	// A note off for a note that is not on changes nothing.
	on(0, 61);
	off(0, 62);
	EXPECT_EQ(voice(1).status, timidity_voice_on);
}

TEST_F(Notes, ProgramChangesTakeEffectForTheNextNoteAndNeverOnChannelTen) {
	on(0, 60);
	const Timidity_sample* first = voice(0).sample;
	// A sounding voice keeps the sample it started with. The change is stored in the channel and
	// read when the next note starts.
	timidity_send_event(0xC0, 1, 0);
	EXPECT_EQ(voice(0).sample, first);
	on(0, 62);
	EXPECT_NE(voice(1).sample, first);
	EXPECT_EQ(voice(1).sample, &tone(0, 1).instrument->samples[0]);

	timidity_send_event(0xC9, 1, 0);
	EXPECT_EQ(timidity_state().channel[9].program, 0);
	// The program is stored even though nothing is loaded for it. 127 is the highest number a data
	// byte can carry.
	timidity_send_event(0xC3, 0x7F, 0);
	EXPECT_EQ(timidity_state().channel[3].program, 127);
}

TEST_F(Notes, PitchWheelChangesSoundingVoicesReleasedOnesIncluded) {
	on(0, 60);
	on(0, 64);
	off(0, 64);
	on(1, 60);
	ASSERT_EQ(voice(1).status, timidity_voice_off);
	const int32_t f0 = voice(0).frequency, f1 = voice(1).frequency, f2 = voice(2).frequency;
	// The low seven bits come first: 0x60 << 7 is 0x3000, above the centre at 0x2000, so the pitch
	// goes up. The wheel reaches released voices too, as they can still be heard.
	timidity_send_event(0xE0, 0, 0x60);
	EXPECT_GT(voice(0).frequency, f0);
	EXPECT_GT(voice(1).frequency, f1);
	EXPECT_EQ(voice(2).frequency, f2);
	EXPECT_NE(timidity_state().channel[0].pitchfactor, 0.0f);
	// The next note on the channel starts bent too.
	on(0, 67);
	// orig_frequency keeps the pitch without the bend, so a later wheel message can start from it
	// again.
	EXPECT_GT(voice(3).frequency, voice(3).orig_frequency);
}

TEST_F(Notes, ResetControllersLeavesProgramBankPanningAndSensitivity) {
	Timidity_channel& ch = timidity_state().channel[2];
	timidity_send_event(0xC2, 1, 0);
	control(2, 7, 10);
	control(2, 11, 20);
	control(2, 10, 30);
	control(2, 64, 40);
	// 0x10 << 7 is 0x800, well below the centre of 0x2000. Like the volume, expression and pedal
	// values above, it differs from the value after a reset, so a controller that was not reset
	// would show.
	timidity_send_event(0xE2, 0, 0x10);
	ch.bank = 3;
	ch.pitchsens = 12;
	control(2, 121, 0);
	EXPECT_EQ(ch.volume, 90);
	EXPECT_EQ(ch.expression, 127);
	EXPECT_EQ(ch.sustain, 0);
	EXPECT_EQ(ch.pitchbend, 0x2000);
	EXPECT_EQ(ch.pitchfactor, 0.0f);
	EXPECT_EQ(ch.program, 1);
	EXPECT_EQ(ch.bank, 3);
	EXPECT_EQ(ch.panning, 30);
	EXPECT_EQ(ch.pitchsens, 12);
}

// The pedal changes below leave voice 0 on, voice 1 off and voice 3 sustained at the same time.
// The second note off for 62 finds a voice that is already off and leaves it so.
TEST_F(Notes, VolumeAndExpressionReachOnAndSustainedVoicesOnly) {
	control(0, 64, 127);
	on(0, 60);
	on(0, 62);
	off(0, 62);  // sustained
	control(0, 64, 0);
	on(0, 64);
	off(0, 62);
	on(0, 66);
	control(0, 64, 127);
	off(0, 66);  // sustained
	ASSERT_EQ(voice(1).status, timidity_voice_off);
	ASSERT_EQ(voice(3).status, timidity_voice_sustained);
	const int32_t before_on = voice(0).left_mix, before_off = voice(1).left_mix,
	              before_sustained = voice(3).left_mix;
	// 45 is half the starting volume of 90, so the mix should halve. The tolerance of 2 allows for
	// rounding. Voice 1, already off, keeps its old mix.
	control(0, 7, 45);
	EXPECT_NEAR(voice(0).left_mix, before_on / 2, 2);
	EXPECT_NEAR(voice(3).left_mix, before_sustained / 2, 2);
	EXPECT_EQ(voice(1).left_mix, before_off);
	control(0, 11, 0);
	EXPECT_EQ(voice(0).left_mix, 0);
	EXPECT_EQ(voice(1).left_mix, before_off);
}

TEST_F(Notes, PanningReachesPlayingVoicesAtOnce) {
	on(0, 60);
	EXPECT_EQ(voice(0).panning, 60);  // the sample's own
	control(0, 10, 0);
	EXPECT_EQ(voice(0).panning, 0);
	EXPECT_EQ(voice(0).panned, timidity_panned_left);
	on(0, 62);
	// Once the channel has a panning of its own, a new note takes that instead of the 60 of its
	// sample.
	EXPECT_EQ(voice(1).panning, 0);
}

TEST_F(Notes, KeyPressureChangesTheMatchingVoiceOnly) {
	on(0, 60, 100);
	on(1, 60, 100);
	on(0, 61, 100);
	// Voice 1 plays the same note at the same velocity on another channel, so its mix is what
	// voice 0 had before the pressure message. Velocity 50 should give half of it.
	const int32_t other = voice(1).left_mix;
	timidity_send_event(0xA0, 60, 50);
	EXPECT_EQ(voice(0).velocity, 50);
	EXPECT_EQ(voice(1).velocity, 100);
	EXPECT_EQ(voice(2).velocity, 100);
	EXPECT_EQ(voice(1).left_mix, other);
	EXPECT_NEAR(voice(0).left_mix, other / 2, 2);
	// Channel pressure and system messages are ignored.
	timidity_send_event(0xD0, 10, 0);
	timidity_send_event(0xF8, 0, 0);
	EXPECT_EQ(voice(0).velocity, 50);
}

TEST_F(Notes, NotesWithoutAnInstrumentPlayNothing) {
	timidity_send_event(0xC0, 20, 0);
	on(0, 60);
	EXPECT_EQ(count(timidity_voice_on), 0);
	on(9, 40);  // no drum set entry
	EXPECT_EQ(count(timidity_voice_on), 0);
	// Lost notes are those that found no voice. A note without an instrument is not one of them.
	EXPECT_EQ(timidity_state().lost_notes, 0);
}

// Leaves opening the synthesizer to each test, since each needs its own patches and configuration.
class Drums : public Timidity_test {};

TEST_F(Drums, DrumChannelsUseTheirSetOrDrumSetZero) {
	write_patch("kick.pat", constant_patch(1000, 300));
	write_patch("other.pat", constant_patch(2000, 300));
	write_patch("tom.pat", constant_patch(3000, 300));
	open_with("dir " + dir.str() + "\ndrumset 0\n35 kick.pat\n41 tom.pat\ndrumset 2\n35 other.pat\nbank 0\n0 tom.pat\n");
	// An initializer of {true} sets only element 0. The other programs stay false and are not
	// loaded.
	bool tones[128] = {true}, drums[128] = {};
	drums[35] = drums[41] = true;
	timidity_start(tones, drums);
	// The two arrays select entries of bank 0 and drum set 0 only. An entry in another set has to
	// be marked and then loaded by timidity_load_missing().
	timidity_state().drumset[2]->tone[35].load_marked = true;
	timidity_load_missing();
	ASSERT_TRUE(timidity_state().drumset[2]->tone[35].instrument);

	timidity_state().channel[9].bank = 2;
	timidity_send_event(0x99, 35, 100);
	EXPECT_EQ(voice(0).sample, &timidity_state().drumset[2]->tone[35].instrument->samples[0]);
	// Drum set 2 has no entry 41, so the one in set 0 plays, although the channel still points at
	// set 2.
	timidity_send_event(0x99, 41, 100);
	EXPECT_EQ(voice(1).sample, &drum(0, 41).instrument->samples[0]);
	// Drum notes play at their fixed note whatever is asked.
	EXPECT_EQ(voice(1).sample->sample_rate, 0);
	// Channel 1 plays tones.
	timidity_send_event(0x90, 35, 100);
	EXPECT_EQ(voice(2).sample, &tone(0, 0).instrument->samples[0]);
}

TEST_F(Drums, AToneBankWithoutTheProgramFallsBackToBankZero) {
	write_patch("zero.pat", constant_patch(1000, 300));
	write_patch("eight.pat", constant_patch(2000, 300));
	open_with("dir " + dir.str() + "\nbank 0\n0 zero.pat\n1 zero.pat\nbank 8\n1 eight.pat\n");
	bool tones[128] = {true, true}, drums[128] = {};
	timidity_start(tones, drums);
	timidity_state().tonebank[8]->tone[1].load_marked = true;
	timidity_load_missing();
	Timidity_channel& ch = timidity_state().channel[0];
	// Bank 8 has program 1 but not program 0. The fallback is made for each program: program 0
	// comes from bank 0, and program 1 from bank 8.
	ch.bank = 8;
	timidity_send_event(0x90, 60, 100);
	EXPECT_EQ(voice(0).sample, &tone(0, 0).instrument->samples[0]);
	timidity_send_event(0xC0, 1, 0);
	timidity_send_event(0x90, 61, 100);
	EXPECT_EQ(voice(1).sample, &tone(8, 1).instrument->samples[0]);
	ch.bank = 99;  // a bank that does not exist counts as empty
	timidity_send_event(0x90, 62, 100);
	EXPECT_EQ(voice(2).sample, &tone(0, 1).instrument->samples[0]);
}

TEST_F(Drums, TheDefaultInstrumentPlaysOnChannelsWithoutAProgram) {
	write_patch("default.pat", constant_patch(1000, 300));
	open_with("dir " + dir.str() + "\ndefault default.pat\n");
	bool tones[128] = {}, drums[128] = {};
	timidity_start(tones, drums);
	// -1 stands for no program chosen. Notes then use the default instrument, though no bank entry
	// was loaded.
	EXPECT_EQ(timidity_state().channel[0].program, -1);
	timidity_send_event(0x90, 60, 100);
	EXPECT_EQ(voice(0).sample, &timidity_state().default_instrument->samples[0]);
}

TEST_F(Drums, ASampleIsChosenByKeyRangeElseByTheClosestRoot) {
	Gus_patch p;
	// Frequencies are in thousandths of a hertz: the ranges are 0 to 200 Hz, just above 200 to 400
	// Hz, and 900 to 1000 Hz. The gap between 400 and 900 Hz lets notes match no range.
	for (const auto& [low, high, root] : {std::tuple{0u, 200000u, 100000u}, std::tuple{200001u, 400000u, 300000u},
	                                       std::tuple{900000u, 1000000u, 950000u}}) {
		Gus_sample s;
		s.data = pcm16(std::vector<int16_t>(50, 1000));
		s.low_freq = low;
		s.high_freq = high;
		s.root_freq = root;
		p.samples.push_back(s);
	}
	write_patch("multi.pat", p);
	open_with("dir " + dir.str() + "\nbank 0\n0 multi.pat\n");
	bool tones[128] = {true}, drums[128] = {};
	timidity_start(tones, drums);
	const auto& samples = tone(0, 0).instrument->samples;
	const struct {
		int note;
		size_t sample;
	} cases[] = {{45, 0}, {57, 1}, {60, 1}, {69, 1}, {76, 2}, {81, 2}, {120, 2}, {0, 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.note);
		timidity_send_event(0x90, static_cast<uint8_t>(c.note), 100);
		EXPECT_EQ(voice(0).sample, &samples[c.sample]);
		// Controller 120 silences the note at once instead of releasing it, and the short render
		// frees voice 0 for the next case.
		timidity_send_event(0xB0, 120, 0);
		render(30);
	}
}
} // namespace
