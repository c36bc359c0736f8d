#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "files/data_source.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace test_support;

namespace {
// A started rendering fake, stepped by hand.
class RenderingDriver : public ::testing::Test {
protected:
	void SetUp() override {
		driver = Fake_midi_driver::make(true);
		ASSERT_EQ(driver->startMidiDriver(44100, true), 0);
	}
	void TearDown() override {
		driver->set_close_wait_ms(0);
		testing::internal::CaptureStderr();
		driver->destroyMidiDriver();
		testing::internal::GetCapturedStderr();
	}
	// Plays a built list on a slot, as the music player does: the driver
	// takes its own reference and the reader lets go of its.
	void play(int slot, List_builder& b, bool repeat = false, int volume = 255) {
		Midi_event_list* list = b.take();
		driver->playSequence(slot, list, repeat, volume, -1);
		list->release();
	}
	// Steps every 50 clock units from `from` to `to`.
	void steps(uint32_t from, uint32_t to) {
		for (uint32_t t = from; t <= to; t += 50) {
			driver->step_at(t);
		}
	}
	std::vector<Fake_midi_driver::Sent> notes_on() const {
		std::vector<Fake_midi_driver::Sent> out;
		for (const auto& s : driver->sent_short()) {
			if ((s.message & 0xF0) == 0x90 && ((s.message >> 16) & 0xFF) != 0) {
				out.push_back(s);
			}
		}
		return out;
	}
	std::shared_ptr<Fake_midi_driver> driver;
};
}  // namespace

TEST_F(RenderingDriver, OneSecondOfAudioIsAHundredAndTwentySteps) {
	List_builder b;
	b.note(0, 0, 60, 100, 1000);
	play(0, b);
	std::vector<int16_t> buffer(44100 * 2, 0);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_EQ(driver->get_current_time(), 6000u);
	ASSERT_EQ(driver->render_sizes.size(), 120u);
	uint32_t total = 0;
	for (uint32_t n : driver->render_sizes) {
		EXPECT_TRUE(n == 367 || n == 368) << n;
		total += n;
	}
	EXPECT_EQ(total, 44100u);
	EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t v) { return v == 1; }));
}

TEST_F(RenderingDriver, AShortBufferAdvancesTheClockByTheFramesItHolds) {
	List_builder b;
	b.note(0, 0, 60, 100, 1000);
	play(0, b);
	std::vector<int16_t> buffer(2 * 1000);
	std::vector<uint32_t> times;
	for (int i = 0; i < 5; ++i) {
		driver->renderSamples(buffer.data(), 2 * 2 * 77);  // 77 frames, short of one step
		times.push_back(driver->get_current_time());
	}
	// 77 frames are 10.5 units: the clock follows the frames rendered.
	EXPECT_EQ(times, (std::vector<uint32_t>{10, 20, 31, 41, 52}));
}

TEST_F(RenderingDriver, AnIdleDeviceIsNotRendered) {
	driver->use_manual_clock(100000);
	std::vector<int16_t> buffer(2 * 512, 0);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_EQ(driver->rendered_frames, 0u);  // nothing ever sent, no sequence
	EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t v) { return v == 0; }));

	driver->deliverSequenceEvent(0, msg(0x90, 60, 100));
	driver->advance_manual(2000);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_EQ(driver->rendered_frames, 512u);  // sent 2000 ms ago: still rendered

	driver->advance_manual(1);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_EQ(driver->rendered_frames, 512u);
}

TEST_F(RenderingDriver, PlayingASlotAgainFinishesTheOldAndWaitsOutTheStopGap) {
	List_builder first;
	first.note(0, 0, 60, 100, 1000);
	play(0, first);
	steps(0, 1000);
	ASSERT_EQ(notes_on().size(), 1u);
	driver->clear_sent();

	List_builder second;
	second.note(0, 1, 64, 100, 10);
	play(0, second);
	EXPECT_EQ(driver->step_at(1050), 2);
	// The old sequence was finished at once: sustain, notes and controllers
	// off on all 16 channels.
	EXPECT_EQ(driver->sent_short().size(), 48u);
	EXPECT_EQ(driver->get_wait_until(), 2550u);
	for (uint32_t t = 1100; t < 2550; t += 50) {
		EXPECT_EQ(driver->step_at(t), 2) << t;
	}
	EXPECT_TRUE(notes_on().empty());
	EXPECT_EQ(driver->step_at(2550), 1);  // the new one starts
	driver->step_at(2600);
	ASSERT_EQ(notes_on().size(), 1u);
	EXPECT_EQ(notes_on()[0].message, msg(0x91, 64, 100));
	EXPECT_EQ(notes_on()[0].clock, 2600u);
}

