/*
 * Packs game objects into the byte records exchanged with the map editor, and unpacks them again.
 * Each sender fills a Record_writer in a fixed field order and sends the result, and the decoder
 * of that kind reads the same order through a Record_reader, so the two must be changed together.
 * Numbers are stored low byte first, and texts as a 32-bit length and their bytes. The writer
 * remembers an overflow until send, while a decoder returns true only if every field was there and
 * no bytes are left over. After a false result the output may be partly filled and must not be
 * used.
 */
#include "tools/editor_records.h"

#include "tools/editor_server.h"

#include <cstring>
#include <vector>

namespace {
enum Record_kind { object_kind, container_kind, egg_kind, barge_kind, npc_kind, status_kind };
constexpr int message_container = 40;
constexpr int message_barge = 36;

// put_length_string: the text up to its first zero byte as a 32-bit length
// and its bytes, at the write position, which moves past them; false (the
// position kept) when the record's buffer has no room.
bool put_length_string(unsigned char* buffer, size_t size, size_t& pos, const std::string& text) {
	const size_t n = std::strlen(text.c_str());
	// The tests are ordered so that no unsigned subtraction goes below zero. With a size of 1000
	// and a text of 10 bytes, the last position accepted is 986.
	if (n > size || size - n < 4 || pos > size - n - 4) {
		return false;
	}
	for (int i = 0; i < 4; i++) {
		buffer[pos + static_cast<size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
	}
	std::memcpy(buffer + pos + 4, text.data(), n);
	pos += 4 + n;
	return true;
}

// get_length_string: a 32-bit length and that many bytes at the read
// position, which moves past them; false when they reach past the length.
bool get_length_string(const unsigned char* data, size_t length, size_t& pos, std::string& text) {
	if (pos > length || length - pos < 4) {
		return false;
	}
	const uint32_t n = uint32_t{data[pos]} | uint32_t{data[pos + 1]} << 8 | uint32_t{data[pos + 2]} << 16 |
	                   uint32_t{data[pos + 3]} << 24;
	// Compares the length with the bytes left, not with a sum that could wrap. With 20 bytes, a
	// position of 10 and a length of 7, only 6 remain, so the text is refused before anything is
	// copied.
	if (n > length - pos - 4) {
		return false;
	}
	text.assign(reinterpret_cast<const char*>(data + pos + 4), n);
	pos += 4 + n;
	return true;
}

// Each kind of record is built in a buffer of its own, as large as a frame
// can carry; a record that would not fit is refused whole.
template <int Kind> unsigned char* record_buffer() {
	static unsigned char buffer[editor_max_payload];
	return buffer;
}

// Appends fields to a buffer it does not own. After an overflow later calls may still write, but
// the flag stays set and send refuses the record, so callers need not check each field.
class Record_writer {
public:
	explicit Record_writer(unsigned char* buffer) : buffer(buffer) {}
	// Stores the low byte only. The wider writers are built on it, so its check covers them as
	// well.
	void put8(uint32_t v) {
		if (pos >= size) {
			overflow = true;
			return;
		}
		buffer[pos++] = static_cast<unsigned char>(v);
	}
	// Low byte first: 0x01020304 goes out as 04 03 02 01.
	void put32(uint32_t v) {
		for (int i = 0; i < 4; i++) {
			put8(v >> (8 * i));
		}
	}
	void put16(uint32_t v) {
		put8(v);
		put8(v >> 8);
	}
	void put64(uint64_t v) {
		put32(static_cast<uint32_t>(v));
		put32(static_cast<uint32_t>(v >> 32));
	}
	void put_text(const std::string& text) {
		if (!put_length_string(buffer, size, pos, text)) {
			overflow = true;
		}
	}
	// Returns -1 without sending anything after an overflow, and otherwise what
	// editor_send_message returns. Only the bytes written so far are sent, so leftovers of an
	// earlier record do not go out.
	int send(int connection, int type) const {
		if (overflow) {
			return -1;
		}
		return editor_send_message(connection, type, buffer, static_cast<int>(pos));
	}

private:
	unsigned char* buffer;
	size_t size = editor_max_payload;
	size_t pos = 0;
	bool overflow = false;
};

// Reads fields in order from bytes it does not own. The position never passes the length, so
// length - pos cannot wrap, and a failed read of a single number leaves the position alone. A
// negative length counts as empty.
class Record_reader {
public:
	Record_reader(const unsigned char* data, int length) : data(data), length(length > 0 ? size_t(length) : 0) {}
	bool get32(uint32_t& v) {
		if (length - pos < 4) {
			return false;
		}
		v = uint32_t{data[pos]} | uint32_t{data[pos + 1]} << 8 | uint32_t{data[pos + 2]} << 16 |
		    uint32_t{data[pos + 3]} << 24;
		pos += 4;
		return true;
	}
	bool get_int16(int& v) {
		if (length - pos < 2) {
			return false;
		}
		// The cast extends the sign, so ff ff becomes -1 and not 65535.
		v = static_cast<int16_t>(data[pos] | data[pos + 1] << 8);
		pos += 2;
		return true;
	}
	// Writes the output even on failure, setting it to 0.
	bool get_int(int& v) {
		uint32_t u = 0;
		const bool ok = get32(u);
		v = static_cast<int32_t>(u);
		return ok;
	}
	// Reads the low half first, as put64 writes it. If only the high half is missing, the position
	// has already moved past the low one.
	bool get64(uint64_t& v) {
		uint32_t lo = 0;
		uint32_t hi = 0;
		const bool ok = get32(lo) && get32(hi);
		v = uint64_t{lo} | uint64_t{hi} << 32;
		return ok;
	}
	bool get8(uint8_t& v) {
		if (pos >= length) {
			return false;
		}
		v = data[pos++];
		return true;
	}
	bool get_text(std::string& text) { return get_length_string(data, length, pos, text); }
	// The decoders finish with this test, so a record with extra bytes is refused as firmly as a
	// short one.
	bool at_end() const { return pos == length; }

private:
	const unsigned char* data;
	size_t length;
	size_t pos = 0;
};

// The start shared by object and container records: the handle (8 bytes), six 32-bit numbers and
// the name, 36 bytes plus the text.
void put_object_fields(Record_writer& out, const Game_object* obj, int tx, int ty, int lift, int shape, int frame,
                       int quality, const std::string& name) {
	out.put64(editor_object_handle(obj));
	for (const int v : {tx, ty, lift, shape, frame, quality}) {
		out.put32(static_cast<uint32_t>(v));
	}
	out.put_text(name);
}

bool get_object_fields(Record_reader& in, Editor_object_fields& out) {
	// The && chain evaluates from left to right, which fixes the read order, and it stops at the
	// first field that is missing.
	return in.get64(out.handle) && in.get_int(out.tx) && in.get_int(out.ty) && in.get_int(out.lift) &&
	       in.get_int(out.shape) && in.get_int(out.frame) && in.get_int(out.quality) &&
	       in.get_text(out.name);
}
} // namespace

// The handle is the object's address as a number, widened to 64 bits so that its size in the
// record is the same on every platform. It serves for comparison: object_by_handle looks for a
// live object with the same value and treats 0 as no object.
uint64_t editor_object_handle(const Game_object* obj) {
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(obj));
}

