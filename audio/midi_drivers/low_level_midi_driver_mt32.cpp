// What LowLevelMidiDriver does for an MT-32: paced SysEx, the banks of a
// timbre library, timbres uploaded into the 64 memory slots on demand, patches
// and rhythm set-ups.
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/mt32_rhythm.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "files/data_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <vector>

using Mt32::address;

namespace {
// These are linear addresses, three 7-bit bytes packed into one number, so they can be compared
// and subtracted. The rhythm range holds 340 bytes, which is 85 entries of four for keys 24 to
// 108. Patch memory holds 128 entries of 8 bytes, timbre memory 64 slots of 256.
constexpr uint32_t rhythm_start = address(0x03, 0x01, 0x10);
constexpr uint32_t rhythm_end = address(0x03, 0x03, 0x63);
constexpr uint32_t patch_memory_start = address(0x05, 0x00, 0x00);
constexpr uint32_t patch_memory_end = address(0x05, 0x07, 0x7F);
constexpr uint32_t timbre_memory_start = address(0x08, 0x00, 0x00);
constexpr uint32_t timbre_memory_end = address(0x08, 0x7F, 0x7F);

bool within(uint32_t a, uint32_t first, uint32_t last) { return a >= first && a <= last; }

// The data begins after the 0xF0 status byte. A match promises only four bytes, so callers check
// the length again before they read the address in bytes 4 to 6.
bool is_roland_dt1(const uint8_t* data, uint32_t length) {
	return length >= 4 && data[0] == 0x41 && data[1] == 0x10 && data[2] == 0x16 && data[3] == 0x12;
}

// Group 0 here runs over all 128 built-in timbres; setPatchBank splits it into the two device
// groups of 64 when it sends the patch.
constexpr Mt32Patch default_patch(uint8_t patch) { return {0, patch, 24, 50, 24, 0, 1, 0}; }

// The time a message takes on a 31250 baud line (3125 bytes a second).
int64_t transfer_ms(uint32_t bytes) { return static_cast<int64_t>((double(bytes) * 1000.0 + 40.0) / 3125.0); }
}  // namespace

// The slot table is not touched, so a caller must also clear mt32_slots, whose entries name
// timbres in these banks.
void LowLevelMidiDriver::free_banks() {
	for (auto& bank : patch_banks) {
		bank.reset();
	}
	for (auto& bank : timbre_banks) {
		bank.reset();
	}
	for (auto& setup : rhythm_temp) {
		setup.reset();
	}
}

const Mt32Patch* LowLevelMidiDriver::patch_entry(int bank, int patch) const {
	if (!has_patch_bank(bank) || patch < 0 || patch > 127) {
		return nullptr;
	}
	const auto& entry = (*patch_banks[size_t(bank)])[size_t(patch)];
	return entry ? &*entry : nullptr;
}

// Null stands for an index out of range, a bank that is not loaded and an empty entry alike, so
// one test covers them.
const Mt32Timbre* LowLevelMidiDriver::timbre_entry(int bank, int timbre) const {
	if (bank < 0 || bank > 127 || timbre < 0 || timbre > 127 || !timbre_banks[size_t(bank)]) {
		return nullptr;
	}
	const auto& entry = (*timbre_banks[size_t(bank)])[size_t(timbre)];
	return entry ? &*entry : nullptr;
}

void LowLevelMidiDriver::pace_sysex() {
	// A real MT-32 takes messages no faster than its line carries them;
	// synthesisers in the mix take them at once.
	if (!producesSamples()) {
		sleep_until_ms(next_sysex_ms);
	}
}

