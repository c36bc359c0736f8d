/*
 * Plays an event list against the handler's clock by polling. Each call of play_due_events first
 * sends the note-offs that have come due, then at most one event, and answers whether to call
 * again at once. The position is a pair, last_tick on the clock and last_event_time in the list,
 * and waits are measured from it. Note-ons join a chain ordered by note-off tick, because
 * note-offs come from durations and not from the list. Channel messages also update a shadow
 * state, from which a channel can be set up again after it was silenced or skipped over.
 */
#include "audio/midi_drivers/midi_sequence.h"

#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_recyclable.h"

#include <algorithm>
#include <limits>

namespace {
// Ticks from `now` to `tick` on the handler's wrapping 32-bit clock.
int64_t ticks_after(uint32_t tick, uint32_t now) { return static_cast<int32_t>(tick - now); }

uint32_t message(uint8_t status, uint8_t d0, uint8_t d1) { return status | (uint32_t(d0) << 8) | (uint32_t(d1) << 16); }
}  // namespace

void* Midi_sequence::operator new(size_t size) {
	return XMidiRecyclable::take(XMidiRecyclable::Pool::sequences, size);
}

void Midi_sequence::operator delete(void* block) { XMidiRecyclable::give(XMidiRecyclable::Pool::sequences, block); }

Midi_sequence::Channel_state Midi_sequence::reset_state() {
	Channel_state s{};
	// The bend keeps its two data bytes 8 bits apart, so 0x4000 is the bytes 0 and 64, the centre
	// position.
	s.pitch_bend = 0x4000;
	// -1 means that no program change was seen, and send_channel_state then sends none.
	s.program = -1;
	s.modulation = 64;
	s.volume = 80;
	s.balance = 64;
	s.pan = 64;
	s.expression = 127;
	return s;
}

Midi_sequence::Midi_sequence(XMidiSequenceHandler* h, uint16_t id, Midi_event_list* events, bool rep, int vol,
                             int branch)
		: handler(h), sequence_id(id), list(events), current(events != nullptr ? events->events : nullptr),
		  repeat(rep), sounding(nullptr), volume(vol) {
	// The handler is called from inside the constructor, so it must be ready to take messages for
	// this sequence id beforehand.
	for (int c = 0; c < 16; ++c) {
		channels[c] = reset_state();
		send(message(uint8_t(0xB0 | c), 114, 0));
	}
	if (list == nullptr || branch < 0) {
		return;
	}
	const uint8_t wanted = static_cast<uint8_t>(branch);
	Midi_event* target = nullptr;
	for (Midi_event* b = list->branches; b != nullptr; b = b->next_branch) {
		if (b->data[1] == wanted) {
			target = b;
			break;
		}
	}
	if (target == nullptr) {
		return;
	}
	current = target;
	last_event_time = target->time;
	// The events before the branch are run through the shadow state without being sent, then each
	// channel is set up once from the result. Starting in the middle thus sounds with the programs
	// and volumes that playing up to there would have left.
	for (Midi_event* e = list->events; e != nullptr && e != target; e = e->next) {
		if (e->status < 0xF0) {
			update_channel_state(e);
		}
	}
	for (int c = 0; c < 16; ++c) {
		restore_channel(c);
	}
}

Midi_sequence::~Midi_sequence() { release_events(); }

void Midi_sequence::release_events() {
	if (list != nullptr) {
		list->release();
		list = nullptr;
	}
	current = nullptr;
	// The notes belong to the list, which may be played again.
	for (Midi_event* n = sounding; n != nullptr; n = n->note.next_note) {
		n->note.sounding = false;
	}
	sounding = nullptr;
	sounding_tail = nullptr;
	note_index.clear();
	notes_sounding = 0;
}

void Midi_sequence::send(uint32_t msg) { handler->deliverSequenceEvent(sequence_id, msg); }