TEST_F(RenderingDriver, AStopMakesAPlayOnAnotherSlotWaitToo) {
	List_builder first;
	first.note(0, 0, 60, 100, 1000);
	play(0, first);
	steps(0, 500);
	driver->stopSequence(0);
	List_builder second;
	second.note(0, 2, 64, 100, 10);
	play(2, second);
	EXPECT_EQ(driver->step_at(550), 2);  // the stop ran, the play waits
	EXPECT_EQ(driver->get_wait_until(), 2050u);
	EXPECT_EQ(driver->step_at(2000), 2);
	EXPECT_EQ(driver->step_at(2050), 1);
	EXPECT_TRUE(driver->sequenceIsPlaying(2));
	EXPECT_FALSE(driver->sequenceIsPlaying(0));
}

TEST_F(RenderingDriver, SequenceQueriesAndTheirLimits) {
	List_builder b;
	b.note(0, 0, 60, 100, 120);
	play(1, b);
	EXPECT_EQ(driver->sequenceLengthMs(1), 1000);
	driver->step_at(0);
	EXPECT_TRUE(driver->sequenceIsPlaying(1));
	steps(50, 3050);
	EXPECT_EQ(driver->sequencePositionMs(1), 0);

	// Numbers outside 0..3, negative ones too, get the answers of n > 3.
	for (int n : {4, 5, -1, -100}) {
		EXPECT_EQ(driver->sequenceLengthMs(n), -1) << n;
		EXPECT_EQ(driver->sequencePositionMs(n), -1) << n;
		EXPECT_EQ(driver->sequenceUserData(n), 0) << n;
		EXPECT_FALSE(driver->sequenceIsPlaying(n)) << n;
		List_builder other;
		other.note(0, 0, 60, 100, 5);
		Midi_event_list* list = other.take();
		driver->playSequence(n, list, false, 255, -1);
		driver->stopSequence(n);
		driver->holdSequence(n);
		driver->resumeSequence(n);
		driver->changeSequenceVolume(n, 10);
		driver->changeSequenceSpeed(n, 10);
		EXPECT_EQ(driver->peek_command_kind(100), 0) << n;  // nothing posted
		EXPECT_EQ(list->counter.load(), 0) << n;            // and no reference taken
		list->release();
	}
}

TEST_F(RenderingDriver, WhatIsPostedAndWhatIsRefused) {
	List_builder b;
	b.note(0, 0, 60, 100, 1000);
	play(0, b);
	driver->step_at(0);
	const struct {
		const char* what;
		void (*call)(LowLevelMidiDriver&);
		int32_t posted;
	} cases[] = {
		{"volume 256", [](LowLevelMidiDriver& d) { d.changeSequenceVolume(0, 256); }, 0},
		{"volume 255", [](LowLevelMidiDriver& d) { d.changeSequenceVolume(0, 255); }, MidiCommand::CMD_VOLUME},
		{"negative speed", [](LowLevelMidiDriver& d) { d.changeSequenceSpeed(0, -1); }, 0},
		{"speed 0", [](LowLevelMidiDriver& d) { d.changeSequenceSpeed(0, 0); }, MidiCommand::CMD_SPEED},
		{"repeat of slot 7", [](LowLevelMidiDriver& d) { d.changeSequenceRepeat(7, true); }, MidiCommand::CMD_REPEAT},
		{"hold", [](LowLevelMidiDriver& d) { d.holdSequence(0); }, MidiCommand::CMD_PAUSE},
		{"global volume", [](LowLevelMidiDriver& d) { d.setGlobalVolume(50); }, MidiCommand::CMD_GLOBAL_VOLUME},
	};
	uint32_t t = 50;
	for (const auto& c : cases) {
		c.call(*driver);
		EXPECT_EQ(driver->peek_command_kind(100), c.posted) << c.what;
		driver->step_at(t += 50);
		EXPECT_EQ(driver->peek_command_kind(100), 0) << c.what;
	}
	EXPECT_EQ(driver->globalVolume(), 50);
	driver->setGlobalVolume(300);
	driver->step_at(t += 50);
	EXPECT_EQ(driver->globalVolume(), 44);  // the low byte, 300 - 256
	driver->setGlobalVolume(200);
	driver->step_at(t += 50);
	EXPECT_EQ(driver->globalVolume(), 100);  // held to 100
}