// Frames a write to device memory: four header bytes, three address bytes, the data, a checksum
// and the closing 0xF7, hence length + 9. Null data sends zeros, since the buffer starts out
// cleared.
void LowLevelMidiDriver::send_mt32_sysex(uint32_t base, uint32_t offset, uint32_t length, const uint8_t* data) {
	const uint32_t linear = address(base) + offset;
	std::vector<uint8_t> message(length + 9, 0);
	message[0] = 0x41;
	message[1] = 0x10;
	message[2] = 0x16;
	message[3] = 0x12;
	// The offset is added before the split into 7-bit bytes, so carries come out right: slot 1 of
	// timbre memory is 08 00 00 plus 256, sent as 08 02 00.
	message[4] = uint8_t((linear >> 14) & 0x7F);
	message[5] = uint8_t((linear >> 7) & 0x7F);
	message[6] = uint8_t(linear & 0x7F);
	if (data != nullptr && length != 0) {
		std::memcpy(message.data() + 7, data, length);
	}
	uint32_t sum = 0;
	for (uint32_t i = 4; i < 7 + length; ++i) {
		sum += message[i];
	}
	// Address, data and checksum must add up to a multiple of 128. Writing 1 to 7F 00 00 sums to
	// 128, so the checksum is 0; without the zero case it would be 128, which is no 7-bit data
	// byte.
	sum %= 128;
	message[7 + length] = uint8_t(sum != 0 ? 128 - sum : 0);
	message[8 + length] = 0xF7;

	pace_sysex();
	note_message_sent();
	sendSysexData(0xF0, message.data(), uint16_t(std::min<uint32_t>(length + 9, 0xFFFF)));
	// Only the earliest time for the next message is noted, so the wait falls on the next sender.
	// An 8-byte patch counts as 19 bytes, giving 6 ms.
	next_sysex_ms = steady_ms() + transfer_ms(length + 11);
}

void LowLevelMidiDriver::handle_mt32_sysex(uint8_t status, const uint8_t* data, uint16_t length) {
	if (!is_roland_dt1(data, length)) {
		return;
	}
	// While a timbre library plays, its timbres, patches and rhythm set-ups
	// are kept by the banks and sent when needed.
	if (timbre_library && length > 7) {
		// Writes to areas not listed here, such as the display at 20 00 00, still go through to
		// the device.
		const uint32_t start = address(data[4], data[5], data[6]);
		if (within(start, address(0x06, 0, 0), timbre_memory_end) ||
		    within(start, address(0x04, 0, 0), address(0x04, 0x0F, 0x7F)) ||
		    within(start, patch_memory_start, patch_memory_end) ||
		    within(start, address(0x03, 0, 0), address(0x03, 0, 0x7F)) || within(start, rhythm_start, rhythm_end)) {
			return;
		}
	}
	pace_sysex();
	note_message_sent();
	sendSysexData(status, data, length);
	next_sysex_ms = steady_ms() + transfer_ms(uint32_t(length) + 2);
}

// Gives a timbre that is in a bank but not in the device one of the 64 slots and sends it. When
// every slot is taken and none may be evicted it returns silently with slot still -1, so callers
// must look at slot afterwards.
void LowLevelMidiDriver::uploadTimbre(int bank, int timbre) {
	if (timbre_entry(bank, timbre) == nullptr) {
		std::cerr << "LLMD: No bank loaded in uploadTimbre" << std::endl;
		return;
	}
	Mt32Timbre& t = *(*timbre_banks[size_t(bank)])[size_t(timbre)];
	if (t.slot != -1) {
		std::cerr << "LLMD: Timbre already loaded in uploadTimbre" << std::endl;
		return;
	}
	// A free slot is taken before anything is evicted; -1 as the bank marks it free.
	int slot = -1;
	for (int i = 0; i < 64; ++i) {
		if (mt32_slots[size_t(i)].first == -1) {
			slot = i;
			break;
		}
	}
	if (slot == -1) {
		// Evict the least recently uploaded timbre that no rhythm key holds
		// and that no patch of the bank being uploaded plays.
		uint32_t oldest = 0;
		for (int i = 0; i < 64; ++i) {
			const auto [b, n] = mt32_slots[size_t(i)];
			const Mt32Timbre* candidate = timbre_entry(b, n);
			if (candidate == nullptr || candidate->locked != 0 || patch_bank_current[size_t(n)] == bank) {
				continue;
			}
			if (slot == -1 || candidate->time < oldest) {
				slot = i;
				oldest = candidate->time;
			}
		}
		if (slot == -1) {
			return;
		}
		// The evicted timbre has to forget its slot. Otherwise setPatchBank would take it as still
		// loaded and point a patch at the newcomer's sound.
		const auto [b, n] = mt32_slots[size_t(slot)];
		(*timbre_banks[size_t(b)])[size_t(n)]->slot = -1;
	}
	mt32_slots[size_t(slot)] = {bank, timbre};
	t.slot = slot;
	t.time = get_current_time();
	t.locked = 0;
	send_mt32_sysex(0x080000, uint32_t(slot) * 256, Mt32Timbre::data_size, t.data);
}

