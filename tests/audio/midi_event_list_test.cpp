/*
 * Builds small event lists by hand and checks how they are shared, how long they last and which
 * bytes they write as a MIDI file. List_builder collects the events and take() hands over a list
 * that the test, as its reader, must release once. Given a null sink, the writers only count, so a
 * size can be had before a buffer exists. Pool counts are compared as differences, since earlier
 * tests may have left entries there.
 */
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_recyclable.h"
#include "files/data_source.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace test_support;
using XMidiRecyclable::Pool;

TEST(MidiEventList, ListOutlivesItsReaderAndGoesBackToThePoolsWithTheLastHolder) {
	List_builder b;
	b.note(0, 0, 60, 100, 10).controller(5, 0, 7, 90).meta(10, 0x2F, {});
	Midi_event_list* list = b.take();
	// The counter holds the references beyond the first: a new list has 0, so at 1 it takes two
	// releases to give it back.
	list->increment_counter();  // a sequence takes it (count 1)
	const size_t lists_before = XMidiRecyclable::free_count(Pool::lists);
	const size_t events_before = XMidiRecyclable::free_count(Pool::events);

	list->release();  // the reader lets go
	EXPECT_EQ(XMidiRecyclable::free_count(Pool::lists), lists_before);
	ASSERT_EQ(events_of(list).size(), 3u);
	EXPECT_EQ(events_of(list)[1].d1, 90);

	list->release();  // the sequence ends
	EXPECT_EQ(XMidiRecyclable::free_count(Pool::lists), lists_before + 1);
	// A note is one event that carries its length, not an on and off pair, so note, controller and
	// meta make three.
	EXPECT_EQ(XMidiRecyclable::free_count(Pool::events), events_before + 3);

	// The next list and events come from the pools, all zero.
	Midi_event_list* again = new_midi_event_list();
	EXPECT_EQ(XMidiRecyclable::free_count(Pool::lists), lists_before);
	EXPECT_EQ(again->events, nullptr);
	EXPECT_EQ(again->counter.load(), 0);
	EXPECT_EQ(again->length, 0u);
	Midi_event* e = new_midi_event();
	EXPECT_EQ(e->time, 0);
	EXPECT_EQ(e->len, 0u);
	EXPECT_EQ(e->next, nullptr);
	// Once linked, the event goes back together with the list in the single release below.
	again->events = e;
	again->release();
}

TEST(MidiEventList, LengthIsTheLatestEventOrNoteEnd) {
	struct Case {
		const char* what;
		void (*build)(List_builder&);
		uint32_t length;
	} cases[] = {
		{"note at 10 lasting 50, meta at 30", [](List_builder& b) { b.note(10, 0, 60, 90, 50).meta(30, 1, {'x'}); }, 60},
		{"meta after the note's end", [](List_builder& b) { b.note(10, 0, 60, 90, 5).meta(30, 1, {'x'}); }, 30},
		{"a note-off's length is no duration", [](List_builder& b) { b.event(10, 0x80, 60, 0); }, 10},
		{"no events", [](List_builder&) {}, 0},
	};
	// In the first case the note's end, 10 + 50 = 60, passes the meta at 30; in the second 10 + 5
	// = 15 falls short of it.
	for (const Case& c : cases) {
		List_builder b;
		c.build(b);
		Midi_event_list* list = b.take();
		EXPECT_EQ(list->length_ticks(), c.length) << c.what;
		list->release();
	}
}

TEST(MidiEventList, WritesAFormat0FileWithRunningStatus) {
	List_builder b;
	b.event(0, 0x90, 60, 100).event(60, 0x90, 60, 0).meta(120, 0x2F, {});
	Midi_event_list* list = b.take();
	// The count covers the 14-byte file header, the 8-byte track header and 11 bytes of track
	// data: 33.
	EXPECT_EQ(list->write_smf(nullptr), 33u);
	const Bytes expected = {
		'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 60,  // format 0, one track, 60 per quarter
		'M', 'T', 'r', 'k', 0, 0, 0, 11,                    // L = 11
		0x00, 0x90, 0x3C, 0x64,                             //
		0x3C, 0x3C, 0x00,                                   // running status
		0x3C, 0xFF, 0x2F, 0x00};                            // end of track at its own time
	EXPECT_EQ(smf_of(*list), expected);
	list->release();
}

