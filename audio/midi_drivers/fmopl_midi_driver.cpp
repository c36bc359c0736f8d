/*
 * Plays MIDI messages on an emulated FM chip by turning them into register writes, and renders the
 * chip's output as samples. Messages arrive in send, which updates per-channel state and either
 * starts, retunes or releases one of the chip's voices. A note takes its timbre from the channel's
 * instrument, or on channel 9 from the rhythm bank by note number. Levels and pitch are worked out
 * again from stored channel and voice state whenever a controller or bend changes. The device must
 * be opened first, since without a chip messages are dropped and rendering gives silence. Loaded
 * timbre libraries replace the custom banks as a whole, under the command lock.
 */
#include "audio/midi_drivers/fmopl_midi_driver.h"

#include "audio/midi_drivers/fmopl.h"
#include "files/data_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {
// Register offset of each voice's modulator; its carrier sits 3 higher, which is why the code
// below pairs 0x20 with 0x23, 0x40 with 0x43 and so on.
constexpr int operator_offset[FMOplMidiDriver::voice_count] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// The frequency numbers of the twelve notes of an octave, C first.
constexpr int frequency_number[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// The lowest and highest shifted note numbers the chip's eight blocks hold.
constexpr int lowest_note = 0;
constexpr int highest_note = 8 * 12 - 1;

// Integer square root, rounded down, by counting up. It is slow but constexpr, so level_table is
// filled at compile time; its largest argument there is 128 * 127 = 16256, giving 127.
constexpr int isqrt(int n) {
	int r = 0;
	while ((r + 1) * (r + 1) <= n) {
		++r;
	}
	return r;
}

// A loudness curve that rises steeply at first, as the ear hears levels.
struct Level_table {
	int value[128];
	constexpr Level_table() : value() {
		for (int i = 0; i < 128; ++i) {
			// Maps 0..127 onto 0..127: 1 gives 11, 32 gives 64 and 127 gives 127.
			value[i] = isqrt(128 * i);
		}
	}
};
constexpr Level_table level_table;

// Pitch-bend ratios: whole semitones, and 1/256 of a semitone.
struct Bend_ratios {
	float semitone[128];
	float fine[256];
	Bend_ratios() {
		for (int n = 0; n < 128; ++n) {
			semitone[n] = std::exp2(float(n) / 12.0f);
		}
		for (int n = 0; n < 256; ++n) {
			// 3072 is 12 * 256, so entry n raises the pitch by n/256 of a semitone, and
			// multiplying by a semitone entry adds the two intervals.
			fine[n] = std::exp2(float(n) / 3072.0f);
		}
	}
};

const Bend_ratios& bend_ratios() {
	static const Bend_ratios ratios;
	return ratios;
}

// Adds a non-negative amount, stopping at the largest int32_t. The comparison subtracts from the
// maximum instead of adding first, because signed overflow is undefined and a wrapped age would
// make the oldest voice look the youngest.
void add_age(int32_t& age, int32_t amount) {
	age = age > std::numeric_limits<int32_t>::max() - amount ? std::numeric_limits<int32_t>::max() : age + amount;
}

// The whole source, read from its start.
std::vector<uint8_t> bytes_of(IDataSource* source) {
	source->seek(0);
	std::vector<uint8_t> bytes(size_t(source->get_size()));
	if (!bytes.empty()) {
		source->read_bytes(bytes.data(), bytes.size());
	}
	if (source->has_failed()) {
		source->clear_error();
		return {};
	}
	return bytes;
}

// Creates a bank when its first timbre arrives. A null slot therefore means that the library has
// nothing for that bank, which send and program_change test for.
FMOplMidiDriver::Bank& bank_of(std::unique_ptr<FMOplMidiDriver::Bank>& slot) {
	if (!slot) {
		slot = std::make_unique<FMOplMidiDriver::Bank>();
	}
	return *slot;
}
}  // namespace

FMOplMidiDriver::FMOplMidiDriver() : LowLevelMidiDriver("FMOpl") {}

FMOplMidiDriver::~FMOplMidiDriver() {
	// A driver whose close the mixer took is no longer open, but its chip is
	// still there.
	if (chip_ != nullptr) {
		destroy_opl_chip(chip_);
		chip_ = nullptr;
	}
}

std::shared_ptr<MidiDriver> create_fmopl_driver() { return std::make_shared<FMOplMidiDriver>(); }