TEST(MidiDriverClosed, OnlyRepeatAndGlobalVolumeArePostedToAClosedDriver) {
	auto driver = Fake_midi_driver::make(true);
	List_builder b;
	b.note(0, 0, 60, 100, 5);
	Midi_event_list* list = b.take();
	driver->playSequence(0, list, false, 255, -1);
	driver->stopSequence(0);
	driver->changeSequenceVolume(0, 3);
	EXPECT_EQ(driver->peek_command_kind(10), 0);
	driver->setGlobalVolume(20);
	EXPECT_EQ(driver->peek_command_kind(10), MidiCommand::CMD_GLOBAL_VOLUME);
	// A rendering driver's first step carries it out.
	ASSERT_EQ(driver->startMidiDriver(22050, false), 0);
	std::vector<int16_t> buffer(256);
	driver->renderSamples(buffer.data(), 512);
	EXPECT_EQ(driver->globalVolume(), 20);
	driver->set_close_wait_ms(0);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(driver->destroyMidiDriver());
	testing::internal::GetCapturedStderr();
	EXPECT_FALSE(driver->destroyMidiDriver());  // already closed
	list->release();
}

TEST_F(RenderingDriver, AnXmidiTrackReachesTheDeviceAtItsExactClockTimes) {
	Xmidi_track t;
	t.controller(0, 7, 100)
		.note(0, 60, 100, 40)
		.delay(10)
		.note(1, 64, 80, 20)
		.delay(33)
		.controller(1, 10, 30)
		.note(0, 67, 90, 7)
		.delay(100)
		.note(0, 72, 60, 30);
	const Bytes file = xmidi_form(t.bytes());
	IBufferDataView source(file.data(), file.size());
	testing::internal::CaptureStderr();
	XMidiFile reader(&source, XMidiFile::convert_none, "");
	testing::internal::GetCapturedStderr();
	Midi_event_list* list = reader.event_list(0);
	ASSERT_NE(list, nullptr);
	driver->playSequence(0, list, false, 255, -1);

	std::vector<int16_t> buffer(2 * 4410);
	for (int i = 0; i < 30; ++i) {
		driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	}
	// The play runs in the first step (at 50), the sequence's time starts
	// with the next one (at 100). A note ends a tick before its note-off
	// event, so that a note of one tick ends where it starts.
	const uint32_t start = 100;
	std::vector<std::pair<uint32_t, uint32_t>> expected;  // clock, message
	for (const Midi_event* e = list->events; e != nullptr; e = e->next) {
		const uint8_t kind = e->status & 0xF0;
		const bool off = kind == 0x90 && e->data[1] == 0;
		if (kind == 0x90 || (kind == 0xB0 && e->data[0] != 7)) {
			expected.push_back({start + uint32_t(e->time - (off ? 1 : 0)) * 50, msg(e->status, e->data[0], e->data[1])});
		}
	}
	std::stable_sort(expected.begin(), expected.end(),
	                 [](const auto& a, const auto& b) { return a.first < b.first; });
	std::vector<std::pair<uint32_t, uint32_t>> got;
	for (const auto& s : driver->sent_short()) {
		const uint8_t kind = s.message & 0xF0;
		const bool start_reset = kind == 0xB0 && ((s.message >> 8) & 0xFF) == 114;
		if (!start_reset && (kind == 0x90 || (kind == 0xB0 && ((s.message >> 8) & 0xFF) != 7))) {
			got.push_back({s.clock, s.message});
		}
	}
	EXPECT_EQ(got, expected);
	// The reader's reference is the only one left.
	EXPECT_FALSE(driver->sequenceIsPlaying(0));
	EXPECT_EQ(list->counter.load(), 0);
}

