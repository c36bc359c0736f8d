#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/midi_sequence.h"
#include "support/midi_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace test_support;

namespace {
struct Seq_deleter {
	void operator()(Midi_sequence* s) const { delete s; }
};
using Seq = std::unique_ptr<Midi_sequence, Seq_deleter>;

// A sequence over a built list; the sequence holds the builder's reference.
Seq start(Recording_handler& h, List_builder& b, bool repeat = false, int volume = 255, int branch = -1) {
	Seq s(new Midi_sequence(&h, 0, b.take(), repeat, volume, branch));
	h.records.clear();  // the start's controller-114 resets
	return s;
}

// Steps the handler's clock in steps of 50 up to `until`, playing what is
// due at each step as the driver does. Gives the last answer.
int run(Midi_sequence& s, Recording_handler& h, uint32_t until, uint32_t from = 0) {
	int answer = 1;
	for (uint32_t t = from; t <= until; t += 50) {
		h.clock = t;
		for (int guard = 0; guard < 10000; ++guard) {
			answer = s.play_due_events();
			if (answer != 0) {
				break;
			}
		}
		if (answer < 0) {
			break;
		}
	}
	return answer;
}

std::vector<uint32_t> ticks_of(const std::vector<Midi_record>& records) {
	std::vector<uint32_t> out;
	for (const Midi_record& r : records) {
		out.push_back(r.tick);
	}
	return out;
}

std::vector<Midi_record> note_ons(const Recording_handler& h) {
	std::vector<Midi_record> out;
	for (const Midi_record& r : h.of_kind(0x90)) {
		if (r.data2() != 0) {
			out.push_back(r);
		}
	}
	return out;
}
}  // namespace

TEST(MidiSequence, StartResetsTheXmidiBankOfEveryChannel) {
	Recording_handler h;
	List_builder b;
	b.note(0, 0, 60, 100, 10);
	Midi_sequence* s = new Midi_sequence(&h, 2, b.take(), false, 255, -1);
	ASSERT_EQ(h.records.size(), 16u);
	for (int c = 0; c < 16; ++c) {
		EXPECT_EQ(h.records[c].message, uint32_t(0xB0 | c) | (114u << 8)) << c;
	}
	delete s;
}

TEST(MidiSequence, DueTimesFollowTheListAndTheSpeed) {
	struct Case {
		const char* what;
		void (*build)(List_builder&);
		int speed;
		std::vector<uint32_t> note_on_ticks;
		std::vector<uint32_t> note_off_ticks;
	} cases[] = {
		// Note-offs go out at the first step at or after their tick.
		{"duration 1", [](List_builder& b) { b.note(0, 0, 60, 100, 1); }, 100, {0}, {50}},
		{"50 handler ticks a list tick", [](List_builder& b) { b.note(10, 0, 60, 100, 20).note(30, 1, 62, 90, 5); },
		 100, {500, 1500}, {1450, 1700}},
		{"speed 200 halves the distances",
		 [](List_builder& b) { b.note(0, 0, 60, 100, 60).note(120, 0, 62, 100, 60); }, 200, {0, 3000}, {1500, 4500}},
	};
	for (const Case& c : cases) {
		Recording_handler h;
		List_builder b;
		c.build(b);
		Seq s = start(h, b);
		s->set_speed(c.speed);
		EXPECT_EQ(run(*s, h, 20000), -1) << c.what;
		EXPECT_EQ(ticks_of(note_ons(h)), c.note_on_ticks) << c.what;
		std::vector<uint32_t> offs;
		for (const Midi_record& r : h.of_kind(0x90)) {
			if (r.data2() == 0) {
				offs.push_back(r.tick);
			}
		}
		EXPECT_EQ(offs, c.note_off_ticks) << c.what;
	}
}