// The observer is kept here as well as handed to the chip, because openDevice creates a new chip
// and must install it again.
void FMOplMidiDriver::set_port_observer(std::function<void(int port, int value)> observer) {
	port_observer_ = std::move(observer);
	if (chip_ != nullptr) {
		chip_->set_port_observer(port_observer_);
	}
}

const FMOplMidiDriver::Instrument* FMOplMidiDriver::custom_instrument(int bank, int patch) const {
	if (bank < 0 || bank >= 128 || patch < 0 || patch >= 128 || !custom_[size_t(bank)]) {
		return nullptr;
	}
	return &(*custom_[size_t(bank)])[size_t(patch)];
}

void FMOplMidiDriver::reset_channels() {
	for (Channel_state& c : channels_) {
		c = Channel_state{};
		c.instrument = builtin_[0];
	}
}

int FMOplMidiDriver::openDevice() {
	// Must come before reset_channels, which gives every channel the first built-in instrument.
	builtin_ = general_midi_bank();
	for (auto& bank : custom_) {
		bank.reset();
	}
	reset_channels();
	voices_.fill(Voice{});
	// The copies describe the previous chip's registers; stale ones would leak into the bits that
	// set_voice_volume and free_voice preserve.
	shadow_.fill(0);
	if (chip_ != nullptr) {
		destroy_opl_chip(chip_);
	}
	const uint32_t rate = get_sample_rate();
	chip_ = rate <= uint32_t(std::numeric_limits<int>::max()) ? create_fmopl_chip(int(rate)) : nullptr;
	if (chip_ == nullptr) {
		return -1;
	}
	if (port_observer_) {
		chip_->set_port_observer(port_observer_);
	}
	// The instruments' waveform bytes only reach a chip with wave select on.
	write_register(0x01, 0x20);
	return 0;
}

void FMOplMidiDriver::closeDevice() {
	if (chip_ != nullptr) {
		destroy_opl_chip(chip_);
		chip_ = nullptr;
	}
	for (auto& bank : custom_) {
		bank.reset();
	}
}

void FMOplMidiDriver::renderDeviceSamples(int16_t* buffer, uint32_t frames) {
	const size_t channels = is_stereo() ? 2 : 1;
	if (chip_ == nullptr) {
		std::memset(buffer, 0, size_t(frames) * channels * sizeof(int16_t));
		return;
	}
	// The chip takes its frame count as an int, so a large unsigned request is split into blocks
	// that fit.
	constexpr uint32_t chunk = 1 << 16;
	while (frames > 0) {
		const uint32_t n = std::min(frames, chunk);
		if (channels == 2) {
			chip_->render_stereo(buffer, int(n));
		} else {
			chip_->render_mono(buffer, int(n));
		}
		buffer += size_t(n) * channels;
		frames -= n;
	}
}

// Selects the register through the address port, then writes the data port. The shadow copy lets
// later writes change some bits of a register and keep the rest, as the chip's read port does not
// return register contents. The chip must exist.
void FMOplMidiDriver::write_register(int reg, int value) {
	chip_->write_port(0, reg);
	chip_->write_port(1, value);
	shadow_[size_t(reg & 0xFF)] = uint8_t(value);
}

// Combines volume, expression and velocity into a level from 0 to 254. Adding 128 to the velocity
// narrows its effect, so a soft note keeps at least half the weight of the product. For volume
// 100, expression 127 and velocity 64, x is 2438400, the index 75, the table value 97 and the
// result 194.
int FMOplMidiDriver::voice_level(int channel, int velocity) const {
	const Channel_state& c = channels_[size_t(channel)];
	const int x = c.volume * c.expression * (velocity + 128);
	if (x >= 4129024) {
		return 254;
	}
	return 2 * level_table.value[std::min(x / 32258, 127)];
}

void FMOplMidiDriver::set_voice_volume(int v, int level) {
	const int o = operator_offset[v];
	// The chip's level field counts attenuation, so it runs backwards: level 254 gives 0
	// (loudest), 194 gives 15 and 0 gives 63.
	const int attenuation = 63 - level / 4;
	write_register(0x43 + o, (shadow_[size_t(0x43 + o)] & 0xC0) | attenuation);
	// With the connection bit set both operators are heard, so both must be attenuated. Otherwise
	// the modulator's level shapes the timbre and has to stay as the instrument set it.
	if (shadow_[size_t(0xC0 + v)] & 1) {
		write_register(0x40 + o, (shadow_[size_t(0x40 + o)] & 0xC0) | attenuation);
	}
}

