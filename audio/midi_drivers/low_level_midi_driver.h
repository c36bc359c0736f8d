#ifndef LNTF_AUDIO_MIDI_DRIVERS_LOW_LEVEL_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_LOW_LEVEL_MIDI_DRIVER_H

#include "audio/midi_drivers/midi_driver.h"
#include "audio/midi_drivers/midi_sequence.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class XMidiFile;

// One record of the driver's command queue.
struct MidiCommand {
	static constexpr int32_t CMD_CLOSE = -3;
	static constexpr int32_t CMD_INIT_FAILED = -2;
	static constexpr int32_t CMD_INIT = -1;
	static constexpr int32_t CMD_NONE = 0;
	static constexpr int32_t CMD_PLAY = 1;
	static constexpr int32_t CMD_FINISH = 2;
	static constexpr int32_t CMD_PAUSE = 3;
	static constexpr int32_t CMD_VOLUME = 4;
	static constexpr int32_t CMD_SPEED = 5;
	static constexpr int32_t CMD_PRECACHE = 6;
	static constexpr int32_t CMD_REPEAT = 7;
	static constexpr int32_t CMD_GLOBAL_VOLUME = 8;

	int32_t type = CMD_NONE;
	int32_t sequence = -1;  // -1 for commands that concern no sequence
	Midi_event_list* list = nullptr;  // CMD_PLAY (a reference it owns), CMD_PRECACHE
	bool repeat = false;
	int32_t volume = 0;  // CMD_PLAY, CMD_VOLUME, CMD_GLOBAL_VOLUME
	int32_t branch = -1;
	int32_t code = 0;   // CMD_INIT_FAILED
	uint8_t flag = 0;   // CMD_PAUSE, CMD_REPEAT
	int32_t speed = 100;
};

// A timed mutex built on a mutex and a condition variable. The thread
// checker follows these, where it cannot see the waits of the library's own
// timed mutex; the queue lock is taken with time-outs on three threads.
class Timed_lock {
public:
	void lock() {
		std::unique_lock guard(mutex);
		freed.wait(guard, [this] { return !held; });
		held = true;
	}
	bool try_lock() {
		std::lock_guard guard(mutex);
		if (held) {
			return false;
		}
		held = true;
		return true;
	}
	template <class Duration>
	bool try_lock_for(const Duration& timeout) {
		std::unique_lock guard(mutex);
		if (!freed.wait_for(guard, timeout, [this] { return !held; })) {
			return false;
		}
		held = true;
		return true;
	}
	void unlock() {
		{
			std::lock_guard guard(mutex);
			held = false;
		}
		freed.notify_one();
	}

private:
	std::mutex mutex;
	std::condition_variable freed;
	bool held = false;
};

// The MT-32 patch memory layout.
struct Mt32Patch {
	uint8_t timbre_group;  // in the banks: 0 preset, 1..127 timbre bank, 0xFF rhythm
	uint8_t timbre_num;
	uint8_t key_shift;
	uint8_t fine_tune;
	uint8_t bender_range;
	uint8_t assign_mode;
	uint8_t reverb_switch;
	uint8_t dummy;
};

struct Mt32Timbre {
	static constexpr uint32_t data_size = 246;
	uint32_t time;  // last used, clock units
	int32_t slot;   // -1 while not uploaded
	uint8_t locked;  // a rhythm key uses it: never evicted
	uint8_t data[data_size];
};

// The common implementation of every MIDI driver: up to four sequences at
// once, the sequencer clock, a command queue between the callers and the
// sequencer, XMIDI channel locks, and what an MT-32 needs (timbres, patches
// and rhythm set-ups sent by paced SysEx). Drivers that synthesise audio are
// stepped inside renderSamples on the mixer's thread; the others get a player
// thread of their own. A concrete driver supplies the device operations.
class LowLevelMidiDriver : public MidiDriver, public XMidiSequenceHandler {
public:
	static constexpr int sequence_slots = 4;

	explicit LowLevelMidiDriver(std::string driver_name);
	~LowLevelMidiDriver() override;