int64_t Midi_sequence::wait_for(const Midi_event* e, bool shorten) const {
	// Event times count 120 to the second and the clock 6000, so at speed 100 one event tick is
	// 5000 / 100 = 50 clock ticks. A distance of 24 waits 1200 ticks, or 600 at speed 200.
	const int64_t d = int64_t(e->time) - last_event_time;
	const int64_t s = std::max(speed, 1);
	int64_t wait = d * 5000 / s;
	// A setup event far from its predecessor goes out early, so the silence
	// before it is shortened; the events after keep their distance from it.
	if (shorten && d > 60 && e->is_setup_event()) {
		// With the last event at 0, a setup event at 90 and the next event at 100, the wait is 50
		// event ticks, half the way to the next one, instead of 90. If the next event is 120 or
		// more away, or there is none, the wait is half a second at speed 100.
		const Midi_event* n = e->next;
		if (n != nullptr && int64_t(n->time) - last_event_time < 120) {
			wait = ((int64_t(n->time) - last_event_time) / 2) * 5000 / s;
		} else {
			wait = 300000 / s;
		}
	}
	return wait;
}

void Midi_sequence::send_due_note_offs(uint32_t now) {
	// The chain is in note-off order, so the walk can stop at the first note that is not yet due.
	// The off message is the note-on status with velocity 0.
	while (sounding != nullptr && ticks_after(sounding->note.note_off_tick, now) <= 0) {
		Midi_event* note = sounding;
		unlink_note(note);
		send(message(note->status, note->data[0], 0));
	}
}

uint8_t Midi_sequence::scaled_volume(int c) const {
	const int64_t channel_volume = std::min<int64_t>(channels[c].volume, 127);
	const int64_t sequence_volume = std::clamp(volume, 0, 255);
	const int64_t global = std::clamp(handler->globalVolume(), 0, 100);
	// The divisor is 255 x 100, the full sequence and global volumes, so at full settings the
	// channel volume passes unchanged. A channel at 80 with sequence volume 128 and global 50
	// gives 512000 / 25500 = 20.
	return static_cast<uint8_t>(std::min<int64_t>(channel_volume * sequence_volume * global / 25500, 127));
}

void Midi_sequence::apply_volume() {
	const uint16_t mask = list != nullptr ? list->chan_mask : 0;
	for (int c = 0; c < 16; ++c) {
		if ((mask & (1u << c)) != 0) {
			send(message(uint8_t(0xB0 | c), 7, scaled_volume(c)));
		}
	}
	vol_changed = false;
}

void Midi_sequence::unlink_note(Midi_event* note) {
	if (!note->note.sounding) {
		return;
	}
	Midi_event* next = note->note.next_note;
	Midi_event* prev = note->note.prev_note;
	(prev != nullptr ? prev->note.next_note : sounding) = next;
	(next != nullptr ? next->note.prev_note : sounding_tail) = prev;
	// The index holds just the first note of each tick. If that is the one leaving, the entry
	// passes to its successor on the same tick, or goes when there is none.
	auto first = note_index.find(note->note.off_order);
	if (first != note_index.end() && first->second == note) {
		if (next != nullptr && next->note.off_order == note->note.off_order) {
			first->second = next;
		} else {
			note_index.erase(first);
		}
	}
	note->note.next_note = nullptr;
	note->note.prev_note = nullptr;
	note->note.sounding = false;
	--notes_sounding;
}

void Midi_sequence::link_note(Midi_event* note) {
	// Ordered by the note-off ticks as they lie from now, as the wrapping
	// clock compares them; of equal ticks the newest note comes first.
	unwrapped_tick += static_cast<int32_t>(last_tick - unwrapped_from);
	unwrapped_from = last_tick;
	// Map keys need an order that stays the same, which wrapping 32-bit ticks do not give, so the
	// key is the 64-bit tick. With notes ending at 500 and 700, a new one for 600 finds the 700
	// entry, goes in before it and takes 500 as its predecessor. A second note for 700 goes before
	// the first and takes over its index entry.
	const int64_t order = unwrapped_tick + static_cast<int32_t>(note->note.note_off_tick - last_tick);
	note->note.off_order = order;
	auto at = note_index.lower_bound(order);
	Midi_event* next = at != note_index.end() ? at->second : nullptr;
	Midi_event* prev = next != nullptr ? next->note.prev_note : sounding_tail;
	note->note.next_note = next;
	note->note.prev_note = prev;
	(prev != nullptr ? prev->note.next_note : sounding) = note;
	(next != nullptr ? next->note.prev_note : sounding_tail) = note;
	if (at != note_index.end() && at->first == order) {
		at->second = note;
	} else {
		note_index.emplace_hint(at, order, note);
	}
	note->note.sounding = true;
	++notes_sounding;
	notes_sounding_max = std::max(notes_sounding_max, notes_sounding);
}