// Bytes 0 to 9 of an instrument alternate modulator and carrier values, and byte 10 holds feedback
// and connection. If the low seven bits of byte 11 are not zero, just the modulator's registers
// are loaded and the others keep their contents.
void FMOplMidiDriver::write_operator(int v, const Instrument& ins) {
	const int o = operator_offset[v];
	write_register(0x20 + o, ins[0]);
	write_register(0x40 + o, ins[2]);
	write_register(0x60 + o, ins[4]);
	write_register(0x80 + o, ins[6]);
	write_register(0xE0 + o, ins[8]);
	if ((ins[11] & 0x7F) == 0) {
		write_register(0x23 + o, ins[1]);
		write_register(0x43 + o, ins[3]);
		write_register(0x63 + o, ins[5]);
		write_register(0x83 + o, ins[7]);
		write_register(0xE3 + o, ins[9]);
		write_register(0xC0 + v, ins[10]);
		write_register(0xBD, 0);
	}
}

// Sets pan, level and pitch, and keys the voice on with the last write. The instrument must
// already be loaded, since set_voice_volume reads its key-scale and connection bits from the
// shadow registers.
void FMOplMidiDriver::set_voice_frequency(int v, int note, int level, int bend, int pan) {
	// Notes beyond the chip's eight blocks are moved by octaves into them.
	while (note < lowest_note) {
		note += 12;
	}
	while (note > highest_note) {
		note -= 12;
	}
	int block = note / 12;
	int f = frequency_number[note % 12];
	if (bend != 8192) {
		// The 14-bit bend is centred on 8192 and spans two semitones each way. After doubling,
		// 8192 units make one semitone and 32 units 1/256 of one; a bend of 12288 gives exactly
		// one semitone up.
		const int b = 2 * (bend - 8192);
		const int magnitude = std::abs(b);
		const Bend_ratios& r = bend_ratios();
		float ratio = r.fine[(magnitude / 32) % 256] * r.semitone[(magnitude / 8192) % 128];
		if (b < 0) {
			ratio = 1.0f / ratio;
		}
		f = int(float(f) * ratio);
		// A bend past the lowest or highest block keeps its frequency number
		// there, which the ten bits still hold.
		if (f < 726) {
			while (f < 363 && block > 0) {
				f *= 2;
				--block;
			}
		} else {
			while (f > 725 && block < 7) {
				f /= 2;
				++block;
			}
		}
	}
	chip_->set_channel_pan(v, pan);
	set_voice_volume(v, level);
	write_register(0xA0 + v, f & 0xFF);
	// Holds the top two frequency bits, the block from bit 2 and key-on in bit 5. Note 60 without
	// bend is 363 in block 5, so 0x6B goes to the register above and 0x35 here.
	write_register(0xB0 + v, ((f >> 8) + 32 + 4 * block) & 0xFF);
}

// Clears the key-on bit but keeps pitch and block, so the note can fade through its release. The
// age is left alone and goes on growing, which lets note_on find the voice that has been free
// longest.
void FMOplMidiDriver::free_voice(int v) {
	Voice& voice = voices_[size_t(v)];
	voice.channel = -1;
	voice.note = 0;
	voice.velocity = 0;
	voice.held = false;
	write_register(0xB0 + v, shadow_[size_t(0xB0 + v)] & ~0x20);
}

void FMOplMidiDriver::update_channel_volume(int c) {
	each_voice_of(c, [&](int v, const Voice& voice) { set_voice_volume(v, voice_level(c, voice.velocity)); });
}