	int startMidiDriver(uint32_t sample_rate, bool stereo) override;
	bool destroyMidiDriver() override;
	int maxSequenceCount() override { return sequence_slots; }
	void playSequence(int seq_num, Midi_event_list* list, bool repeat, int volume, int branch) override;
	void stopSequence(int seq_num) override;
	void holdSequence(int seq_num) override;
	void resumeSequence(int seq_num) override;
	void changeSequenceVolume(int seq_num, int volume) override;
	void setGlobalVolume(int volume) override;
	int globalVolume() override { return global_volume.load(std::memory_order_relaxed); }
	void changeSequenceSpeed(int seq_num, int speed) override;
	bool sequenceIsPlaying(int seq_num) override;
	void changeSequenceRepeat(int seq_num, bool repeat) override;
	int sequenceLengthMs(int seq_num) override;
	int sequencePositionMs(int seq_num) override;
	int sequenceUserData(int seq_num) override;
	void renderSamples(int16_t* buffer, uint32_t bytes) override;
	void readTimbreLibrary(IDataSource* source, int kind) override;

	// The music player sets these from
	// config/audio/midi/precacheTimbers/onStartup and .../onPlay.
	static inline std::atomic<bool> precacheTimbresOnStartup{false};
	static inline std::atomic<bool> precacheTimbresOnPlay{false};

	void post_command(const MidiCommand& command);
	// The kind of the first queued command, 0 when the queue is empty,
	// peek_no_lock when the lock was not obtained in time.
	static constexpr int32_t peek_no_lock = 1 << 30;
	int32_t peek_command_kind(uint32_t timeout_ms);
	bool waitTillNoComMessages(uint32_t timeout_ms);

	// XMidiSequenceHandler.
	void deliverSequenceEvent(uint16_t sequence, uint32_t message) override;
	void deliverSequenceSysex(uint16_t sequence, uint8_t status, const uint8_t* data, uint16_t length) override;
	uint32_t currentTick(uint16_t sequence) override;
	void storeCallbackValue(uint16_t sequence, uint32_t value) override;

protected:
	// The device operations of a concrete driver.
	virtual int openDevice() = 0;
	virtual void closeDevice() = 0;
	// One short message: status | data 1 << 8 | data 2 << 16.
	virtual void send(uint32_t message) = 0;
	// The status byte, then the message bytes after it.
	virtual void sendSysexData(uint8_t /*status*/, const uint8_t* /*message*/, uint16_t /*length*/) {}
	virtual void raiseThreadPriority() {}
	virtual void renderDeviceSamples(int16_t* /*buffer*/, uint32_t /*frames*/) {}

	// The steady clock of the SysEx pacing and the idle test, in
	// milliseconds, and the sleep of the pacing; a test driver may step them.
	virtual int64_t steady_ms();
	virtual void sleep_until_ms(int64_t ms);

	// One sequencer step: 0 the driver was closed, 1 go on, 2 wait until the
	// wait-until time.
	int play_step();
	void set_current_time(uint32_t units) { current_time.store(units, std::memory_order_relaxed); }
	uint32_t get_current_time() const { return current_time.load(std::memory_order_relaxed); }
	uint32_t get_wait_until() const { return wait_until; }
	uint32_t get_sample_rate() const { return sample_rate; }
	bool is_stereo() const { return stereo; }
	void set_idle_limit_ms(int64_t ms) { idle_limit_ms = ms; }
	// How long a close waits for the mixer to take it (10 s).
	void set_close_wait_ms(uint32_t ms) { close_wait_ms = ms; }

