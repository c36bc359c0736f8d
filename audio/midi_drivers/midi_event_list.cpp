/*
 * Gives track events and lists their pooled memory and turns a finished list into a standard MIDI
 * file. The last release of a list sends its whole event chain back before the list itself.
 * write_smf counts a 14-byte header and adds what write_track reports. The byte count is worked
 * out the same way with or without a destination, so a call with null gives the size in advance.
 */
#include "audio/midi_drivers/midi_event_list.h"

#include "audio/midi_drivers/xmidi_recyclable.h"
#include "files/data_source.h"

#include <cassert>
#include <cstring>
#include <iostream>
#include <mutex>

using XMidiRecyclable::Pool;

void* Midi_event::operator new(size_t size) { return XMidiRecyclable::take(Pool::events, size); }

void Midi_event::operator delete(void* block) { XMidiRecyclable::give(Pool::events, block); }

Midi_event* new_midi_event() { return new Midi_event{}; }

uint8_t* Midi_event::make_sysex_data(uint32_t n) {
	len = n;
	if (n > inline_data_size) {
		long_data = new uint8_t[n]();
		return long_data;
	}
	std::memset(short_data, 0, sizeof short_data);
	return short_data;
}

void Midi_event::release_chain(Midi_event* event) {
	while (event != nullptr) {
		Midi_event* next = event->next;
		// The status is tested as well as the length because a note-on's len is a duration. A note
		// of 100 ticks owns no buffer, and its union holds chain fields that must not be deleted
		// as a pointer.
		if (event->status >= 0xF0 && event->len > inline_data_size) {
			delete[] event->long_data;
			event->long_data = nullptr;
			event->len = 0;
		}
		event->next = nullptr;
		delete event;
		event = next;
	}
}

void* Midi_event_list::operator new(size_t size) { return XMidiRecyclable::take(Pool::lists, size); }

void Midi_event_list::operator delete(void* block) { XMidiRecyclable::give(Pool::lists, block); }

Midi_event_list* new_midi_event_list() { return new Midi_event_list{}; }

void Midi_event_list::release() {
	// fetch_sub gives the old count, so a sole holder goes from 0 to -1 and falls through to the
	// teardown.
	if (counter.fetch_sub(1, std::memory_order_acq_rel) - 1 >= 0) {
		return;
	}
	std::lock_guard lock(XMidiRecyclable::pool_mutex());
	Midi_event::release_chain(events);
	events = nullptr;
	assert(pool_link == nullptr);
	delete this;
}

uint32_t Midi_event_list::length_ticks() {
	if (length == 0) {
		int64_t longest = 0;
		for (const Midi_event* e = events; e != nullptr; e = e->next) {
			int64_t end = e->time;
			if ((e->status & 0xF0) == 0x90) {
				end += e->len;
			}
			if (end > longest) {
				longest = end;
			}
		}
		length = static_cast<uint32_t>(longest > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : longest);
	}
	return length;
}

uint32_t Midi_event_list::write_midi_vlq(ODataSource* dest, uint32_t value) {
	value &= 0x0FFFFFFF;
	uint8_t groups[4];
	uint32_t count = 0;
	// Seven-bit groups are gathered low end first and written high end first, with bit 7 set on
	// all but the last: 200 is gathered as 0x48, 0x01 and goes out as 0x81 0x48. Zero still takes
	// one byte.
	do {
		groups[count++] = static_cast<uint8_t>(value & 0x7F);
		value >>= 7;
	} while (value != 0 && count < 4);
	if (dest != nullptr) {
		for (uint32_t i = count; i-- > 0;) {
			dest->write_u8(groups[i] | (i != 0 ? 0x80u : 0u));
		}
	}
	return count;
}

uint32_t Midi_event_list::write_smf(ODataSource* dest) const {
	if (events == nullptr) {
		std::cerr << "No midi data loaded." << std::endl;
		return 0;
	}
	if (dest != nullptr) {
		dest->write_bytes("MThd", 4);
		dest->write_u32_be(6);
		dest->write_u16_be(0);
		dest->write_u16_be(1);
		dest->write_u16_be(60);
	}
	return 14 + write_track(dest);
}

uint32_t Midi_event_list::write_track(ODataSource* dest) const {
	uint64_t length_pos = 0;
	if (dest != nullptr) {
		dest->write_bytes("MTrk", 4);
		length_pos = dest->get_pos();
		dest->write_u32_be(0);
	}
	uint32_t size = 0;
	int32_t last_time = 0;
	int32_t end_time = 0;
	uint32_t last_status = 0;
	auto put = [&](uint32_t byte) {
		if (dest != nullptr) {
			dest->write_u8(byte);
		}
		++size;
	};
	for (const Midi_event* e = events; e != nullptr; e = e->next) {
		// End-of-track events are held back, wherever they stand, so that exactly one closes the
		// track after the loop. Only the time of the last one is kept.
		if (e->status == 0xFF && e->data[0] == 0x2F) {
			end_time = e->time;
			continue;
		}
		const int32_t delta = e->time > last_time ? e->time - last_time : 0;
		size += write_midi_vlq(dest, static_cast<uint32_t>(delta));
		// Running status: a channel message with the same status as the one before leaves the byte
		// out. SysEx and meta events always write theirs, and the channel message after them does
		// too, since last_status then differs.
		if (e->status != last_status || e->status >= 0xF0) {
			put(e->status);
		}
		const uint32_t kind = e->status >> 4;
		if (kind == 0xC || kind == 0xD) {
			put(e->data[0]);
		} else if (kind >= 0x8 && kind <= 0xE) {
			put(e->data[0]);
			put(e->data[1]);
		} else if (e->status >= 0xF0) {
			if (e->status == 0xFF) {
				put(e->data[0]);
			}
			size += write_midi_vlq(dest, e->len);
			if (dest != nullptr && e->len != 0) {
				dest->write_bytes(e->sysex_data(), e->len);
			}
			size += e->len;
		} else {
			std::cerr << "Not supposed to see this" << std::endl;
		}
		last_status = e->status;
		if (e->time > last_time) {
			last_time = e->time;
		}
	}
	size += write_midi_vlq(dest, end_time > last_time ? static_cast<uint32_t>(end_time - last_time) : 0);
	put(0xFF);
	put(0x2F);
	put(0x00);
	if (dest != nullptr) {
		// The chunk length is known only now, so the zero written earlier is overwritten and the
		// position put back. The destination must therefore be able to seek.
		const uint64_t end = dest->get_pos();
		dest->seek(length_pos);
		dest->write_u32_be(size);
		dest->seek(end);
	}
	return size + 8;
}
