/*
 * Plays up to four music sequences against one clock of 6000 units a second and turns their events
 * into device messages. Callers' requests go into a queue; play_step first lets the live sequences
 * play what is due, then carries out the queued commands, and it runs either inside renderSamples
 * or on the player thread. Events from a sequence return through deliverSequenceEvent, which
 * applies channel locks and bank choices before it calls send. The queue lock covers both the
 * queue and the playing of events, while atomics let callers read progress without it. Play
 * requests count only between startMidiDriver and destroyMidiDriver.
 */
#include "audio/midi_drivers/low_level_midi_driver.h"

#include "audio/midi_drivers/midi_event_list.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

namespace {
using Clock = std::chrono::steady_clock;

// A sequencer step plays at most this many events of one sequence, so that a
// loop or branch back to itself at no delay cannot hold the step for ever.
constexpr int max_events_per_step = 2048;

bool valid_sequence(int n) { return n >= 0 && n < LowLevelMidiDriver::sequence_slots; }

int64_t ms_since(Clock::time_point start) {
	return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}
}  // namespace

// Fills the tables that must not start at 0, since 0 is a valid sequence, channel and callback
// value; -1 stands for none.
LowLevelMidiDriver::LowLevelMidiDriver(std::string driver_name) : MidiDriver(std::move(driver_name)) {
	for (auto& c : callback_data) {
		c = -1;
	}
	chan_owner.fill(-1);
	for (auto& row : chan_map) {
		row.fill(-1);
	}
	mt32_slots.fill({-1, -1});
}

LowLevelMidiDriver::~LowLevelMidiDriver() {
	if (initialized) {
		std::cerr << "Warning: Destructing LowLevelMidiDriver and destroyMidiDriver() wasn't called!" << std::endl;
		quit_thread = true;
	}
	// The last reference may go on the player thread itself, which must not
	// wait for its own end.
	if (player_thread && player_thread->joinable()) {
		player_thread->detach();
	}
	for (int n = 0; n < sequence_slots; ++n) {
		// No channel reset here: the concrete driver is already destroyed, and send is pure
		// virtual by now.
		free_sequence(n, false);
	}
	std::lock_guard lock(queue_lock);
	clear_queue();
}