void Midi_sequence::send_event(Midi_event* e) {
	const int c = e->status & 0x0F;
	const uint8_t kind = e->status & 0xF0;
	list->chan_mask |= uint16_t(1u << c);
	// The shadow is updated before anything is sent, because scaled_volume below reads the new
	// channel volume from it.
	update_channel_state(e);

	if (kind == 0xB0 && e->data[0] == 7) {
		send(message(e->status, 7, scaled_volume(c)));
		return;
	}
	if (kind == 0xA0) {
		// Key pressure replaces the stored velocity of the sounding note, so restore_channel later
		// strikes the note at the changed strength.
		for (Midi_event* n = sounding; n != nullptr; n = n->note.next_note) {
			if (n->status == (0x90 | c) && n->data[0] == e->data[0]) {
				n->note.velocity = e->data[1];
				break;
			}
		}
		send(message(e->status, e->data[0], e->data[1]));
		return;
	}
	if (kind == 0x80 || (kind == 0x90 && e->data[1] == 0)) {
		return;  // note-offs come from durations
	}
	if (kind == 0x90) {
		// This must come before the note fields are written: unlinking looks the note up by its
		// old off_order.
		unlink_note(e);  // a loop came back to a note that still sounds
		send(message(e->status, e->data[0], e->data[1]));
		e->note.velocity = e->data[1];
		// The note ends one event tick early, so the same key struck again exactly at its end gets
		// the note-off first. A length of 24 at speed 100 gives 23 x 50 = 1150 clock ticks, while
		// the event 24 ticks later is due at 1200.
		const int64_t length = (int64_t(e->len) - 1) * 5000 / std::max(speed, 1);
		e->note.note_off_tick = static_cast<uint32_t>(int64_t(last_tick) + length);
		link_note(e);
		return;
	}
	send(message(e->status, e->data[0], e->data[1]));
}

// Records a message in the shadow and sends nothing, which lets the constructor use it for skipped
// events. The volume is kept unscaled; scaling happens when it is sent.
void Midi_sequence::update_channel_state(const Midi_event* e) {
	Channel_state& s = channels[e->status & 0x0F];
	switch (e->status & 0xF0) {
	case 0xE0:
		s.pitch_bend = e->data[0] | (uint32_t(e->data[1]) << 8);
		break;
	case 0xC0:
		s.program = e->data[0] | (int32_t(e->data[1]) << 8);
		break;
	case 0xB0: {
		const uint8_t v = e->data[1];
		switch (e->data[0]) {
		case 0: s.bank_msb = v; break;
		case 1: s.modulation = v; break;
		case 33: s.modulation_lsb = v; break;
		case 4: s.foot = v; break;
		case 36: s.foot_lsb = v; break;
		case 7: s.volume = v; break;
		case 39: s.volume_lsb = v; break;
		case 9: s.balance = v; break;
		case 41: s.balance_lsb = v; break;
		case 10: s.pan = v; break;
		case 42: s.pan_lsb = v; break;
		case 11: s.expression = v; break;
		case 43: s.expression_lsb = v; break;
		case 64: s.sustain = v; break;
		case 91: s.effects = v; break;
		case 93: s.chorus = v; break;
		case 114: s.xbank = v; break;
		default: break;
		}
		break;
	}
	default:
		break;
	}
}

void Midi_sequence::send_controller_pair(int c, uint8_t coarse, uint8_t coarse_value, uint8_t fine_value) {
	send(message(uint8_t(0xB0 | c), coarse, coarse_value));
	send(message(uint8_t(0xB0 | c), uint8_t(coarse + 32), fine_value));
}