// Writes one entry of the device's patch memory from the given bank, or the built-in patch for
// bank -1. Bank entries hold their own group numbers, so the copy p is translated to device groups
// and slots and the stored entry stays as it was.
void LowLevelMidiDriver::setPatchBank(int bank, int patch) {
	if (bank < -1 || bank > 127) {
		std::cerr << "LLMD: Invalid bank in setPatchBank" << std::endl;
		return;
	}
	if (patch < 0 || patch > 127) {
		std::cerr << "LLMD: Invalid patch in setPatchBank" << std::endl;
		return;
	}
	Mt32Patch p;
	if (bank == -1) {
		// The built-in timbres form two groups of 64: patch 70 becomes group 1, timbre 6.
		p = default_patch(uint8_t(patch > 63 ? patch - 64 : patch));
		p.timbre_group = patch > 63 ? 1 : 0;
	} else {
		if (!has_patch_bank(bank)) {
			std::cerr << "LLMD: Patch bank doesn't exist in setPatchBank" << std::endl;
			return;
		}
		const Mt32Patch* entry = patch_entry(bank, patch);
		if (entry == nullptr) {
			std::cerr << "LLMD: Patch not loaded in setPatchBank" << std::endl;
			return;
		}
		p = *entry;
		const uint8_t group = p.timbre_group;
		// In the banks 0xFF stands for device group 3, 0 for the built-in timbres 0 to 127, and 1
		// to 127 for the timbre bank of that number, whose timbres reach the device as group 2.
		if (group == 0xFF) {
			p.timbre_group = 3;
		} else if (group == 0) {
			if (p.timbre_num > 63) {
				p.timbre_group = 1;
				p.timbre_num = uint8_t(p.timbre_num - 64);
			}
		} else {
			// Groups 128 to 254 name no bank: as a missing timbre.
			const Mt32Timbre* t = group <= 127 ? timbre_entry(group, p.timbre_num) : nullptr;
			if (t == nullptr) {
				std::cerr << "LLMD: Timbre not loaded in setPatchBank" << std::endl;
				return;
			}
			if (t->slot == -1) {
				uploadTimbre(group, p.timbre_num);
			}
			p.timbre_group = 2;
			// The slot is read again because uploadTimbre may have found none.
			if (t->slot == -1) {
				std::cerr << "LLMD: Timbre failed to upload" << std::endl;
				return;
			}
			p.timbre_num = uint8_t(t->slot);
		}
	}
	// Recorded only once nothing can fail any more: after an early return the old bank stands, and
	// the next precache sees the difference and tries again.
	patch_bank_current[size_t(patch)] = bank;
	send_mt32_sysex(0x050000, uint32_t(patch) * 8, 8, reinterpret_cast<const uint8_t*>(&p));
}

// Sends the set-up waiting for a rhythm key, once: the entry is cleared after sending, so later
// notes on that key cost nothing. After a failure it stays and the next call tries again.
void LowLevelMidiDriver::loadRhythmTemp(int key) {
	if (key < 0 || key > 127 || !rhythm_temp[size_t(key)]) {
		return;
	}
	std::array<uint8_t, 4> setup = *rhythm_temp[size_t(key)];
	// Numbers up to 63 name timbres of bank 2, where read_timbre_bank puts uploaded ones, and must
	// be replaced by the real slot. Higher numbers are sent as they are.
	if (setup[0] <= 63) {
		if (timbre_entry(2, setup[0]) == nullptr) {
			std::cerr << "LLMD: Timbre not loaded in loadRhythmTemp" << std::endl;
			return;
		}
		Mt32Timbre& t = *(*timbre_banks[2])[setup[0]];
		if (t.slot == -1) {
			uploadTimbre(2, setup[0]);
		}
		// No slot: the set-up waits for one rather than naming slot -1.
		if (t.slot == -1) {
			std::cerr << "LLMD: Timbre failed to upload" << std::endl;
			return;
		}
		// The lock keeps uploadTimbre from evicting this timbre while the device's rhythm set-up
		// names its slot. It must come after the upload, which clears it.
		t.locked = 1;
		setup[0] = uint8_t(t.slot);
	}
	// The table starts at key 24 with four bytes a key, so key 36 lies at offset 48.
	// read_timbre_bank fills no entry below 24.
	send_mt32_sysex(0x030110, uint32_t(key - 24) * 4, 4, setup.data());
	rhythm_temp[size_t(key)].reset();
}