TEST(MidiSequence, ANoteOfOneTickIsDueOnItsOwnTick) {
	Recording_handler h;
	List_builder b;
	b.note(20, 0, 60, 100, 1);
	Seq s = start(h, b);
	h.clock = 1000;  // the sequence's time starts here
	EXPECT_EQ(s->play_due_events(), 1);
	EXPECT_EQ(h.of_kind(0x90).size(), 0u);
	h.records.clear();  // the channel volumes every start sends
	h.clock = 2000;
	s->play_due_events();
	ASSERT_EQ(h.records.size(), 1u);
	EXPECT_EQ(s->ms_until_next(), 0);
	EXPECT_EQ(s->play_due_events(), -1);  // asked again at the same tick
	ASSERT_EQ(h.records.size(), 2u);
	EXPECT_EQ(h.records[1].message, 0x90u | (60u << 8));
	EXPECT_EQ(h.records[1].tick, 2000u);
}

TEST(MidiSequence, FarSetupEventsAreSentEarly) {
	Recording_handler h;
	List_builder b;
	b.controller(0, 0, 91, 10).event(200, 0xC0, 5).note(210, 0, 60, 100, 10);
	Seq s = start(h, b);
	run(*s, h, 20000);
	ASSERT_EQ(h.of_kind(0xC0).size(), 1u);
	EXPECT_EQ(h.of_kind(0xC0)[0].tick, 3000u);  // half a second after its predecessor
	EXPECT_EQ(note_ons(h)[0].tick, 3500u);      // and the note keeps its distance

	// A close follower halves the wait instead.
	Recording_handler h2;
	List_builder b2;
	b2.controller(0, 0, 91, 10).event(100, 0xC0, 5).note(110, 0, 60, 100, 10);
	Seq s2 = start(h2, b2);
	run(*s2, h2, 20000);
	EXPECT_EQ(h2.of_kind(0xC0)[0].tick, 2750u);  // (110 / 2) x 50
	EXPECT_EQ(note_ons(h2)[0].tick, 3250u);
}

TEST(MidiSequence, LoopsBranchesAndRepeat) {
	struct Case {
		const char* what;
		void (*build)(List_builder&);
		bool repeat;
		uint32_t until;
		std::vector<uint32_t> note_on_ticks;
		int answer;
	} cases[] = {
		{"FOR 0 loops for ever",
		 [](List_builder& b) { b.controller(0, 0, 116, 0).note(10, 0, 60, 100, 2).controller(20, 0, 117, 127); }, false,
		 4000, {500, 1500, 2500, 3500}, 1},
		{"FOR 2 plays its body three times, then NEXT finds no loop and ends",
		 [](List_builder& b) {
			 b.controller(0, 0, 116, 2).note(10, 0, 60, 100, 2).controller(20, 0, 117, 127).note(30, 0, 64, 100, 2);
		 },
		 false, 10000, {500, 1500, 2500}, -1},
		{"NEXT without a loop ends the list",
		 [](List_builder& b) { b.note(0, 0, 60, 100, 2).controller(20, 0, 117, 127).note(30, 0, 64, 100, 2); }, false,
		 10000, {0}, -1},
		{"... or starts it again with repeat",
		 [](List_builder& b) { b.note(0, 0, 60, 100, 2).controller(20, 0, 117, 127).note(30, 0, 64, 100, 2); }, true,
		 2500, {0, 1000, 2000}, 1},
		{"NEXT without a loop goes on after branch 126 each time",
		 [](List_builder& b) {
			 b.note(0, 0, 60, 100, 2).controller(10, 0, 120, 126).note(20, 0, 62, 100, 2).controller(30, 0, 117, 127);
		 },
		 false, 3000, {0, 1000, 2000, 3000}, 1},
		{"a break closes the inner loop and goes back into the outer one",
		 [](List_builder& b) {
			 b.controller(0, 0, 116, 1)     // outer, two passes
				 .note(5, 0, 50, 100, 2)
				 .controller(10, 0, 116, 0)  // inner, for ever
				 .note(15, 0, 60, 100, 2)
				 .controller(20, 0, 117, 0)  // break
				 .controller(25, 0, 117, 127);
		 },
		 false, 10000, {250, 750, 1250, 1750}, -1},
	};
	for (const Case& c : cases) {
		Recording_handler h;
		List_builder b;
		c.build(b);
		Seq s = start(h, b, c.repeat);
		EXPECT_EQ(run(*s, h, c.until), c.answer) << c.what;
		EXPECT_EQ(ticks_of(note_ons(h)), c.note_on_ticks) << c.what;
	}
}

