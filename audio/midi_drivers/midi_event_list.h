#ifndef LNTF_AUDIO_MIDI_DRIVERS_MIDI_EVENT_LIST_H
#define LNTF_AUDIO_MIDI_DRIVERS_MIDI_EVENT_LIST_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class ODataSource;

// One event of a track. Records come from a pool and are all zero when taken.
// A note-on's length is its duration in ticks; a SysEx or meta event's length
// counts its data bytes, held inside the record up to 32 bytes and in a buffer
// of the event's own beyond that.
struct Midi_event {
	static constexpr uint32_t inline_data_size = 32;

	Midi_event* next;
	int32_t time;  // ticks of 1/120 second once the list is finished
	uint8_t status;
	uint8_t data[2];
	uint32_t len;

	// The room of the SysEx data is shared: a note-on never has data, and a
	// controller-120 event neither.
	union {
		uint8_t short_data[inline_data_size];
		uint8_t* long_data;
		// While the note sounds in a sequence (or is open while a standard
		// MIDI track is converted).
		struct {
			Midi_event* next_note;
			uint32_t note_off_tick;
			uint8_t velocity;
			bool sounding;  // on the chain of a playing sequence
			Midi_event* prev_note;
			int64_t off_order;  // the note-off tick on the sequence's unwrapped clock
		} note;
		Midi_event* next_branch;  // controller 120: the list's branch chain
	};
	Midi_event* next_timbre;  // the list's timbre-event chain

	static void* operator new(size_t size);
	static void operator delete(void* block);

	// SysEx and meta events: the data bytes.
	uint8_t* sysex_data() { return len > inline_data_size ? long_data : short_data; }
	const uint8_t* sysex_data() const { return len > inline_data_size ? long_data : short_data; }
	// Gives the event room for n data bytes (zeroed); only for events of
	// status 0xF0 or above that hold no data yet.
	uint8_t* make_sysex_data(uint32_t n);

	bool is_sysex_or_meta() const { return status >= 0xF0; }
	// Controllers 0, 32 and 111 to 114, program changes, SysEx and meta
	// events: what a track sets up rather than plays.
	bool is_setup_event() const {
		const uint8_t kind = status & 0xF0;
		if (kind == 0xB0) {
			return data[0] == 0 || data[0] == 32 || (data[0] >= 111 && data[0] <= 114);
		}
		return kind == 0xC0 || status >= 0xF0;
	}

	// Gives the event and every event after it back to the pool.
	static void release_chain(Midi_event* event);
};

Midi_event* new_midi_event();

// The events of one track with the side chains the sequencer and the MT-32
// driver need. Shared by reference count: 0 means one holder, each further
// holder adds 1, and the release that takes the count below 0 gives the
// events and the list back to their pools.
struct Midi_event_list {
	Midi_event_list* pool_link;
	// Atomic because the reader's thread and the thread that plays the list
	// may let go of it at the same time.
	std::atomic<int32_t> counter;
	uint32_t length;     // ticks; 0 while not yet known
	uint16_t chan_mask;  // bit c: channel c has note-ons or was sent to
	Midi_event* events;
	Midi_event* branches;  // controller-120 events, most recent first
	Midi_event* timbres;   // program changes, controller 114, rhythm notes

	static void* operator new(size_t size);
	static void operator delete(void* block);

	void increment_counter() { counter.fetch_add(1, std::memory_order_relaxed); }
	void release();
	uint32_t length_ticks();

	// The list as a standard MIDI file of format 0 at 60 ticks per quarter
	// note; with no destination only the bytes are counted. Gives the number
	// of bytes, 0 for a list without events.
	uint32_t write_smf(ODataSource* dest) const;
	uint32_t write_track(ODataSource* dest) const;
	static uint32_t write_midi_vlq(ODataSource* dest, uint32_t value);
};

Midi_event_list* new_midi_event_list();

#endif