// Moves timbres, patches and rhythm set-ups out of the event list into the banks and unlinks their
// messages, so that they are sent only on demand. Remaining Roland messages and other events are
// spaced 12 ticks apart in their old order.
void LowLevelMidiDriver::read_timbre_bank(Midi_event_list* list) {
	int32_t counter = 0;
	Midi_event** link = &list->events;
	while (*link != nullptr) {
		Midi_event* e = *link;
		bool remove = false;
		if (e->status == 0xF0 && e->len > 7 && is_roland_dt1(e->sysex_data(), e->len)) {
			const uint8_t* d = e->sysex_data();
			const uint32_t start = address(d[4], d[5], d[6]);
			// Nine bytes are not data: the header, the address, the checksum and the closing 0xF7.
			const uint32_t data_length = e->len >= 9 ? e->len - 9 : 0;
			const uint32_t end = start + data_length;
			const uint8_t* payload = d + 7;
			if (within(start, timbre_memory_start, timbre_memory_end)) {
				if (!timbre_banks[2]) {
					timbre_banks[2] = std::make_unique<Timbre_bank>();
				}
				// The device's own slot number becomes the index in bank 2: address 08 02 00 gives
				// 256 / 256 = 1. Slot -1 marks it as not uploaded yet.
				Mt32Timbre t{};
				t.slot = -1;
				// A short message gives only the bytes it has.
				std::memcpy(t.data, payload, std::min<uint32_t>(data_length, Mt32Timbre::data_size));
				(*timbre_banks[2])[(start - timbre_memory_start) / 256] = t;
				remove = true;
			} else if (start > timbre_memory_end) {
			} else if (within(start, patch_memory_start, patch_memory_end)) {
				if (!patch_banks[0]) {
					patch_banks[0] = std::make_unique<Patch_bank>();
				}
				for (uint32_t a = start; a + 8 <= end && a + 7 <= patch_memory_end; a += 8) {
					Mt32Patch p;
					std::memcpy(&p, payload + (a - start), sizeof p);
					// Turns device groups into those of the banks, the reverse of setPatchBank:
					// group 1, timbre 5 becomes group 0, timbre 69. Group 2 needs no change, as
					// uploaded timbres sit in bank 2.
					if (p.timbre_group == 1) {
						p.timbre_group = 0;
						p.timbre_num = uint8_t(p.timbre_num + 64);
					} else if (p.timbre_group == 3) {
						p.timbre_group = 0xFF;
					}
					const uint32_t index = (a - patch_memory_start) / 8;
					(*patch_banks[0])[index] = p;
					// -1 differs from bank 0, so precache will send this new patch when a list
					// first uses it.
					patch_bank_current[index] = -1;
				}
				remove = true;
			} else if (within(start, address(0x05, 0x08, 0), address(0x05, 0x7F, 0x7F))) {
			} else if (within(start, address(0x06, 0, 0), address(0x07, 0x7F, 0x7F))) {
				remove = true;
			} else if (end > rhythm_start - 1 && start <= rhythm_end) {
				// A message may begin before the rhythm area; entries below it are skipped and a
				// partial last entry is dropped.
				for (uint32_t a = start; a + 4 <= end && a + 3 <= rhythm_end; a += 4) {
					if (a < rhythm_start) {
						continue;
					}
					std::array<uint8_t, 4> setup;
					std::memcpy(setup.data(), payload + (a - start), 4);
					rhythm_temp[24 + (a - rhythm_start) / 4] = setup;
				}
				remove = true;
			} else if (within(start, address(0x04, 0, 0), address(0x04, 0x0F, 0x7F)) ||
			           within(start, address(0x03, 0, 0), address(0x03, 0, 0x7F))) {
				remove = true;
			}
			if (!remove) {
				e->time = counter;
				counter += 12;
			}
		} else if (e->status != 0xF0) {
			e->time = counter;
			if (e->status != 0xFF) {
				counter += 12;
			}
		}
		if (remove) {
			*link = e->next;
			// Cut loose first, so that the chain released is this one event and not the remainder
			// of the list.
			e->next = nullptr;
			Midi_event::release_chain(e);
		} else {
			link = &e->next;
		}
	}
	list->length = 0;  // the times changed: measured again when asked
}