// Also serves as note-off, with velocity 0. Voices already playing this note on the channel are
// released first, or merely marked as held while the sustain pedal is down.
void FMOplMidiDriver::note_on(int c, int note, int velocity) {
	Channel_state& ch = channels_[size_t(c)];
	each_voice_of(c, [&](int v, Voice& voice) {
		if (voice.note != note) {
			return;
		}
		if (ch.sustain < 63) {
			free_voice(v);
		} else {
			// Extra age makes a note that sounds just because of the pedal a likelier choice when
			// a voice has to be cut.
			add_age(voice.age, 10);
			voice.held = true;
		}
	});
	if (velocity == 0 || !ch.enabled) {
		return;
	}
	for (Voice& voice : voices_) {
		add_age(voice.age, 1);
	}
	// The longest free voice, or else the oldest note, which is cut.
	int chosen = -1;
	for (int v = 0; v < voice_count; ++v) {
		const Voice& voice = voices_[size_t(v)];
		if (voice.channel < 0 && (chosen < 0 || voice.age > voices_[size_t(chosen)].age)) {
			chosen = v;
		}
	}
	if (chosen < 0) {
		chosen = 0;
		for (int v = 1; v < voice_count; ++v) {
			if (voices_[size_t(v)].age > voices_[size_t(chosen)].age) {
				chosen = v;
			}
		}
		// Keying off first matters: the envelope restarts on a change from off to on, so a voice
		// still keyed on would not attack again.
		free_voice(chosen);
	}
	// send drops channel 9 messages while the rhythm bank is missing, so this dereference relies
	// on calls coming through it.
	const Instrument& ins = c == 9 ? (*custom_[rhythm_bank])[size_t(note)] : ch.instrument;
	write_operator(chosen, ins);
	set_voice_frequency(chosen, note + ch.note_shift, voice_level(c, velocity), ch.bend, ch.pan);
	Voice& voice = voices_[size_t(chosen)];
	voice.channel = c;
	// The unshifted note is stored, so that a later note-off matches; pitch_bend adds the shift
	// again.
	voice.note = note;
	voice.age = 0;
	voice.velocity = velocity;
	voice.held = false;
}

void FMOplMidiDriver::controller(int c, int number, int value) {
	Channel_state& ch = channels_[size_t(c)];
	switch (number) {
	case 1:
		each_voice_of(c, [&](int v, const Voice&) { write_register(0x20 + operator_offset[v], value); });
		break;
	case 7:
		ch.volume = value;
		update_channel_volume(c);
		break;
	case 9:
		ch.pan = value;
		each_voice_of(c, [&](int v, const Voice&) { chip_->set_channel_pan(v, value); });
		break;
	case 11:
		ch.expression = value;
		update_channel_volume(c);
		break;
	case 64:
		ch.sustain = value;
		if (value < 63) {
			each_voice_of(c, [&](int v, const Voice& voice) {
				if (voice.held) {
					free_voice(v);
				}
			});
		}
		break;
	case 114:
		ch.custom_bank = value;
		break;
	case 121: {
		const uint32_t status = 0xB0u | uint32_t(c);
		auto set = [&](uint32_t number_, uint32_t value_) { send(status | (number_ << 8) | (value_ << 16)); };
		// Data bytes 0 and 64 make 128 * 64 = 8192, the centre position. The resets go through
		// send so that they take the same path as messages from outside.
		send((0xE0u | uint32_t(c)) | (64u << 16));
		set(0, 0);
		set(1, 64);
		set(7, 127);
		set(11, 127);
		set(9, 64);
		set(64, 0);
		set(91, 0);
		set(93, 0);
		set(114, 0);
		break;
	}
	case 123:
		for (int v = 0; v < voice_count; ++v) {
			free_voice(v);
		}
		break;
	default:
		break;
	}
}

void FMOplMidiDriver::program_change(int c, int program) {
	Channel_state& ch = channels_[size_t(c)];
	ch.program = program;
	if (ch.custom) {
		// Searches from the selected bank down to bank 0 for a filled entry, marked by bit 7 of
		// byte 11, before falling back to the built-in timbre. Sounding voices are not rewritten;
		// the new instrument is heard from the next note.
		for (int b = ch.custom_bank; b >= 0; --b) {
			if (!custom_[size_t(b)]) {
				continue;
			}
			Instrument& entry = (*custom_[size_t(b)])[size_t(program)];
			// Clearing the low bits makes write_operator load both operators for a melodic note.
			entry[11] &= 0x80;
			if (entry[11] & 0x80) {
				ch.instrument = entry;
				return;
			}
		}
	}
	ch.instrument = builtin_[size_t(program)];
}

void FMOplMidiDriver::pitch_bend(int c, int bend) {
	Channel_state& ch = channels_[size_t(c)];
	ch.bend = bend;
	each_voice_of(c, [&](int v, const Voice& voice) {
		set_voice_frequency(v, voice.note + ch.note_shift, voice_level(c, voice.velocity), bend, ch.pan);
	});
}