	// MT-32.
	void send_mt32_sysex(uint32_t base, uint32_t offset, uint32_t length, const uint8_t* data);
	void handle_mt32_sysex(uint8_t status, const uint8_t* data, uint16_t length);
	void uploadTimbre(int bank, int timbre);
	void setPatchBank(int bank, int patch);
	void loadRhythmTemp(int key);
	void read_timbre_bank(Midi_event_list* list);
	void read_patch_data(IDataSource* source);
	void precache(Midi_event_list* list);
	bool has_patch_bank(int bank) const { return bank >= 0 && bank < 128 && patch_banks[size_t(bank)] != nullptr; }
	const Mt32Patch* patch_entry(int bank, int patch) const;
	const Mt32Timbre* timbre_entry(int bank, int timbre) const;
	int patch_current_bank(int patch) const { return patch >= 0 && patch < 128 ? patch_bank_current[size_t(patch)] : 0; }
	std::pair<int, int> timbre_slot(int slot) const { return mt32_slots[size_t(slot)]; }
	bool rhythm_pending(int key) const { return key >= 0 && key < 128 && rhythm_temp[size_t(key)].has_value(); }
	int channel_owner(int c) const { return chan_owner[size_t(c)]; }
	int channel_map(int seq, int c) const { return chan_map[size_t(seq)][size_t(c)]; }
	bool timbre_library_playing() const { return timbre_library.load(); }
	bool slot_playing(int n) const { return playing[size_t(n)] != 0; }
	// The command queue's lock, under which every sequencer step sends: a
	// driver takes it to change what send reads from another thread.
	Timed_lock& command_lock() { return queue_lock; }

private:
	using Patch_bank = std::array<std::optional<Mt32Patch>, 128>;
	using Timbre_bank = std::array<std::optional<Mt32Timbre>, 128>;

	void reset_state();
	int start_thread();
	void stop_thread();
	void thread_main();
	static void midi_thread_entry(std::shared_ptr<LowLevelMidiDriver> driver);
	void close_direct();
	// Removes every queued command; the caller holds the queue lock.
	void clear_queue();
	void free_sequence(int n, bool finish);
	void close_all_sequences();
	void stop_gap();
	int execute_play(const MidiCommand& c);
	void lock_channel(int seq, int chan, bool lock);
	void protect_channel(int seq, int chan, bool protect);
	void release_channels(int seq);
	void lose_channel(int seq, int chan);
	void gain_channel(int seq, int chan);
	void pace_sysex();
	void note_message_sent() { last_message_ms.store(steady_ms(), std::memory_order_relaxed); }
	void send_closing_sysex();
	void free_banks();

	uint32_t sample_rate = 0;
	bool stereo = false;
	std::atomic<bool> timbre_library{false};
	// Set while a rendering driver closes: it is still stepped, but takes no
	// new sequence commands, as a threaded driver marked closed does not.
	std::atomic<bool> closing{false};
	bool accepting() const { return initialized && !closing; }

	// They live as long as the driver: a step may be running on another
	// thread whenever the driver is open, and after a failed close.
	Timed_lock queue_lock;
	std::condition_variable_any cond;
	std::mutex cond_mutex;
	std::deque<MidiCommand> queue;

	std::array<Midi_sequence*, sequence_slots> sequences{};
	std::array<std::atomic<uint8_t>, sequence_slots> playing{};
	std::array<std::atomic<int32_t>, sequence_slots> callback_data{};
	std::array<uint32_t, sequence_slots> sequence_length{};
	std::array<std::atomic<int32_t>, sequence_slots> sequence_position{};
	std::atomic<int> global_volume{100};

	std::atomic<uint32_t> current_time{0};
	uint32_t wait_until = 0;
	uint32_t stop_gap_units = 1500;

	std::array<int, 16> chan_owner{};
	std::array<std::array<int, 16>, sequence_slots> chan_map{};

	// MT-32.
	std::array<std::unique_ptr<Patch_bank>, 128> patch_banks;
	std::array<std::unique_ptr<Timbre_bank>, 128> timbre_banks;
	std::array<std::optional<std::array<uint8_t, 4>>, 128> rhythm_temp;
	std::array<std::pair<int, int>, 64> mt32_slots{};
	std::array<int, 128> patch_bank_current{};
	std::array<std::array<int, 16>, sequence_slots> bank_sel{};
	int64_t next_sysex_ms = 0;
	static constexpr int64_t never_sent = INT64_MIN;
	std::atomic<int64_t> last_message_ms{never_sent};
	int64_t idle_limit_ms = 2000;
	uint32_t close_wait_ms = 10000;

	// Rendering mode.
	uint32_t total_seconds = 0;
	uint32_t samples_this_second = 0;
	// Held while renderSamples runs, so a close can wait until no step runs.
	std::mutex render_mutex;

	std::unique_ptr<std::thread> player_thread;
	std::atomic<bool> quit_thread{false};
};

#endif