// Reads a library that opens with an index of 6-byte records: patch, bank and a 32-bit offset to
// the timbre. 0xFF as patch or bank ends the index. Each timbre goes into the bank and number its
// record names, with a patch pointing to it.
void LowLevelMidiDriver::read_patch_data(IDataSource* source) {
	const uint64_t size = source->get_size();
	for (uint32_t n = 0;; ++n) {
		if (source->get_pos() >= size) {
			break;
		}
		source->seek(uint64_t(n) * 6);
		const uint32_t patch = source->read_u8();
		const uint32_t bank = source->read_u8();
		if (patch == 0xFF || bank == 0xFF) {
			break;
		}
		// The check below compares offset with size before subtracting, since the unsigned
		// difference would wrap for an offset past the end.
		const uint32_t offset = source->read_u32();
		// A record naming no patch or bank, or a timbre that is not all in
		// the file, is passed over.
		if (patch >= 128 || bank >= 128 || offset > size || size - offset < 2 + Mt32Timbre::data_size) {
			continue;
		}
		source->seek(offset);
		const uint32_t record_size = source->read_u16();
		std::string name;
		source->read_string(name, 10);
		// An odd size is only reported; the timbre is still read at its fixed length.
		if (record_size != 248) {
			std::cout << "LLMD: Patch " << n << " = " << bank << ":" << patch << " @ " << offset
			          << ". Bad size:" << record_size << std::endl;
		}
		source->seek(offset + 2);
		if (!timbre_banks[bank]) {
			timbre_banks[bank] = std::make_unique<Timbre_bank>();
		}
		if (!patch_banks[bank]) {
			patch_banks[bank] = std::make_unique<Patch_bank>();
		}
		Mt32Patch p = default_patch(uint8_t(patch));
		p.timbre_group = uint8_t(bank);
		(*patch_banks[bank])[patch] = p;
		Mt32Timbre t{};
		t.slot = -1;
		source->read_bytes(t.data, Mt32Timbre::data_size);
		(*timbre_banks[bank])[patch] = t;
	}
}

// Uploads ahead of playing what a list will need, by walking its events as a player would, or
// without a list as many timbres as there are slots.
void LowLevelMidiDriver::precache(Midi_event_list* list) {
	send_mt32_sysex(0x200000, 0, 20, reinterpret_cast<const uint8_t*>(" Precaching Timbres "));
	if (list != nullptr) {
		std::array<int, 16> banks{};
		for (const Midi_event* e = list->events; e != nullptr; e = e->next) {
			const int c = e->status & 0x0F;
			switch (e->status & 0xF0) {
			case 0xB0:
				// Controller 114 picks the patch bank for its channel; program changes after it
				// use that bank, and channels without one use bank 0.
				if (e->data[0] == 114) {
					banks[size_t(c)] = e->data[1];
				}
				break;
			case 0xC0:
				if (has_patch_bank(0) && e->data[0] < 128 && banks[size_t(c)] != patch_bank_current[e->data[0]]) {
					setPatchBank(banks[size_t(c)], e->data[0]);
				}
				break;
			case 0x90:
				// Channel 9 is the rhythm channel, where the note number picks the drum.
				if (c == 9) {
					loadRhythmTemp(e->data[0]);
				}
				break;
			default:
				break;
			}
		}
		return;
	}
	// Counts attempts, not successes, and stops at 64, the number of slots.
	int calls = 0;
	for (int b = 0; b < 128 && calls < 64; ++b) {
		for (int t = 0; t < 128 && calls < 64; ++t) {
			if (timbre_entry(b, t) != nullptr) {
				uploadTimbre(b, t);
				++calls;
			}
		}
	}
	for (int p = 0; p < 128; ++p) {
		const Mt32Patch* entry = patch_entry(0, p);
		if (entry != nullptr && entry->timbre_group >= 2 && entry->timbre_group <= 127) {
			setPatchBank(0, p);
		}
	}
}