TEST_F(RenderingDriver, ALoopAtNoDelayCannotHoldAStep) {
	const struct {
		const char* what;
		void (*build)(List_builder&);
	} cases[] = {
		{"FOR 0 and NEXT", [](List_builder& b) { b.controller(0, 0, 116, 0).controller(0, 0, 1, 5).controller(0, 0, 117, 127); }},
		{"NEXT back to branch 126", [](List_builder& b) { b.controller(0, 0, 120, 126).controller(0, 0, 1, 5).controller(0, 0, 117, 127); }},
	};
	uint32_t t = 0;
	for (const auto& c : cases) {
		List_builder b;
		c.build(b);
		play(0, b);
		driver->step_at(t += 50);
		driver->clear_sent();
		EXPECT_EQ(driver->step_at(t += 50), 1) << c.what;
		const size_t sent = driver->sent_short().size();
		EXPECT_GT(sent, 100u) << c.what;
		EXPECT_LE(sent, 4096u) << c.what;
		driver->stopSequence(0);
		driver->step_at(t += 50);
		t += 2000;
	}
}

TEST_F(RenderingDriver, ACloseThatNoMixerTakesStillClosesTheDevice) {
	List_builder b;
	b.note(0, 0, 60, 100, 1000);
	Midi_event_list* list = b.take();
	driver->playSequence(0, list, false, 255, -1);  // queued, never run
	EXPECT_EQ(list->counter.load(), 1);
	driver->set_close_wait_ms(20);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(driver->destroyMidiDriver());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "waitTillNoComMessages exceeded timeout of 20 ms\n");
	EXPECT_EQ(driver->closes, 1);
	EXPECT_FALSE(driver->isOpen());
	EXPECT_EQ(list->counter.load(), 0);  // the queued play gave its reference back
	list->release();
	// Rendering a closed driver does nothing.
	std::vector<int16_t> buffer(64, 0);
	driver->renderSamples(buffer.data(), 128);
	EXPECT_EQ(driver->rendered_frames, 0u);
	// Started again, it opens the device again with a fresh clock.
	ASSERT_EQ(driver->startMidiDriver(44100, true), 0);
	EXPECT_EQ(driver->opens, 2);
	EXPECT_EQ(driver->get_wait_until(), 0u);
}

TEST_F(RenderingDriver, TheMixersStepTakesTheClose) {
	List_builder b;
	b.note(0, 0, 60, 100, 1000);
	play(0, b);
	driver->step_at(0);
	driver->step_at(50);
	driver->clear_sent();
	MidiCommand close;
	close.type = MidiCommand::CMD_CLOSE;
	driver->post_command(close);
	std::vector<int16_t> buffer(2 * 1024, 0);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_FALSE(driver->isOpen());
	EXPECT_EQ(driver->peek_command_kind(10), 0);
	// A rendering driver's sequences end without their channel resets.
	EXPECT_TRUE(driver->sent_short().empty());
	EXPECT_FALSE(driver->sequenceIsPlaying(0));
}

namespace {
// Three sequences: 2 holds a long note on channel 15 and later plays on 14;
// 0 and 1 lock their channel 2.
void lock_scene(RenderingDriver& test, std::shared_ptr<Fake_midi_driver>& driver) {
	List_builder two;
	two.note(0, 15, 40, 100, 5000).note(20, 14, 41, 100, 5);
	Midi_event_list* l2 = two.take();
	driver->playSequence(2, l2, false, 255, -1);
	l2->release();
	driver->step_at(0);
	driver->step_at(50);
	for (int n : {0, 1}) {
		List_builder b;
		b.controller(0, 2, 110, 127).note(1, 2, uint8_t(60 + n), 100, 100);
		if (n == 0) {
			b.controller(40, 2, 110, 0);
		}
		Midi_event_list* l = b.take();
		driver->playSequence(n, l, false, 255, -1);
		l->release();
	}
	(void)test;
}
}  // namespace