TEST(MidiSequence, VolumesScaleController7) {
	const struct {
		uint8_t channel_volume;
		int sequence_volume;
		int global_volume;
		uint8_t sent;
	} cases[] = {
		{100, 255, 100, 100}, {100, 128, 100, 50}, {127, 255, 100, 127}, {100, 255, 50, 50},
		{127, 255, 200, 127},  // a global volume over 100 is held to 100
		{127, 300, 100, 127},  {100, 255, -5, 0},
	};
	for (const auto& c : cases) {
		Recording_handler h;
		h.global_volume = c.global_volume;
		List_builder b;
		b.controller(0, 3, 7, c.channel_volume).note(0, 3, 60, 100, 5);
		Seq s = start(h, b, false, c.sequence_volume);
		run(*s, h, 1000);
		const std::vector<Midi_record> volumes = h.of_kind(0xB0, 7);
		ASSERT_FALSE(volumes.empty());
		EXPECT_EQ(volumes.back().data2(), c.sent)
			<< int(c.channel_volume) << " " << c.sequence_volume << " " << c.global_volume;
		EXPECT_EQ(volumes.back().channel_status(), 0xB3);
	}
}

TEST(MidiSequence, VolumeChangeResendsEveryUsedChannel) {
	Recording_handler h;
	List_builder b;
	b.controller(0, 1, 7, 100).note(0, 1, 60, 100, 100).note(0, 4, 60, 100, 100);
	Seq s = start(h, b);
	run(*s, h, 100);
	h.records.clear();
	s->set_volume(128);
	run(*s, h, 200, 150);
	const std::vector<Midi_record> volumes = h.of_kind(0xB0, 7);
	ASSERT_EQ(volumes.size(), 2u);
	EXPECT_EQ(volumes[0].message, 0xB1u | (7u << 8) | (50u << 16));
	EXPECT_EQ(volumes[1].message, 0xB4u | (7u << 8) | (40u << 16));  // reset volume 80
}

TEST(MidiSequence, PauseSilencesAndResumeRestoresWithoutTheNotes) {
	Recording_handler h;
	List_builder b;
	b.event(0, 0xC2, 17).controller(0, 2, 64, 127).controller(0, 2, 10, 20).note(0, 2, 60, 100, 120);
	Seq s = start(h, b);
	run(*s, h, 1000);
	ASSERT_EQ(note_ons(h).size(), 1u);
	h.records.clear();
	s->pause();
	EXPECT_EQ(s->notes_on_channel(2), 0);
	const std::vector<uint32_t> paused = {0xB2u | (64u << 8), 0x92u | (60u << 8)};
	ASSERT_EQ(h.records.size(), 2u);
	EXPECT_EQ(h.records[0].message, paused[0]);
	EXPECT_EQ(h.records[1].message, paused[1]);
	EXPECT_EQ(run(*s, h, 1500, 1050), 1);
	EXPECT_EQ(h.records.size(), 2u);  // nothing plays while paused

	h.records.clear();
	s->resume();
	std::vector<std::pair<uint8_t, uint8_t>> controllers;
	for (const Midi_record& r : h.records) {
		EXPECT_NE(r.channel_status() & 0xF0, 0x90);  // the note stays silent
		if ((r.channel_status() & 0xF0) == 0xB0) {
			controllers.push_back({r.data1(), r.data2()});
		}
	}
	const std::vector<std::pair<uint8_t, uint8_t>> expected = {{121, 0}, {7, 80}, {39, 0}, {10, 20}, {42, 0}, {64, 127}};
	EXPECT_EQ(controllers, expected);
	EXPECT_EQ(h.records.back().message, 0xC2u | (17u << 8));
	EXPECT_EQ(s->notes_on_channel(2), 1);
	// Its note-off still comes at its time.
	h.records.clear();
	run(*s, h, 7000, 1550);
	ASSERT_EQ(h.of_kind(0x90).size(), 1u);
	EXPECT_EQ(h.of_kind(0x90)[0].tick, 5950u);
}