void LowLevelMidiDriver::send_closing_sysex() {
	send_mt32_sysex(0x200000, 0, 20, reinterpret_cast<const uint8_t*>("Poor Poor Avatar... "));
	const uint8_t reset = 1;
	send_mt32_sysex(0x7F0000, 0, 1, &reset);
}

// Replaces the timbre library: stops all sequences, rebuilds the banks under the queue lock, then
// plays the messages left over as sequence 3.
void LowLevelMidiDriver::readTimbreLibrary(IDataSource* source, int kind) {
	for (int n = 0; n < sequence_slots; ++n) {
		MidiCommand finish;
		finish.type = MidiCommand::CMD_FINISH;
		finish.sequence = n;
		post_command(finish);
	}
	if (!waitTillNoComMessages(10000)) {
		return;
	}
	std::unique_ptr<XMidiFile> reader;
	Midi_event_list* list = nullptr;
	{
		std::lock_guard lock(queue_lock);
		free_banks();
		mt32_slots.fill({-1, -1});
		for (auto& row : bank_sel) {
			row.fill(0);
		}
		patch_bank_current.fill(-1);

		patch_banks[0] = std::make_unique<Patch_bank>();
		for (int p = 0; p < 128; ++p) {
			(*patch_banks[0])[size_t(p)] = default_patch(uint8_t(p));
		}
		for (const Mt32::Rhythm_key& k : Mt32::default_rhythm) {
			const uint8_t setup[4] = {k.timbre, k.level, k.pan, k.reverb};
			send_mt32_sysex(0x030110, uint32_t(k.key - 24) * 4, 4, setup);
		}

		int conversion;
		switch (kind) {
		case 1:
			conversion = XMidiFile::convert_custom_timbres;
			break;
		case 3:
			// The index is read first, then the error state and position are reset so that
			// XMidiFile can parse the same source from its start.
			if (source != nullptr) {
				read_patch_data(source);
				source->clear_error();
				source->seek(0);
			}
			conversion = XMidiFile::convert_mt32_setup;
			break;
		case 4:
			conversion = XMidiFile::convert_mt32_timbres;
			break;
		case 5:
			conversion = XMidiFile::convert_mt32_timbres_other;
			break;
		default:
			// An unknown kind leaves the banks emptied, with only default patches and rhythm in
			// place.
			return;
		}
		reader = std::make_unique<XMidiFile>(source, conversion, getName());
		list = reader->event_list(0);
		// Taken apart under the lock: after it, only the steps use the banks.
		if (list != nullptr) {
			read_timbre_bank(list);
		}
	}
	if (list != nullptr) {
		timbre_library = true;
		// The list comes from reader, which is destroyed on return; the extra count keeps the
		// events alive for the queued play command.
		list->increment_counter();
		MidiCommand play;
		play.type = MidiCommand::CMD_PLAY;
		play.sequence = 3;
		play.list = list;
		play.repeat = false;
		play.volume = 255;
		play.branch = 0;
		post_command(play);
		if (kind == 5) {
			MidiCommand speed;
			speed.type = MidiCommand::CMD_SPEED;
			speed.sequence = 3;
			speed.speed = 100;
			post_command(speed);
		}
		// The queue must drain before playing[3] is polled, or the loop could see 0 before the
		// sequence has begun.
		if (precacheTimbresOnStartup && waitTillNoComMessages(10000)) {
			// The upload plays at the mixer's pace, seconds of it in the game:
			// a thread that only yields would hold a core all that time.
			while (playing[3] != 0 && initialized) {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			timbre_library = false;
			MidiCommand all;
			all.type = MidiCommand::CMD_PRECACHE;
			all.sequence = -1;
			post_command(all);
		}
	}
}