// The message type is the caller's choice, and every type sent through here shares the one object
// buffer.
int editor_send_object(int connection, int type, const Game_object* obj, int tx, int ty, int lift, int shape,
                       int frame, int quality, const std::string& name) {
	Record_writer out(record_buffer<object_kind>());
	put_object_fields(out, obj, tx, ty, lift, shape, frame, quality, name);
	return out.send(connection, type);
}

int editor_send_container(int connection, const Game_object* obj, int tx, int ty, int lift, int shape, int frame,
                          int quality, const std::string& name, int hit_points, bool invisible, bool okay_to_take) {
	Record_writer out(record_buffer<container_kind>());
	put_object_fields(out, obj, tx, ty, lift, shape, frame, quality, name);
	// Hit points travel as a single byte, so the record carries 0 to 255.
	out.put8(static_cast<uint32_t>(hit_points));
	out.put8(invisible ? 1 : 0);
	out.put8(okay_to_take ? 1 : 0);
	return out.send(connection, message_container);
}

bool decode_object_record(const unsigned char* data, int length, Editor_object_fields& out) {
	Record_reader in(data, length);
	return get_object_fields(in, out) && in.at_end();
}

bool decode_container_record(const unsigned char* data, int length, Editor_container_fields& out) {
	Record_reader in(data, length);
	uint8_t hps = 0;
	uint8_t invisible = 0;
	uint8_t take = 0;
	if (!get_object_fields(in, out) || !in.get8(hps) || !in.get8(invisible) || !in.get8(take)) {
		return false;
	}
	// The three extra fields are copied only once all of them have been read. Any nonzero byte
	// counts as true.
	out.hit_points = hps;
	out.invisible = invisible != 0;
	out.okay_to_take = take != 0;
	return in.at_end();
}

