#ifndef LNTF_AUDIO_MIDI_DRIVERS_MIDI_SEQUENCE_H
#define LNTF_AUDIO_MIDI_DRIVERS_MIDI_SEQUENCE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>

struct Midi_event;
struct Midi_event_list;

// What a playing sequence needs of its driver.
class XMidiSequenceHandler {
public:
	virtual ~XMidiSequenceHandler() = default;
	// A channel message: status + 256 x data byte 1 + 65536 x data byte 2.
	virtual void deliverSequenceEvent(uint16_t sequence, uint32_t message) = 0;
	// A SysEx message without its status byte.
	virtual void deliverSequenceSysex(uint16_t sequence, uint8_t status, const uint8_t* data, uint16_t length) = 0;
	// The handler's clock, 6000 ticks a second.
	virtual uint32_t currentTick(uint16_t sequence) = 0;
	virtual void storeCallbackValue(uint16_t sequence, uint32_t value) = 0;
	// 0..100.
	virtual int globalVolume() = 0;
};

// One event list played as a timed sequence on a handler: due times, note-offs
// from durations, XMIDI loops, branches and callbacks, volumes, speed, pause,
// and a shadow of the 16 channels' state so that a channel can be silenced and
// restored. The sounding notes are chained through the list's own note-ons,
// so a list is played by one sequence at a time. Records are pooled.
class Midi_sequence {
public:
	// The caller has taken the sequence's reference to the list. A branch
	// below 0 starts at the first event.
	Midi_sequence(XMidiSequenceHandler* handler, uint16_t sequence_id, Midi_event_list* events, bool repeat,
	              int volume, int branch);
	~Midi_sequence();
	Midi_sequence(const Midi_sequence&) = delete;
	Midi_sequence& operator=(const Midi_sequence&) = delete;

	static void* operator new(size_t size);
	static void operator delete(void* block);

	// -1 finished (no events left and no note sounding), 0 more is due now,
	// 1 nothing more due now.
	int play_due_events();
	int ms_until_next();

	void set_volume(int new_volume) {
		volume = new_volume;
		vol_changed = true;
	}
	void mark_volume_changed() { vol_changed = true; }
	int get_volume() const { return volume; }
	void set_speed(int percent) { speed = percent; }
	int get_speed() const { return speed; }
	void set_repeat(bool r) { repeat = r; }
	bool get_repeat() const { return repeat; }
	bool is_paused() const { return paused; }
	int32_t get_last_event_time() const { return last_event_time; }

	void pause();
	void resume();
	void silence_channel(int c);
	void restore_channel(int c);
	int notes_on_channel(int c) const;
	// Sustain off, all notes off and controllers reset on every channel,
	// before the sequence is stopped.
	void reset_channels();
	void release_events();

	int sounding_count() const { return notes_sounding; }
	int largest_sounding_count() const { return notes_sounding_max; }

private:
	struct Channel_state {
		uint32_t pitch_bend;
		int32_t program;
		uint8_t bank_msb, bank_lsb;
		uint8_t modulation, modulation_lsb;
		uint8_t foot, foot_lsb;
		uint8_t volume, volume_lsb;
		uint8_t balance, balance_lsb;
		uint8_t pan, pan_lsb;
		uint8_t expression, expression_lsb;
		uint32_t sustain;
		uint32_t effects;  // controller 91
		uint32_t chorus;   // controller 93
		uint32_t xbank;    // controller 114
	};
	static Channel_state reset_state();

	int64_t wait_for(const Midi_event* e, bool shorten) const;
	void send_due_note_offs(uint32_t now);
	void apply_volume();
	void send_event(Midi_event* e);
	void update_channel_state(const Midi_event* e);
	void send_channel_state(int c);
	void send_controller_pair(int c, uint8_t coarse, uint8_t coarse_value, uint8_t fine_value);
	void send(uint32_t message);
	uint8_t scaled_volume(int c) const;
	void unlink_note(Midi_event* note);
	void link_note(Midi_event* note);
	// Moves playback back into the innermost loop; false when none is open.
	bool jump_back();
	// The end of the events: an answer for play_due_events, or 2 to go on.
	int end_of_list();

	XMidiSequenceHandler* handler;
	uint16_t sequence_id;
	Midi_event_list* list;
	Midi_event* current;
	bool repeat;
	Midi_event* sounding;  // in order of their note-off ticks
	Midi_event* sounding_tail = nullptr;
	// The first sounding note of each note-off tick, so that a note-on finds
	// its place and leaves the chain without a walk along it.
	std::pmr::unsynchronized_pool_resource note_index_pool;
	std::pmr::map<int64_t, Midi_event*> note_index{&note_index_pool};
	// The handler's clock unwrapped to 64 bits at the last note-on.
	int64_t unwrapped_tick = 0;
	uint32_t unwrapped_from = 0;
	int notes_sounding = 0;
	int notes_sounding_max = 0;
	int32_t last_event_time = 0;
	uint32_t last_tick = 0;
	bool started = false;
	int loop_num = -1;
	std::array<Midi_event*, 4> loop_event{};
	std::array<int, 4> loop_count{};
	int volume;
	bool vol_changed = true;
	bool paused = false;
	int speed = 100;
	std::array<Channel_state, 16> channels;
};

#endif