void Midi_sequence::send_channel_state(int c) {
	const Channel_state& s = channels[c];
	const uint8_t status = uint8_t(0xB0 | c);
	// The controller reset goes first, as it would undo values sent before it. After it, several
	// settings are sent only where they differ from reset_state.
	send(message(status, 121, 0));
	if (s.pitch_bend != 0x4000) {
		send(message(uint8_t(0xE0 | c), uint8_t(s.pitch_bend & 0xFF), uint8_t((s.pitch_bend >> 8) & 0xFF)));
	}
	if (s.modulation != 64 || s.modulation_lsb != 0) {
		send_controller_pair(c, 1, s.modulation, s.modulation_lsb);
	}
	if (s.foot != 0 || s.foot_lsb != 0) {
		send_controller_pair(c, 4, s.foot, s.foot_lsb);
	}
	send(message(status, 7, scaled_volume(c)));
	send(message(status, 39, s.volume_lsb));
	if (s.balance != 64 || s.balance_lsb != 0) {
		send_controller_pair(c, 9, s.balance, s.balance_lsb);
	}
	if (s.pan != 64 || s.pan_lsb != 0) {
		send_controller_pair(c, 10, s.pan, s.pan_lsb);
	}
	if (s.expression != 127 || s.expression_lsb != 0) {
		send_controller_pair(c, 11, s.expression, s.expression_lsb);
	}
	send(message(status, 64, uint8_t(s.sustain)));
	if (s.effects != 0) {
		send(message(status, 91, uint8_t(s.effects)));
	}
	if (s.chorus != 0) {
		send(message(status, 93, uint8_t(s.chorus)));
	}
	if (s.xbank != 0) {
		send(message(status, 114, uint8_t(s.xbank)));
	}
	// The bank goes before the program, since in MIDI a bank select takes effect with the next
	// program change.
	if (s.bank_msb != 0 || s.bank_lsb != 0) {
		send_controller_pair(c, 0, s.bank_msb, s.bank_lsb);
	}
	if (s.program != -1) {
		send(uint32_t(0xC0 | c) | (uint32_t(s.program & 0xFFFF) << 8));
	}
}

void Midi_sequence::restore_channel(int c) {
	send_channel_state(c);
	// Notes still on the chain are struck again with their stored velocity. Their note-off ticks
	// are left alone, so they end when they would have ended anyway.
	for (Midi_event* n = sounding; n != nullptr; n = n->note.next_note) {
		if ((n->status & 0x0F) == c) {
			send(message(n->status, n->data[0], n->note.velocity));
		}
	}
}

void Midi_sequence::silence_channel(int c) {
	// Sustain is lifted first, or a held pedal would keep the notes ringing. The notes stay on the
	// chain, so restore_channel can bring them back.
	send(message(uint8_t(0xB0 | c), 64, 0));
	for (Midi_event* n = sounding; n != nullptr; n = n->note.next_note) {
		if ((n->status & 0x0F) == c) {
			send(message(n->status, n->data[0], 0));
		}
	}
}

void Midi_sequence::pause() {
	// Only the events stop: play_due_events still sends note-offs while paused, so the chain
	// empties as the notes run out. resume sets the channels up again but does not strike the
	// silenced notes.
	paused = true;
	const uint16_t mask = list != nullptr ? list->chan_mask : 0;
	for (int c = 0; c < 16; ++c) {
		if ((mask & (1u << c)) != 0) {
			silence_channel(c);
		}
	}
}

void Midi_sequence::resume() {
	paused = false;
	const uint16_t mask = list != nullptr ? list->chan_mask : 0;
	for (int c = 0; c < 16; ++c) {
		if ((mask & (1u << c)) != 0) {
			send_channel_state(c);
		}
	}
}

int Midi_sequence::notes_on_channel(int c) const {
	if (paused) {
		return 0;
	}
	int count = 0;
	for (const Midi_event* n = sounding; n != nullptr; n = n->note.next_note) {
		if ((n->status & 0x0F) == c) {
			++count;
		}
	}
	return count;
}

void Midi_sequence::reset_channels() {
	for (int c = 0; c < 16; ++c) {
		const uint8_t status = uint8_t(0xB0 | c);
		send(message(status, 64, 0));
		send(message(status, 123, 0));
		send(message(status, 121, 0));
		channels[c] = reset_state();
	}
}

bool Midi_sequence::jump_back() {
	if (loop_num < 0) {
		return false;
	}
	const Midi_event* start = loop_event[loop_num];
	// Play goes on after the loop's start event, not at it, so the level is not opened twice and
	// its count is not set afresh.
	current = start->next;
	last_event_time = start->time;
	// A count of 0 repeats for ever; a count n plays the body n + 1 times,
	// the last jump closing the level.
	if (loop_count[loop_num] > 0 && --loop_count[loop_num] == 0) {
		--loop_num;
	}
	return true;
}

int Midi_sequence::end_of_list() {
	if (!repeat) {
		current = nullptr;
		return notes_sounding != 0 ? 1 : -1;
	}
	current = list->events;
	// A list whose events all lie at time 0 would otherwise have more due at once without end.
	// Answering 1 here ends the turn after each pass.
	if (last_event_time == 0) {
		return 1;
	}
	last_event_time = 0;
	return 2;
}