// The fixed part is 64 bytes: handle 8, nine numbers 36, four flags 4, three data values 12 and
// the text's length 4. The usecode name follows its length.
int editor_send_egg(int connection, const Game_object* egg, const Editor_egg_data& d) {
	Record_writer out(record_buffer<egg_kind>());
	out.put64(editor_object_handle(egg));
	for (const int v : {d.tx, d.ty, d.lift, d.shape, d.frame, d.type, d.criteria, d.probability, d.distance}) {
		out.put32(static_cast<uint32_t>(v));
	}
	for (const bool flag : {d.nocturnal, d.once, d.hatched, d.auto_reset}) {
		out.put8(flag ? 1 : 0);
	}
	for (const int v : {d.data1, d.data2, d.data3}) {
		out.put32(static_cast<uint32_t>(v));
	}
	out.put_text(d.usecode_name);
	return out.send(connection, editor_msg_egg_record);
}

bool decode_egg_record(const unsigned char* data, int length, Editor_egg_data& out) {
	if (!data) {
		return false;
	}
	Record_reader in(data, length);
	uint8_t flags[4] = {};
	bool ok = in.get64(out.handle);
	for (int* field : {&out.tx, &out.ty, &out.lift, &out.shape, &out.frame, &out.type, &out.criteria,
	                   &out.probability, &out.distance}) {
		// Testing ok first stops all reading after the first failure, so later fields are not
		// filled from the wrong offsets.
		ok = ok && in.get_int(*field);
	}
	for (uint8_t& flag : flags) {
		ok = ok && in.get8(flag);
	}
	out.nocturnal = flags[0] != 0;
	out.once = flags[1] != 0;
	out.hatched = flags[2] != 0;
	out.auto_reset = flags[3] != 0;
	ok = ok && in.get_int(out.data1) && in.get_int(out.data2) && in.get_int(out.data3) &&
	     in.get_text(out.usecode_name);
	return ok && in.at_end();
}

// Has no text, so the record is always 8 + 8 * 4 = 40 bytes.
int editor_send_barge(int connection, const Game_object* barge, const Editor_barge_data& d) {
	Record_writer out(record_buffer<barge_kind>());
	out.put64(editor_object_handle(barge));
	for (const int v : {d.tx, d.ty, d.lift, d.shape, d.frame, d.xtiles, d.ytiles, d.dir}) {
		out.put32(static_cast<uint32_t>(v));
	}
	return out.send(connection, message_barge);
}

bool decode_barge_record(const unsigned char* data, int length, Editor_barge_data& out) {
	if (!data) {
		return false;
	}
	Record_reader in(data, length);
	bool ok = in.get64(out.handle);
	for (int* field : {&out.tx, &out.ty, &out.lift, &out.shape, &out.frame, &out.xtiles, &out.ytiles, &out.dir}) {
		ok = ok && in.get_int(*field);
	}
	return ok && in.at_end();
}