TEST_F(RenderingDriver, ChannelLocksGiveEachSequenceAnOutputChannelOfItsOwn) {
	lock_scene(*this, driver);
	steps(100, 200);
	// Output 15 has a sounding note, so the locks take the highest free ones.
	EXPECT_EQ(driver->channel_owner(14), 0);
	EXPECT_EQ(driver->channel_owner(13), 1);
	EXPECT_EQ(driver->channel_map(0, 2), 14);
	EXPECT_EQ(driver->channel_map(1, 2), 13);
	EXPECT_EQ(driver->channel_map(2, 14), -2);
	std::vector<uint32_t> notes;
	for (const auto& s : notes_on()) {
		notes.push_back(s.message);
	}
	EXPECT_EQ(notes, (std::vector<uint32_t>{msg(0x9F, 40, 100), msg(0x9E, 60, 100), msg(0x9D, 61, 100)}));

	// Sequence 2's note on channel 14 is not heard while 0 holds it.
	driver->clear_sent();
	steps(250, 1100);
	EXPECT_TRUE(notes_on().empty());

	// Released, channel 14 comes back to the others, restored.
	steps(1150, 2200);
	EXPECT_EQ(driver->channel_owner(14), -1);
	EXPECT_EQ(driver->channel_map(2, 14), -1);
	EXPECT_EQ(driver->channel_map(0, 2), -1);
	bool restored = false;
	for (const auto& s : driver->sent_short()) {
		restored = restored || s.message == msg(0xBE, 121, 0);
	}
	EXPECT_TRUE(restored);
}

TEST_F(RenderingDriver, ProtectedChannelsAreNotTakenAndMoveALockAway) {
	lock_scene(*this, driver);
	steps(100, 150);
	ASSERT_EQ(driver->channel_owner(14), 0);
	// Sequence 1 protects output 14, which sequence 0 holds: 0's lock moves.
	driver->deliverSequenceEvent(1, msg(0xBE, 111, 127));
	EXPECT_EQ(driver->channel_owner(14), -2);
	EXPECT_EQ(driver->channel_map(1, 14), -3);
	EXPECT_NE(driver->channel_map(0, 2), 14);
	EXPECT_EQ(driver->channel_owner(driver->channel_map(0, 2)), 0);
	// A protected channel is never chosen.
	driver->deliverSequenceEvent(3, msg(0xB5, 110, 127));
	EXPECT_NE(driver->channel_map(3, 5), 14);
	// Cleared, it is free again.
	driver->deliverSequenceEvent(1, msg(0xBE, 111, 0));
	EXPECT_EQ(driver->channel_owner(14), -1);
	EXPECT_EQ(driver->channel_map(1, 14), -1);
}

TEST_F(RenderingDriver, StoppingASequenceReleasesItsLocks) {
	lock_scene(*this, driver);
	steps(100, 200);
	ASSERT_EQ(driver->channel_owner(13), 1);
	driver->stopSequence(1);
	driver->step_at(250);
	EXPECT_EQ(driver->channel_owner(13), -1);
	EXPECT_EQ(driver->channel_map(1, 2), -1);
}

TEST_F(RenderingDriver, ControllerVolumeAndCallbacksOnTheirWayToTheDevice) {
	List_builder b;
	b.controller(0, 0, 7, 100).controller(0, 0, 119, 9).note(0, 0, 60, 100, 100);
	play(0, b, false, 128);
	steps(0, 100);
	EXPECT_EQ(driver->sequenceUserData(0), 9);
	bool scaled = false;
	for (const auto& s : driver->sent_short()) {
		scaled = scaled || s.message == msg(0xB0, 7, 50);
	}
	EXPECT_TRUE(scaled);
	// Each sent message counts as device activity: the sequence holds it
	// busy, and so would the message.
	EXPECT_GT(driver->sent_short().size(), 16u);
}