int64_t LowLevelMidiDriver::steady_ms() {
	return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void LowLevelMidiDriver::sleep_until_ms(int64_t ms) {
	for (int64_t now = steady_ms(); now < ms; now = steady_ms()) {
		std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
	}
}

void LowLevelMidiDriver::clear_queue() {
	for (MidiCommand& c : queue) {
		// A play that never ran still owns its reference to the list.
		if (c.type == MidiCommand::CMD_PLAY && c.list != nullptr) {
			c.list->release();
		}
	}
	queue.clear();
}

// With finish set, the sequence resets its channels before it goes, so the device must still be
// open; without it the sequence is dropped silently. An empty slot is left as it is, so a second
// call does nothing.
void LowLevelMidiDriver::free_sequence(int n, bool finish) {
	Midi_sequence* seq = sequences[size_t(n)];
	if (seq == nullptr) {
		return;
	}
	if (finish) {
		seq->reset_channels();
	}
	seq->release_events();
	delete seq;
	sequences[size_t(n)] = nullptr;
}

// Runs while the device is closed, which is why leftover sequences are freed without a channel
// reset. Banks, bank choices and upload slots are forgotten too, as a newly opened device holds
// none of them.
void LowLevelMidiDriver::reset_state() {
	for (int n = 0; n < sequence_slots; ++n) {
		free_sequence(n, false);
		playing[size_t(n)] = 0;
		callback_data[size_t(n)] = -1;
		sequence_position[size_t(n)] = 0;
	}
	chan_owner.fill(-1);
	for (auto& row : chan_map) {
		row.fill(-1);
	}
	if (player_thread) {
		if (player_thread->joinable()) {
			player_thread->join();
		}
		player_thread.reset();
	}
	// The clock starts again from 0 with the device, and so must a stop gap
	// left from before; else a restarted driver would wait out the old one.
	current_time = 0;
	wait_until = 0;

	timbre_library = false;
	closing = false;
	next_sysex_ms = 0;
	free_banks();
	mt32_slots.fill({-1, -1});
	for (auto& row : bank_sel) {
		row.fill(0);
	}
	patch_bank_current.fill(0);
}

// Starting an open driver closes it first. A rendering driver opens its device on the caller's
// thread and reports any failure as 1; a threaded one returns the code its player thread got from
// openDevice.
int LowLevelMidiDriver::startMidiDriver(uint32_t rate, bool stereo_out) {
	if (initialized) {
		destroyMidiDriver();
	}
	reset_state();
	sample_rate = rate;
	stereo = stereo_out;

	int code;
	if (producesSamples()) {
		code = openDevice();
		if (code == 0) {
			total_seconds = 0;
			samples_this_second = 0;
			initialized = true;
			return 0;
		}
		code = 1;
	} else {
		code = start_thread();
		if (code == 0) {
			initialized = true;
			return 0;
		}
	}
	std::cerr << "Failed to initialize midi player (code: " << code << ")" << std::endl;
	// After a failed open the thread has only to return, so the join is short.
	if (player_thread) {
		if (player_thread->joinable()) {
			player_thread->join();
		}
		player_thread.reset();
	}
	return code;
}

bool LowLevelMidiDriver::destroyMidiDriver() {
	if (!initialized) {
		return false;
	}
	if (producesSamples()) {
		close_direct();
	} else {
		stop_thread();
	}
	initialized = false;
	if (player_thread && player_thread->joinable()) {
		player_thread->detach();
	}
	player_thread.reset();
	return true;
}

// Takes the queue lock, then the condition variable's mutex, the same order as thread_main, so the
// two cannot deadlock. Holding both while notifying means the player is either before its queue
// check or already waiting.
void LowLevelMidiDriver::post_command(const MidiCommand& command) {
	std::lock_guard lock(queue_lock);
	queue.push_back(command);
	std::lock_guard wake(cond_mutex);
	cond.notify_one();
}

int32_t LowLevelMidiDriver::peek_command_kind(uint32_t timeout_ms) {
	if (!queue_lock.try_lock_for(std::chrono::milliseconds(timeout_ms))) {
		return peek_no_lock;
	}
	const int32_t kind = queue.empty() ? 0 : queue.front().type;
	queue_lock.unlock();
	return kind;
}

// Polls until the queue is empty or starts with CMD_NONE. Each try for the lock may itself last
// the whole timeout, so a call can take about twice the time given.
bool LowLevelMidiDriver::waitTillNoComMessages(uint32_t timeout_ms) {
	const Clock::time_point start = Clock::now();
	for (;;) {
		if (queue_lock.try_lock_for(std::chrono::milliseconds(timeout_ms))) {
			const bool done = queue.empty() || queue.front().type == MidiCommand::CMD_NONE;
			queue_lock.unlock();
			if (done) {
				return true;
			}
		}
		if (ms_since(start) > int64_t(timeout_ms)) {
			std::cerr << "waitTillNoComMessages" << " exceeded timeout of " << timeout_ms << " ms" << std::endl;
			return false;
		}
		std::this_thread::yield();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

// A null list is allowed: the play command then only stops what the slot was playing, and the
// length becomes 0. A bad slot or a closed driver returns before the list's count is touched.
void LowLevelMidiDriver::playSequence(int seq_num, Midi_event_list* list, bool repeat, int volume, int branch) {
	if (!valid_sequence(seq_num) || !accepting()) {
		return;
	}
	// A timbre library plays in slot 3, and new music waits for it to end so that its timbres are
	// in place. If the queue does not drain within a second, the wait is given up.
	while (timbre_library) {
		if (!waitTillNoComMessages(1000)) {
			break;
		}
		if (playing[3] == 0) {
			timbre_library = false;
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (list != nullptr) {
		// This reference belongs to the play command. The precache command takes none of its own:
		// it is queued ahead of the play, whose reference keeps the list alive until then.
		list->increment_counter();
		if (precacheTimbresOnPlay) {
			MidiCommand precache_cmd;
			precache_cmd.type = MidiCommand::CMD_PRECACHE;
			precache_cmd.sequence = seq_num;
			precache_cmd.list = list;
			post_command(precache_cmd);
		}
	}
	sequence_length[size_t(seq_num)] = list != nullptr ? list->length_ticks() : 0;
	MidiCommand c;
	c.type = MidiCommand::CMD_PLAY;
	c.sequence = seq_num;
	c.list = list;
	c.repeat = repeat;
	c.volume = volume;
	c.branch = branch;
	post_command(c);
}

namespace {
MidiCommand command(int32_t type, int seq_num) {
	MidiCommand c;
	c.type = type;
	c.sequence = seq_num;
	return c;
}
}  // namespace

void LowLevelMidiDriver::stopSequence(int seq_num) {
	if (!valid_sequence(seq_num) || !accepting() || timbre_library) {
		return;
	}
	post_command(command(MidiCommand::CMD_FINISH, seq_num));
}

void LowLevelMidiDriver::holdSequence(int seq_num) {
	if (!valid_sequence(seq_num) || !accepting() || timbre_library) {
		return;
	}
	MidiCommand c = command(MidiCommand::CMD_PAUSE, seq_num);
	c.flag = 1;
	post_command(c);
}

void LowLevelMidiDriver::resumeSequence(int seq_num) {
	if (!valid_sequence(seq_num) || !accepting() || timbre_library) {
		return;
	}
	MidiCommand c = command(MidiCommand::CMD_PAUSE, seq_num);
	c.flag = 0;
	post_command(c);
}

void LowLevelMidiDriver::changeSequenceVolume(int seq_num, int volume) {
	if (!valid_sequence(seq_num) || !accepting() || timbre_library || volume >= 256) {
		return;
	}
	MidiCommand c = command(MidiCommand::CMD_VOLUME, seq_num);
	c.volume = volume;
	post_command(c);
}

void LowLevelMidiDriver::changeSequenceSpeed(int seq_num, int speed) {
	if (!valid_sequence(seq_num) || !accepting() || timbre_library || speed < 0) {
		return;
	}
	MidiCommand c = command(MidiCommand::CMD_SPEED, seq_num);
	c.speed = speed;
	post_command(c);
}

// The slot needs no check here, because play_step finds no sequence for a number out of range and
// drops the command.
void LowLevelMidiDriver::changeSequenceRepeat(int seq_num, bool repeat) {
	MidiCommand c = command(MidiCommand::CMD_REPEAT, seq_num);
	c.flag = repeat ? 1 : 0;
	post_command(c);
}

void LowLevelMidiDriver::setGlobalVolume(int volume) {
	MidiCommand c = command(MidiCommand::CMD_GLOBAL_VOLUME, -1);
	c.volume = volume;
	post_command(c);
}

// Lets queued commands run first, for up to a second, so that a play or stop posted just before is
// reflected in the answer.
bool LowLevelMidiDriver::sequenceIsPlaying(int seq_num) {
	if (!valid_sequence(seq_num) || timbre_library) {
		return false;
	}
	waitTillNoComMessages(1000);
	return playing[size_t(seq_num)] != 0;
}

int LowLevelMidiDriver::sequenceLengthMs(int seq_num) {
	if (!valid_sequence(seq_num)) {
		return -1;
	}
	// A tick is 1/120 s, or 25/3 ms: 120 ticks give 120 * 25 / 3 = 1000 ms.
	return static_cast<int>(sequence_length[size_t(seq_num)] * 25u / 3u);
}

int LowLevelMidiDriver::sequencePositionMs(int seq_num) {
	if (!valid_sequence(seq_num)) {
		return -1;
	}
	return static_cast<int>(uint32_t(sequence_position[size_t(seq_num)].load()) * 25u / 3u);
}

int LowLevelMidiDriver::sequenceUserData(int seq_num) {
	if (!valid_sequence(seq_num)) {
		return 0;
	}
	return callback_data[size_t(seq_num)];
}

// All sequences share one clock, so the sequence number is ignored.
uint32_t LowLevelMidiDriver::currentTick(uint16_t) { return current_time.load(std::memory_order_relaxed); }

void LowLevelMidiDriver::storeCallbackValue(uint16_t sequence, uint32_t value) {
	if (sequence < sequence_slots) {
		// Only the low byte is kept, so a stored value lies in 0..255 and cannot be mistaken for
		// -1, which means none: 0x1FF is kept as 255.
		callback_data[sequence] = int32_t(value & 0xFF);
	}
}

// The sequencer.

void LowLevelMidiDriver::close_all_sequences() {
	for (int n = 0; n < sequence_slots; ++n) {
		if (sequences[size_t(n)] == nullptr) {
			continue;
		}
		// A real device gets its channels reset, as its notes would sound on; a rendered one is
		// about to be closed with its sound.
		free_sequence(n, !producesSamples());
		playing[size_t(n)] = 0;
		callback_data[size_t(n)] = -1;
		release_channels(n);
	}
}

// The gap is 1500 units, a quarter of a second, during which no new sequence starts.
void LowLevelMidiDriver::stop_gap() { wait_until = get_current_time() + stop_gap_units; }

// Returns 2 while a stop gap is running and 1 when done. It may run several times for one command:
// the first run stops the old sequence and clears playing, so later runs do not start the gap
// again.
int LowLevelMidiDriver::execute_play(const MidiCommand& c) {
	const auto n = size_t(c.sequence);
	if (sequences[n] != nullptr) {
		free_sequence(c.sequence, true);
	}
	if (playing[n] != 0) {
		stop_gap();
	}
	playing[n] = 0;
	callback_data[n] = -1;
	// Released only after the old sequence has reset its channels, so that messages from the reset
	// still follow its channel locks.
	release_channels(c.sequence);
	// The signed difference keeps the test right when the 32-bit clock wraps. With the clock at
	// 1000 and the gap ending at 2500 it is -1500, so the play waits.
	if (static_cast<int32_t>(get_current_time() - wait_until) < 0) {
		return 2;
	}
	if (c.list != nullptr) {
		sequences[n] = new Midi_sequence(this, uint16_t(c.sequence), c.list, c.repeat, c.volume, c.branch);
		playing[n] = 1;
		sequence_position[n] = sequences[n]->get_last_event_time();
	}
	return 1;
}

// Events and commands both run here, on one thread at a time, so sequences are created and freed
// between events and never during one. Events come first, but a waiting command cuts them short.
int LowLevelMidiDriver::play_step() {
	for (int n = 0; n < sequence_slots; ++n) {
		Midi_sequence* seq = sequences[size_t(n)];
		if (seq == nullptr) {
			continue;
		}
		for (int played = 0; played < max_events_per_step; ++played) {
			// The lock is taken anew for each event, so callers can post between two of them. If
			// someone else holds it, the sequence's remaining events wait for the next step.
			if (!queue_lock.try_lock()) {
				break;
			}
			if (!queue.empty() && queue.front().type != MidiCommand::CMD_NONE) {
				queue_lock.unlock();
				break;  // commands go first
			}
			// A negative result means the sequence has ended, a positive one that nothing more is
			// due now, and 0 asks for another call.
			const int result = seq->play_due_events();
			queue_lock.unlock();
			if (result < 0) {
				// The final position is saved before the sequence is deleted. The last callback
				// value stays readable until the slot is used or stopped.
				sequence_position[size_t(n)] = seq->get_last_event_time();
				free_sequence(n, false);
				playing[size_t(n)] = 0;
				seq = nullptr;
				break;
			}
			if (result > 0) {
				break;
			}
		}
		if (seq != nullptr) {
			sequence_position[size_t(n)] = seq->get_last_event_time();
		}
	}

	std::unique_lock lock(queue_lock);
	if (queue.empty()) {
		return 1;
	}
	// A close at the end overtakes everything queued before it. The queue is left full on purpose:
	// the caller clears it, which also releases the lists of plays that never ran.
	if (queue.back().type == MidiCommand::CMD_CLOSE) {
		close_all_sequences();
		return 0;
	}
	while (!queue.empty()) {
		// A copy, because the command stays in the queue until it has been carried out; a play
		// held up by a stop gap must still be there next time. While it waits at the front, the
		// check in the event loop keeps the other sequences still as well.
		const MidiCommand c = queue.front();
		const bool for_sequence = valid_sequence(c.sequence);
		const size_t n = for_sequence ? size_t(c.sequence) : 0;
		Midi_sequence* seq = for_sequence ? sequences[n] : nullptr;
		switch (c.type) {
		case MidiCommand::CMD_PLAY:
			if (!for_sequence) {
				if (c.list != nullptr) {
					c.list->release();
				}
				break;
			}
			if (execute_play(c) == 2) {
				return 2;  // it runs again after the wait, from the front
			}
			break;
		case MidiCommand::CMD_FINISH:
			if (!for_sequence) {
				break;
			}
			if (seq != nullptr) {
				callback_data[n] = -1;
				free_sequence(c.sequence, true);
			}
			playing[n] = 0;
			callback_data[n] = -1;
			release_channels(c.sequence);
			stop_gap();
			break;
		case MidiCommand::CMD_PAUSE:
			if (seq != nullptr) {
				if (c.flag != 0) {
					seq->pause();
				} else {
					seq->resume();
				}
			}
			break;
		case MidiCommand::CMD_VOLUME:
			if (seq != nullptr) {
				seq->set_volume(c.volume);
			}
			break;
		case MidiCommand::CMD_SPEED:
			if (seq != nullptr) {
				seq->set_speed(c.speed);
			}
			break;
		case MidiCommand::CMD_REPEAT:
			if (seq != nullptr) {
				seq->set_repeat(c.flag != 0);
			}
			break;
		case MidiCommand::CMD_GLOBAL_VOLUME:
			// Held to 0..100 so that no scaled channel volume passes 127.
			global_volume = std::min(c.volume & 0xFF, 100);
			for (Midi_sequence* s : sequences) {
				if (s != nullptr) {
					s->mark_volume_changed();
				}
			}
			break;
		case MidiCommand::CMD_PRECACHE:
			precache(c.list);
			break;
		case MidiCommand::CMD_CLOSE:
			close_all_sequences();
			return 0;
		default:
			break;
		}
		queue.pop_front();
	}
	return 1;
}

// Cuts the buffer into short blocks. For each one it moves the clock to the block's end, plays the
// events due by then, and only then renders the frames. The render mutex is held throughout so
// that close_direct can wait for the end.
void LowLevelMidiDriver::renderSamples(int16_t* buffer, uint32_t bytes) {
	std::lock_guard render(render_mutex);
	if (!initialized || sample_rate == 0) {
		return;
	}
	const uint32_t channels = stereo ? 2 : 1;
	uint32_t frames = bytes / (2 * channels);
	const uint32_t rate = sample_rate;
	while (frames > 0) {
		// Each step ends on a multiple of 50 clock units, so event timing does
		// not hang on the mixer's buffer size.
		const uint32_t target = (get_current_time() + 99) / 50 * 50;
		// The target lies 50 to 99 units ahead: from 50 it is 149 / 50 * 50 = 100, and from 49, a
		// clock rounded down, it is also 100 and not a step of one unit. Here it is made relative
		// to the current second.
		const uint32_t units = target - total_seconds * 6000u;
		// Frames from the start of the second to the target, rounded, less those already done. At
		// 44100 Hz, 50 units give (2205000 + 3000) / 6000 = 368 frames, and 100 units give 735, so
		// the next block has 367.
		int64_t n = int64_t((uint64_t(units) * rate + 3000) / 6000) - int64_t(samples_this_second);
		// At least one frame, so the loop always advances, and no more than the buffer still has
		// room for.
		n = std::clamp<int64_t>(n, 1, frames);

		// The position is counted in frames and the clock derived from it, so rounding to clock
		// units does not add up over time.
		samples_this_second += uint32_t(n);
		if (samples_this_second >= rate) {
			total_seconds += samples_this_second / rate;
			samples_this_second %= rate;
		}
		set_current_time(uint32_t(total_seconds * 6000u + uint64_t(samples_this_second) * 6000 / rate));

		// The close has been taken. Clearing the queue is what lets close_direct stop waiting.
		if (play_step() == 0) {
			std::lock_guard lock(queue_lock);
			clear_queue();
			initialized = false;
			return;
		}
		const int64_t last = last_message_ms.load(std::memory_order_relaxed);
		// Nothing is playing and no message has gone out for the idle limit, 2 s by default, which
		// leaves released notes time to fade. The never_sent test must come first, since
		// subtracting INT64_MIN would overflow. When idle, the buffer is left untouched.
		const bool idle = std::all_of(sequences.begin(), sequences.end(), [](Midi_sequence* s) { return s == nullptr; }) &&
		                  (last == never_sent || steady_ms() - last > idle_limit_ms);
		if (!idle) {
			renderDeviceSamples(buffer, uint32_t(n));
		}
		frames -= uint32_t(n);
		buffer += n * channels;
	}
}

// The closing flag turns away new sequence commands while initialized stays true, because
// renderSamples must keep stepping to reach the close command.
void LowLevelMidiDriver::close_direct() {
	closing = true;
	post_command(command(MidiCommand::CMD_CLOSE, -1));
	const bool emptied = waitTillNoComMessages(close_wait_ms);
	initialized = false;
	// Closed, no new step starts; once the one that may be running has ended,
	// the device can go, also when the mixer never took the close.
	std::lock_guard render(render_mutex);
	if (!emptied) {
		std::lock_guard lock(queue_lock);
		clear_queue();
	}
	closeDevice();
}

// The player thread.

void LowLevelMidiDriver::midi_thread_entry(std::shared_ptr<LowLevelMidiDriver> driver) { driver->thread_main(); }

// Opens the device on the player thread and waits for the outcome. The thread gets a shared
// pointer to the driver, which therefore must itself be owned by a shared_ptr, and which stays
// alive until the thread ends.
int LowLevelMidiDriver::start_thread() {
	post_command(command(MidiCommand::CMD_INIT, -1));
	quit_thread = false;
	auto self = std::static_pointer_cast<LowLevelMidiDriver>(shared_from_this());
	player_thread = std::make_unique<std::thread>(midi_thread_entry, std::move(self));
	// CMD_INIT stays at the front until thread_main has tried openDevice. It then leaves the queue
	// empty on success or holding CMD_INIT_FAILED with the code; a lock not obtained just means
	// another try.
	for (;;) {
		const int32_t kind = peek_command_kind(1);
		if (kind != MidiCommand::CMD_INIT && kind != peek_no_lock) {
			break;
		}
		std::this_thread::yield();
	}
	std::lock_guard lock(queue_lock);
	int code = 0;
	for (const MidiCommand& c : queue) {
		if (c.type == MidiCommand::CMD_INIT_FAILED) {
			code = c.code;
		}
	}
	clear_queue();
	return code;
}

void LowLevelMidiDriver::thread_main() {
	const int code = openDevice();
	{
		std::lock_guard lock(queue_lock);
		clear_queue();
		if (code != 0) {
			MidiCommand failed = command(MidiCommand::CMD_INIT_FAILED, -1);
			failed.code = code;
			queue.push_back(failed);
			return;
		}
	}
	raiseThreadPriority();
	const Clock::time_point start = Clock::now();
	while (!quit_thread) {
		const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
		// Nanoseconds to clock units: one second is 1000000000 * 3 / 500000 = 6000.
		set_current_time(uint32_t(uint64_t(ns) * 3 / 500000));
		const int result = play_step();
		if (result == 0) {
			break;
		}
		if (result == 2) {
			const int32_t units = static_cast<int32_t>(wait_until - get_current_time());
			if (units > 0) {
				// Whole seconds and the rest are converted apart. A full stop gap of 1500 units is
				// 0 s plus 1500 * 500000 / 3 = 250000000 ns.
				std::this_thread::sleep_for(std::chrono::seconds(units / 6000) +
				                            std::chrono::nanoseconds(int64_t(units % 6000) * 500000 / 3));
			}
			continue;
		}
		// The earliest next event of all sequences decides how long to wait; with none playing the
		// limit stays huge and is cut down below.
		int64_t until = std::numeric_limits<int32_t>::max();
		for (Midi_sequence* seq : sequences) {
			if (seq != nullptr) {
				until = std::min<int64_t>(until, seq->ms_until_next());
			}
		}
		if (queue_lock.try_lock()) {
			// A command arrived since the step, so go round again at once.
			if (!queue.empty()) {
				queue_lock.unlock();
			} else if (until <= 6) {
				queue_lock.unlock();
				std::this_thread::yield();
			} else {
				// The condition variable's lock is taken before the queue lock
				// is let go, so a command posted in between still wakes us.
				std::unique_lock wake(cond_mutex);
				queue_lock.unlock();
				// Wakes 2 ms early and covers the rest by yielding: 20 ms to the next event means
				// a wait of 18 ms. With nothing to play it is 998 ms, and a posted command ends it
				// sooner.
				cond.wait_for(wake, std::chrono::milliseconds(std::min<int64_t>(until, 1000) - 2));
			}
		}
	}
	send_closing_sysex();
	std::this_thread::sleep_for(std::chrono::milliseconds(40));
	closeDevice();
	// The queue is emptied only after the device is closed, since stop_thread takes an empty queue
	// as the sign that closing is complete.
	std::lock_guard lock(queue_lock);
	clear_queue();
	initialized = false;
}

// Posts the close, then polls until the player has emptied the queue, with a pause of about 1 ms
// between tries.
void LowLevelMidiDriver::stop_thread() {
	initialized = false;
	post_command(command(MidiCommand::CMD_CLOSE, -1));
	bool finished = false;
	for (int round = 0; round < 400 && !finished; ++round) {
		if (queue_lock.try_lock_for(std::chrono::seconds(1))) {
			finished = queue.empty() || queue.front().type == MidiCommand::CMD_NONE;
			queue_lock.unlock();
		}
		if (!finished) {
			std::this_thread::yield();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	// Set before the join below, so that a player still in its loop leaves it even without having
	// taken the close.
	quit_thread = true;
	if (player_thread && player_thread->joinable()) {
		if (!finished && peek_command_kind(1000) != 0) {
			std::cerr << "MidiPlayer Thread failed to stop in time. Killing it." << std::endl;
			player_thread->join();
		} else {
			// The queue is empty, so the device is closed and the thread is only finishing; its
			// own shared pointer keeps the driver alive meanwhile.
			player_thread->detach();
		}
	}
	std::lock_guard lock(queue_lock);
	clear_queue();
}

// Channel locks: a sequence can lock one of its channels onto an output
// channel of its own (XMIDI controller 110) or protect an output channel from
// other sequences' locks (controller 111).

void LowLevelMidiDriver::lose_channel(int seq, int chan) {
	if (sequences[size_t(seq)] != nullptr) {
		sequences[size_t(seq)]->silence_channel(chan);
	}
}

void LowLevelMidiDriver::gain_channel(int seq, int chan) {
	if (sequences[size_t(seq)] != nullptr) {
		sequences[size_t(seq)]->restore_channel(chan);
	}
}

// In chan_map, -1 sends a channel out under its own number, 0..15 is the output it is locked to,
// -2 mutes it because another channel holds that output, and -3 marks it protected. In chan_owner,
// -1 is free, -2 protected, and otherwise it is the sequence holding the lock.
void LowLevelMidiDriver::lock_channel(int seq, int chan, bool lock) {
	if (!lock) {
		const int out = chan_map[size_t(seq)][size_t(chan)];
		if (out < 0) {
			return;
		}
		// Silenced while the map still points at the locked output, so its notes end where they
		// sound.
		lose_channel(seq, chan);
		chan_map[size_t(seq)][size_t(chan)] = -1;
		chan_owner[size_t(out)] = -1;
		if (chan != out) {
			gain_channel(seq, chan);
		}
		// Channels muted by this lock return to their own output.
		for (int s = 0; s < sequence_slots; ++s) {
			if (chan_map[size_t(s)][size_t(out)] == -2) {
				chan_map[size_t(s)][size_t(out)] = -1;
				gain_channel(s, out);
			}
		}
		return;
	}

	// Counts sounding notes by the output they reach, not by the sequence's own channel number;
	// muted channels reach none.
	std::array<int, 16> usage{};
	for (int s = 0; s < sequence_slots; ++s) {
		const Midi_sequence* other = sequences[size_t(s)];
		if (other == nullptr) {
			continue;
		}
		for (int i = 0; i < 16; ++i) {
			const int m = chan_map[size_t(s)][size_t(i)];
			if (m == -2) {
				continue;
			}
			usage[size_t(m >= 0 && m < 16 ? m : i)] += other->notes_on_channel(i);
		}
	}
	int chosen = -1;
	// Picks the free output with the fewest notes, ruling out those above 128. Equal counts go to
	// the higher number, so with nothing sounding and nothing owned it is 15. If none qualifies,
	// the request is dropped and the channel plays on as before.
	for (int o = 0; o < 16; ++o) {
		if (chan_owner[size_t(o)] != -1 || usage[size_t(o)] > 128) {
			continue;
		}
		if (chosen == -1 || usage[size_t(o)] <= usage[size_t(chosen)]) {
			chosen = o;
		}
	}
	if (chosen == -1) {
		return;
	}
	// Whoever used the chosen output directly is silenced and muted, including the locking
	// sequence itself. If sequence 1 locks channel 3 and gets 15, channel 15 becomes -2 in each
	// sequence that had -1 there, and then channel 3 of sequence 1 becomes 15.
	for (int s = 0; s < sequence_slots; ++s) {
		if (chan_map[size_t(s)][size_t(chosen)] == -1) {
			lose_channel(s, chosen);
			chan_map[size_t(s)][size_t(chosen)] = -2;
		}
	}
	if (chan != chosen) {
		lose_channel(seq, chan);
	}
	chan_map[size_t(seq)][size_t(chan)] = chosen;
	chan_owner[size_t(chosen)] = seq;
	gain_channel(seq, chan);
}

// Protection wins over an existing lock: the holder is moved to another output if one is free. An
// already protected channel stays as it is.
void LowLevelMidiDriver::protect_channel(int seq, int chan, bool protect) {
	if (!protect) {
		chan_owner[size_t(chan)] = -1;
		chan_map[size_t(seq)][size_t(chan)] = -1;
		return;
	}
	const int owner = chan_owner[size_t(chan)];
	if (owner == -2) {
		return;
	}
	if (owner == -1) {
		chan_owner[size_t(chan)] = -2;
		chan_map[size_t(seq)][size_t(chan)] = -3;
		return;
	}
	// Finds which of the owner's channels is locked onto this output, as that is the number
	// lock_channel takes.
	int locked = -1;
	for (int d = 0; d < 16; ++d) {
		if (chan_map[size_t(owner)][size_t(d)] == chan) {
			locked = d;
			break;
		}
	}
	if (locked >= 0) {
		lock_channel(owner, locked, false);
	}
	// Marked as protected before the owner locks again, or the search could hand it the same
	// output.
	chan_owner[size_t(chan)] = -2;
	chan_map[size_t(seq)][size_t(chan)] = -3;
	if (locked >= 0) {
		lock_channel(owner, locked, true);
	}
}

// Called when a sequence stops or its slot is reused, so that no lock or protection outlives it.
// The sequence may already be deleted; then it is not silenced, but others still regain their
// channels.
void LowLevelMidiDriver::release_channels(int seq) {
	for (int c = 0; c < 16; ++c) {
		const int m = chan_map[size_t(seq)][size_t(c)];
		if (m == -3) {
			chan_owner[size_t(c)] = -1;
			chan_map[size_t(seq)][size_t(c)] = -1;
		} else if (m >= 0 && m < 16 && chan_owner[size_t(m)] == seq) {
			lock_channel(seq, c, false);
		}
	}
}

// The last stop for every short message of a sequence. Controllers 110 and 111 are acted on and
// not passed on; the others are sent on the mapped output channel, unless that channel is muted.
void LowLevelMidiDriver::deliverSequenceEvent(uint16_t sequence, uint32_t message) {
	if (sequence >= sequence_slots) {
		return;
	}
	const uint8_t status = message & 0xFF;
	const int chan = status & 0x0F;
	const uint8_t d1 = (message >> 8) & 0xFF;
	const uint8_t d2 = (message >> 16) & 0xFF;
	switch (status & 0xF0) {
	case 0xB0:
		if (d1 == 7) {
			message &= 0x00FFFFFF;
		} else if (d1 == 110) {
			lock_channel(sequence, chan, d2 >= 64);
			return;
		} else if (d1 == 111) {
			protect_channel(sequence, chan, d2 >= 64);
			return;
		} else if (d1 == 114) {
			// The bank is only noted per sequence and channel; it takes effect at the next program
			// change. The controller itself is still sent.
			bank_sel[sequence][size_t(chan)] = d2;
		}
		break;
	case 0xC0:
		// The patch is switched to the channel's bank before the program change goes out, or the
		// change would pick up the patch of the old bank. Without a bank 0 there is nothing to
		// switch.
		if (has_patch_bank(0) && d1 < 128 && patch_bank_current[d1] != bank_sel[sequence][size_t(chan)]) {
			setPatchBank(bank_sel[sequence][size_t(chan)], d1);
		}
		break;
	case 0x90:
		// A rhythm set-up waiting for this key is loaded before the first note that needs it.
		if (chan == 9 && d1 <= 126 && rhythm_temp[d1].has_value()) {
			loadRhythmTemp(d1);
		}
		break;
	default:
		break;
	}
	// Checked only now, so a muted channel still keeps its bank choice up to date.
	const int mapped = chan_map[sequence][size_t(chan)];
	if (mapped == -2) {
		return;
	}
	const int out = mapped >= 0 && mapped < 16 ? mapped : chan;
	note_message_sent();
	// Only the channel in the low four bits changes: 0x007F3C93 on a channel locked to 15 is sent
	// as 0x007F3C9F.
	send((message & ~0x0Fu) | uint32_t(out));
}

// Status 0xFF marks a meta event of the music file, which is not meant for a device, and empty
// data is dropped as well.
void LowLevelMidiDriver::deliverSequenceSysex(uint16_t, uint8_t status, const uint8_t* data, uint16_t length) {
	if (status != 0xFF && data != nullptr && length != 0) {
		handle_mt32_sysex(status, data, length);
	}
}