int editor_send_npc(int connection, const Game_object* npc, const Editor_npc_data& d) {
	// Refuses what decode_npc_record would also refuse, before anything is written.
	if (d.schedules.size() > static_cast<size_t>(Editor_npc_data::most_schedules)) {
		return -1;
	}
	Record_writer out(record_buffer<npc_kind>());
	out.put64(editor_object_handle(npc));
	for (const int v : {d.tx, d.ty, d.lift, d.shape, d.frame, d.face}) {
		out.put32(static_cast<uint32_t>(v));
	}
	out.put_text(d.name);
	out.put16(static_cast<uint32_t>(d.npc_num));
	out.put16(static_cast<uint32_t>(d.ident));
	out.put32(static_cast<uint32_t>(d.usecode));
	out.put_text(d.usecode_name);
	for (const int v : d.properties) {
		out.put32(static_cast<uint32_t>(v));
	}
	out.put16(static_cast<uint32_t>(d.attack_mode));
	out.put16(static_cast<uint32_t>(d.alignment));
	out.put32(d.flags_low);
	out.put32(d.flags_high);
	out.put32(d.type_flags);
	// The count must come before the entries, as the decoder loops by it. Each entry takes 16
	// bytes: two 16-bit and three 32-bit values.
	out.put16(static_cast<uint32_t>(d.schedules.size()));
	for (const Editor_schedule_entry& e : d.schedules) {
		out.put16(static_cast<uint32_t>(e.time));
		out.put16(static_cast<uint32_t>(e.type));
		out.put32(static_cast<uint32_t>(e.tx));
		out.put32(static_cast<uint32_t>(e.ty));
		out.put32(static_cast<uint32_t>(e.lift));
	}
	return out.send(connection, editor_msg_npc_record);
}

bool decode_npc_record(const unsigned char* data, int length, Editor_npc_data& out) {
	if (!data) {
		return false;
	}
	Record_reader in(data, length);
	bool ok = in.get64(out.handle);
	for (int* field : {&out.tx, &out.ty, &out.lift, &out.shape, &out.frame, &out.face}) {
		ok = ok && in.get_int(*field);
	}
	ok = ok && in.get_text(out.name) && in.get_int16(out.npc_num) && in.get_int16(out.ident) &&
	     in.get_int(out.usecode) && in.get_text(out.usecode_name);
	for (int& v : out.properties) {
		ok = ok && in.get_int(v);
	}
	// The flag words are read into locals of exactly the type get32 needs and then assigned to the
	// record's fields.
	uint32_t flags_low = 0;
	uint32_t flags_high = 0;
	uint32_t type_flags = 0;
	int count = 0;
	ok = ok && in.get_int16(out.attack_mode) && in.get_int16(out.alignment) && in.get32(flags_low) &&
	     in.get32(flags_high) && in.get32(type_flags) && in.get_int16(count);
	out.flags_low = flags_low;
	out.flags_high = flags_high;
	out.type_flags = type_flags;
	out.schedules.clear();
	// The count is checked before the loop, so a damaged one cannot make the list grow past its
	// limit. The list was cleared above, so a reused record keeps no old schedules.
	if (!ok || count < 0 || count > Editor_npc_data::most_schedules) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		Editor_schedule_entry e;
		if (!in.get_int16(e.time) || !in.get_int16(e.type) || !in.get_int(e.tx) || !in.get_int(e.ty) ||
		    !in.get_int(e.lift)) {
			return false;
		}
		out.schedules.push_back(e);
	}
	return in.at_end();
}

// Three numbers, three flag bytes and the edit mode make 19 bytes. The edit mode comes after the
// flags, and the decoder follows that order.
int editor_send_status(int connection, int zero, int edit_lift, int skip_lift, bool map_edit, bool tile_grid,
                       bool modified, int edit_mode) {
	Record_writer out(record_buffer<status_kind>());
	for (const int v : {zero, edit_lift, skip_lift}) {
		out.put32(static_cast<uint32_t>(v));
	}
	for (const bool flag : {map_edit, tile_grid, modified}) {
		out.put8(flag ? 1 : 0);
	}
	out.put32(static_cast<uint32_t>(edit_mode));
	return out.send(connection, editor_msg_status);
}

bool decode_status_record(const unsigned char* data, int length, Editor_status_fields& out) {
	if (!data) {
		return false;
	}
	Record_reader in(data, length);
	uint8_t flags[3] = {};
	bool ok = in.get_int(out.zero) && in.get_int(out.edit_lift) && in.get_int(out.skip_lift);
	for (uint8_t& flag : flags) {
		ok = ok && in.get8(flag);
	}
	out.map_edit = flags[0] != 0;
	out.tile_grid = flags[1] != 0;
	out.modified = flags[2] != 0;
	ok = ok && in.get_int(out.edit_mode);
	return ok && in.at_end();
}