TEST(MidiEventList, SystemEventsWriteTheirStatusAndBreakRunningStatus) {
	List_builder b;
	b.event(0, 0xC1, 5)
		.event(0, 0xB1, 7, 100)
		.sysex(10, {0x41, 0x10})
		.event(10, 0xB1, 10, 64)
		.meta(200, 0x01, {'h', 'i'})
		.event(200, 0xE1, 0, 64);
	Midi_event_list* list = b.take();
	const Bytes smf = smf_of(*list);
	// Skips both headers, 14 + 8 = 22 bytes, to leave the track data alone.
	const Bytes body(smf.begin() + 22, smf.end());
	const Bytes expected = {
		0x00, 0xC1, 0x05,               // one data byte
		0x00, 0xB1, 0x07, 0x64,         //
		0x0A, 0xF0, 0x02, 0x41, 0x10,   // status, length, data
		0x00, 0xB1, 0x0A, 0x40,         // status again after the SysEx
		0x81, 0x3E, 0xFF, 0x01, 0x02, 'h', 'i',  // delta 190, meta type, length
		0x00, 0xE1, 0x00, 0x40,         //
		0x00, 0xFF, 0x2F, 0x00};        // no end event in the list: delta 0
	EXPECT_EQ(body, expected);
	// The track length is big-endian in bytes 18 to 21. The data is 31 bytes long, so the last of
	// the four holds all of it.
	EXPECT_EQ(smf[21], expected.size());
	list->release();
}

TEST(MidiEventList, EmptyListWritesNothing) {
	Midi_event_list* list = new_midi_event_list();
	testing::internal::CaptureStderr();
	EXPECT_EQ(list->write_smf(nullptr), 0u);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "No midi data loaded.\n");
	list->release();
}

TEST(MidiEventList, VariableLengthQuantities) {
	// Each byte carries seven bits, with the high bit set on all but the last. The values sit at
	// the edges where a byte is added: 127 takes one, 128 takes two as 1 * 128 + 0.
	const struct {
		uint32_t value;
		Bytes bytes;
	} cases[] = {
		{0, {0x00}},
		{127, {0x7F}},
		{128, {0x81, 0x00}},
		{16383, {0xFF, 0x7F}},
		{16384, {0x81, 0x80, 0x00}},
		{0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
	};
	for (const auto& c : cases) {
		// The filler differs from the expected bytes, so a byte that was counted but not written
		// shows up.
		Bytes out(8, 0xAA);
		OBufferDataSpan span(out.data(), out.size());
		EXPECT_EQ(Midi_event_list::write_midi_vlq(&span, c.value), c.bytes.size()) << c.value;
		EXPECT_EQ(Midi_event_list::write_midi_vlq(nullptr, c.value), c.bytes.size()) << c.value;
		EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.bytes.size())), c.bytes) << c.value;
	}
}

TEST(MidiEventList, LongSysExDataLivesInABufferOfItsOwn) {
	Bytes data(40);
	for (size_t i = 0; i < data.size(); ++i) {
		data[i] = uint8_t(i);
	}
	List_builder b;
	// The two lengths fall on either side of the choice of storage: 32 bytes stay inside the
	// event, 40 do not.
	b.sysex(0, data).sysex(1, Bytes(32, 7));
	Midi_event_list* list = b.take();
	const Midi_event* longer = list->events;
	const Midi_event* inner = longer->next;
	EXPECT_NE(longer->sysex_data(), longer->short_data);
	EXPECT_EQ(std::memcmp(longer->sysex_data(), data.data(), data.size()), 0);
	EXPECT_EQ(inner->sysex_data(), inner->short_data);
	// Given back with the list; the sanitizer run sees a buffer that is not freed.
	list->release();
	// This event belongs to no list, so it is released directly as a chain of one.
	Midi_event* reused = new_midi_event();
	EXPECT_EQ(reused->len, 0u);
	Midi_event::release_chain(reused);
}