int Midi_sequence::play_due_events() {
	const uint32_t now = handler->currentTick(sequence_id);
	if (!started) {
		last_tick = now;
		started = true;
	}
	// Note-offs go out ahead of the checks below, so notes also end while the sequence is paused,
	// has speed 0 or has no events left.
	send_due_note_offs(now);
	if (vol_changed) {
		apply_volume();
	}
	if (current == nullptr) {
		return notes_sounding != 0 ? 1 : -1;
	}
	if (speed < 1 || paused) {
		return 1;
	}
	const int64_t due = ticks_after(last_tick, now) + wait_for(current, true);
	// An event up to 5 clock ticks early, less than a millisecond, is sent now.
	if (due > 5) {
		return 1;
	}
	// After a stall the sequence takes up from now instead of sending every
	// missed event at once.
	last_tick = due < -1200 ? now : static_cast<uint32_t>(int64_t(now) + due);
	// last_tick has just taken the time the event was due, not the time it was sent: at tick 1003
	// with due -3 it becomes 1000. Small delays therefore do not add up. Both halves of the
	// position must move together.
	last_event_time = current->time;
	send_due_note_offs(now);

	Midi_event* e = current;
	const uint8_t kind = e->status & 0xF0;
	bool advance = true;
	if (kind == 0xB0 && e->data[0] == 116) {
		// Four levels can be open; a loop nested deeper takes the place of the innermost one,
		// which keeps the index within the arrays.
		if (loop_num < 3) {
			++loop_num;
		}
		loop_count[loop_num] = e->data[1];
		loop_event[loop_num] = e;
	} else if (kind == 0xB0 && e->data[0] == 117) {
		// The jump sets current itself, and the step to the following event at the end must not
		// undo it.
		advance = false;
		if (loop_num < 0) {
			Midi_event* branch = list->branches;
			while (branch != nullptr && branch->data[1] != 126) {
				branch = branch->next_branch;
			}
			if (branch == nullptr) {
				const int answer = end_of_list();
				if (answer != 2) {
					return answer;
				}
			} else {
				current = branch->next;
				last_event_time = branch->time;
				if (current == nullptr) {
					const int answer = end_of_list();
					if (answer != 2) {
						return answer;
					}
				}
			}
		} else if (e->data[1] >= 64) {
			jump_back();
		} else {
			// A break: the innermost loop closes, and play goes back into
			// the loop around it.
			--loop_num;
			if (!jump_back()) {
				const int answer = end_of_list();
				if (answer != 2) {
					return answer;
				}
			}
		}
	} else if (kind == 0xB0 && e->data[0] == 119) {
		handler->storeCallbackValue(sequence_id, e->data[1]);
	} else if (e->status < 0xF0) {
		send_event(e);
	} else if (e->status == 0xF0) {
		handler->deliverSequenceSysex(sequence_id, 0xF0, e->len != 0 ? e->sysex_data() : nullptr,
		                              static_cast<uint16_t>(e->len));
	}

	if (advance) {
		current = e->next;
		if (current == nullptr && !jump_back()) {
			const int answer = end_of_list();
			if (answer != 2) {
				return answer;
			}
		}
	}
	if (current == nullptr) {
		return notes_sounding != 0 ? 1 : -1;
	}
	// 0 asks for another call at once. A setup event answers 1 even when it is due, so it waits
	// for a later round.
	if (!current->is_setup_event() && ticks_after(last_tick, now) + wait_for(current, false) <= 0) {
		return 0;
	}
	return 1;
}

int Midi_sequence::ms_until_next() {
	const uint32_t now = handler->currentTick(sequence_id);
	int64_t until = std::numeric_limits<int32_t>::max();
	if (sounding != nullptr) {
		until = ticks_after(sounding->note.note_off_tick, now);
	}
	if (speed >= 1 && current != nullptr && !paused) {
		const uint32_t base = started ? last_tick : now;
		until = std::min(until, ticks_after(base, now) + wait_for(current, true));
	}
	// Six clock ticks make a millisecond. The result is negative when something is overdue by that
	// much, and about a sixth of the largest int when nothing is pending.
	return static_cast<int>(until / 6);
}