TEST(MidiSequence, StartingAtABranchSetsTheChannelsFirst) {
	Recording_handler h;
	List_builder b;
	b.event(0, 0xC0, 9)
		.controller(0, 0, 7, 110)
		.note(10, 0, 60, 100, 5)
		.event(300, 0xE0, 0, 70)
		.controller(480, 0, 120, 3)
		.note(490, 0, 62, 100, 5);
	Midi_sequence* s = new Midi_sequence(&h, 0, b.take(), false, 255, 3);
	std::vector<uint32_t> restored;
	for (size_t i = 16; i < h.records.size(); ++i) {
		if ((h.records[i].channel_status() & 0x0F) == 0) {
			restored.push_back(h.records[i].message);
		}
	}
	const std::vector<uint32_t> expected = {
		0xB0 | (121u << 8), 0xE0 | (70u << 16), 0xB0 | (7u << 8) | (110u << 16), 0xB0 | (39u << 8),
		0xB0 | (64u << 8),  0xC0 | (9u << 8)};
	EXPECT_EQ(restored, expected);
	EXPECT_EQ(s->get_last_event_time(), 480);
	h.records.clear();
	run(*s, h, 2000);
	ASSERT_EQ(note_ons(h).size(), 1u);
	EXPECT_EQ(note_ons(h)[0].data1(), 62);
	EXPECT_EQ(note_ons(h)[0].tick, 500u);
	delete s;

	// No branch of that number: the first event, channels only reset.
	for (int branch : {-1, 7}) {
		Recording_handler plain;
		List_builder pb;
		pb.controller(0, 0, 120, 3).note(10, 0, 60, 100, 5);
		Midi_sequence* p = new Midi_sequence(&plain, 0, pb.take(), false, 255, branch);
		EXPECT_EQ(plain.records.size(), 16u) << branch;
		EXPECT_EQ(p->get_last_event_time(), 0) << branch;
		delete p;
	}
}

TEST(MidiSequence, AfterAStallPlayTakesUpFromNow) {
	const struct {
		const char* what;
		uint32_t resumed_at;
		uint32_t until;
		std::vector<uint32_t> note_on_ticks;
	} cases[] = {
		// 0.5 s late: the second note goes out now, the third keeps its
		// distance from it.
		{"a stall of more than 0.2 s", 3500, 4000, {0, 3500, 4000}},
		// Less: the missed notes go out at once, on their own times.
		{"a small delay", 1000, 1000, {0, 1000, 1000}},
	};
	for (const auto& c : cases) {
		Recording_handler h;
		List_builder b;
		b.note(0, 0, 60, 100, 2).note(10, 0, 62, 100, 2).note(20, 0, 64, 100, 2);
		Seq s = start(h, b);
		run(*s, h, 0);
		run(*s, h, c.until, c.resumed_at);
		EXPECT_EQ(ticks_of(note_ons(h)), c.note_on_ticks) << c.what;
	}
}

TEST(MidiSequence, CallbacksSysExAndPressure) {
	Recording_handler h;
	List_builder b;
	b.controller(0, 0, 119, 42)
		.sysex(0, {0x41, 0x10, 0x16})
		.sysex(0, {}, 0xF0)
		.meta(0, 0x01, {'x'})
		.sysex(0, {1, 2}, 0xF7)
		.note(0, 0, 60, 100, 50)
		.event(10, 0xA0, 60, 33);
	Seq s = start(h, b);
	run(*s, h, 1000);
	EXPECT_EQ(h.callbacks, (std::vector<uint32_t>{42}));
	std::vector<Midi_record> sysex;
	for (const Midi_record& r : h.records) {
		if (r.message == 0) {
			sysex.push_back(r);
		}
	}
	ASSERT_EQ(sysex.size(), 2u);
	EXPECT_EQ(sysex[0].sysex, (std::vector<uint8_t>{0x41, 0x10, 0x16}));
	EXPECT_TRUE(sysex[1].sysex.empty());
	// The pressure is the note's velocity when its channel comes back.
	h.records.clear();
	s->restore_channel(0);
	EXPECT_EQ(h.records.back().message, 0x90u | (60u << 8) | (33u << 16));
}