void FMOplMidiDriver::send(uint32_t message) {
	if (chip_ == nullptr) {
		return;
	}
	const int status = int(message & 0xFF);
	const int c = status & 0x0F;
	const int d1 = int((message >> 8) & 0x7F);
	const int d2 = int((message >> 16) & 0x7F);
	if (c == 9 && !custom_[rhythm_bank]) {
		return;
	}
	switch (status & 0xF0) {
	case 0x80:
		note_on(c, d1, 0);
		break;
	case 0x90:
		note_on(c, d1, d2);
		break;
	case 0xA0:
		each_voice_of(c, [&](int v, Voice& voice) {
			if (voice.note == d1) {
				// Stored so that later volume, expression or bend changes start from the new
				// pressure, not the original velocity.
				voice.velocity = d2;
				set_voice_volume(v, voice_level(c, d2));
			}
		});
		break;
	case 0xB0:
		controller(c, d1, d2);
		break;
	case 0xC0:
		program_change(c, d1);
		break;
	case 0xE0:
		pitch_bend(c, d1 + 128 * d2);
		break;
	default:
		break;
	}
}

// Timbre libraries.

void FMOplMidiDriver::readTimbreLibrary(IDataSource* source, int kind) {
	Banks fresh{};
	const bool custom = kind == 0 || kind == 2;
	if (source != nullptr) {
		if (kind == 2) {
			read_timbre_library(source, fresh);
		} else if (kind == 0) {
			read_timbre_records(source, fresh);
		}
	}
	{
		// The sequencer sends under this lock, so no note reads a bank
		// while it is replaced.
		std::lock_guard lock(command_lock());
		custom_.swap(fresh);
		for (Channel_state& c : channels_) {
			c.custom = custom;
		}
	}
}

void FMOplMidiDriver::read_timbre_library(IDataSource* source, Banks& banks) {
	constexpr size_t entry_size = 6;
	constexpr size_t timbre_skip = 3;  // a 16-bit length and one byte
	constexpr size_t timbre_size = 11;
	const std::vector<uint8_t> bytes = bytes_of(source);
	const size_t size = bytes.size();
	// The index is a run of six-byte entries: patch, bank and a little-endian 32-bit offset to the
	// timbre. It ends at a 0xFF patch or bank, or where the data runs out.
	for (size_t pos = 0; pos < size && size - pos >= entry_size; pos += entry_size) {
		const uint8_t patch = bytes[pos];
		const uint8_t bank = bytes[pos + 1];
		if (patch == 0xFF || bank == 0xFF) {
			break;
		}
		const size_t offset = size_t(bytes[pos + 2]) | size_t(bytes[pos + 3]) << 8 | size_t(bytes[pos + 4]) << 16 |
		                      size_t(bytes[pos + 5]) << 24;
		// The offset is compared with the size before the subtraction, which would otherwise wrap
		// round. A bad entry is skipped and the rest are still read.
		if (patch >= 128 || bank >= 128 || offset > size || size - offset < timbre_skip + timbre_size) {
			continue;
		}
		const uint8_t* t = bytes.data() + offset + timbre_skip;
		Instrument& ins = bank_of(banks[bank])[patch];
		// The source stores the modulator's five bytes, then feedback and connection, then the
		// carrier's five. This spreads them into the alternating layout: t[5] goes to ins[10] and
		// t[6] to ins[1].
		static constexpr int order[timbre_size] = {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9};
		for (size_t i = 0; i < timbre_size; ++i) {
			ins[size_t(order[i])] = t[i];
		}
		ins[11] = 0x80;
	}
}

void FMOplMidiDriver::read_timbre_records(IDataSource* source, Banks& banks) {
	constexpr size_t record_size = 48;
	const std::vector<uint8_t> bytes = bytes_of(source);
	if (bytes.empty()) {
		return;
	}
	// One count byte is followed by 48-byte records, so record 2 starts at byte 97. A truncated
	// source keeps the records that are complete.
	const size_t count = bytes[0];
	for (size_t i = 0; i < count; ++i) {
		const size_t start = 1 + i * record_size;
		if (bytes.size() < start + record_size) {
			break;
		}
		const uint8_t* r = bytes.data() + start;
		const uint8_t program = r[47];
		if (program >= 128) {
			continue;
		}
		Instrument& ins = bank_of(banks[0])[program];
		// Here both operators come before the feedback and connection byte, unlike in the other
		// format: r[5] goes to ins[1] and r[10] stays at ins[10].
		static constexpr int order[11] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9, 10};
		for (size_t k = 0; k < 11; ++k) {
			ins[size_t(order[k])] = r[k];
		}
		// Bit 7 marks the entry as filled; the low bits are kept because write_operator tests them
		// for rhythm notes.
		ins[11] = r[11] | 0x80;
	}
}