TEST(MidiSequence, SilenceRestoreAndReset) {
	Recording_handler h;
	List_builder b;
	b.note(0, 5, 60, 100, 100).note(0, 5, 64, 90, 100).note(0, 6, 67, 80, 100);
	Seq s = start(h, b);
	run(*s, h, 0);
	EXPECT_EQ(s->notes_on_channel(5), 2);
	EXPECT_EQ(s->notes_on_channel(6), 1);
	h.records.clear();
	s->silence_channel(5);
	ASSERT_EQ(h.records.size(), 3u);
	EXPECT_EQ(h.records[0].message, 0xB5u | (64u << 8));
	EXPECT_EQ(h.records[1].data2(), 0);
	EXPECT_EQ(h.records[2].data2(), 0);
	EXPECT_EQ(s->notes_on_channel(5), 2);  // they stay in the chain

	h.records.clear();
	s->reset_channels();
	ASSERT_EQ(h.records.size(), 48u);
	EXPECT_EQ(h.records[0].message, 0xB0u | (64u << 8));
	EXPECT_EQ(h.records[1].message, 0xB0u | (123u << 8));
	EXPECT_EQ(h.records[2].message, 0xB0u | (121u << 8));
}

TEST(MidiSequence, TimeToTheNextEvent) {
	Recording_handler h;
	List_builder b;
	b.note(0, 0, 60, 100, 30).note(120, 0, 62, 100, 5);
	Seq s = start(h, b);
	h.clock = 0;
	s->play_due_events();
	h.clock = 600;
	// The note-off is due at 1450, the next note at 6000.
	EXPECT_EQ(s->ms_until_next(), (1450 - 600) / 6);
	h.clock = 1500;
	s->play_due_events();
	EXPECT_EQ(s->ms_until_next(), (6000 - 1500) / 6);
	s->pause();
	EXPECT_EQ(s->ms_until_next(), std::numeric_limits<int32_t>::max() / 6);
}

TEST(MidiSequence, OverlappingNotesEndInTheOrderOfTheirNoteOffTicksAcrossTheClockWrap) {
	// Notes that start on shared ticks and end on shared ticks, longer ones
	// over shorter ones, played with the handler's clock wrapping midway.
	struct Note {
		int32_t time;
		uint8_t channel, key;
		uint32_t duration;
		int64_t on = -1;   // handler ticks from the start, once sent
		int64_t off = -1;  // due tick
	};
	std::vector<Note> notes;
	uint32_t seed = 12345;
	auto next = [&seed](uint32_t n) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	for (int i = 0; i < 240; ++i) {
		const uint32_t duration = next(4) == 0 ? 300 - uint32_t(i) : 2 + next(12);
		notes.push_back({i / 3, uint8_t(i % 4), uint8_t(20 + i % 90), duration});
	}
	Recording_handler h;
	List_builder b;
	for (const Note& n : notes) {
		b.note(n.time, n.channel, n.key, 100, n.duration);
	}
	Seq s = start(h, b);
	const uint32_t start_tick = 0xFFFFFFFFu - 2000;
	bool paused_once = false;
	std::vector<Midi_record> silenced;
	size_t pause_begin = 0;
	size_t pause_end = 0;
	int answer = 1;
	for (uint32_t step = 0; step < 400 && answer >= 0; ++step) {
		h.clock = start_tick + step * 50;
		for (int guard = 0; guard < 10000; ++guard) {
			answer = s->play_due_events();
			if (answer != 0) {
				break;
			}
		}
		if (step == 60 && !paused_once) {
			// The chain's order as the pause walks it, per channel.
			pause_begin = h.records.size();
			s->pause();
			silenced.assign(h.records.begin() + long(pause_begin), h.records.end());
			s->resume();
			pause_end = h.records.size();
			paused_once = true;
		}
	}
	ASSERT_EQ(answer, -1);
	EXPECT_EQ(s->sounding_count(), 0);

	// The expected order: by note-off tick, the note started last first
	// among equal ticks.
	std::vector<size_t> order(notes.size());
	for (size_t i = 0; i < notes.size(); ++i) {
		notes[i].on = int64_t(notes[i].time) * 50;
		notes[i].off = notes[i].on + (int64_t(notes[i].duration) - 1) * 50;
		order[i] = i;
	}
	std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
		return notes[a].off != notes[b].off ? notes[a].off < notes[b].off : a > b;
	});
	std::vector<std::pair<uint8_t, uint8_t>> expected_offs;
	for (size_t i : order) {
		expected_offs.push_back({uint8_t(0x90 | notes[i].channel), notes[i].key});
	}
	std::vector<std::pair<uint8_t, uint8_t>> offs;
	std::vector<uint32_t> off_ticks;
	for (size_t k = 0; k < h.records.size(); ++k) {
		const Midi_record& r = h.records[k];
		if ((r.channel_status() & 0xF0) == 0x90 && r.data2() == 0 && (k < pause_begin || k >= pause_end)) {
			offs.push_back({r.channel_status(), r.data1()});
			off_ticks.push_back(r.tick - start_tick);
		}
	}
	ASSERT_EQ(offs.size(), expected_offs.size());
	EXPECT_EQ(offs, expected_offs);
	for (size_t k = 0; k < order.size(); ++k) {
		// Sent on the first step of the clock at or after the due tick.
		EXPECT_EQ(off_ticks[k], uint32_t((notes[order[k]].off + 49) / 50 * 50)) << k;
	}

	// The pause silenced the notes then sounding, channel by channel, each
	// channel's in the chain's order.
	const int64_t paused_at = 60 * 50;
	std::vector<std::pair<uint8_t, uint8_t>> expected_silenced;
	for (int c = 0; c < 4; ++c) {
		expected_silenced.push_back({uint8_t(0xB0 | c), 64});
		for (size_t i : order) {
			if (notes[i].channel == c && notes[i].on <= paused_at && notes[i].off > paused_at) {
				expected_silenced.push_back({uint8_t(0x90 | c), notes[i].key});
			}
		}
	}
	std::vector<std::pair<uint8_t, uint8_t>> got_silenced;
	for (const Midi_record& r : silenced) {
		got_silenced.push_back({r.channel_status(), r.data1()});
	}
	EXPECT_EQ(got_silenced, expected_silenced);
}

TEST(MidiSequence, ALoopBackToASoundingNoteMovesItInTheChain) {
	// The note at 0 lasts past the loop's end, so the loop plays it again
	// while it sounds: it leaves the chain and enters at its new tick.
	Recording_handler h;
	List_builder b;
	b.controller(0, 0, 116, 1).note(0, 0, 60, 100, 30).note(0, 0, 62, 100, 25).note(1, 0, 64, 100, 3)
	    .controller(10, 0, 117, 127);
	Seq s = start(h, b);
	run(*s, h, 6000);
	std::vector<std::pair<uint32_t, uint8_t>> offs;
	for (const Midi_record& r : h.of_kind(0x90)) {
		if (r.data2() == 0) {
			offs.push_back({r.tick, r.data1()});
		}
	}
	// Pass one sends 60, 62 and 64 at 0, 0 and 50; 64 ends at 150; the loop
	// comes back at 500 and sends 60 and 62 again, which end 29 and 24
	// list ticks later; 64 again at 550, ended at 650.
	const std::vector<std::pair<uint32_t, uint8_t>> expected = {
			{150, 64}, {650, 64}, {1700, 62}, {1950, 60}};
	EXPECT_EQ(offs, expected);
	EXPECT_EQ(s->sounding_count(), 0);
}
