/*
 * Writes and reads the byte payloads of Friend Mode: numbers, object references, tiles, journal
 * notes and nested object records. The push functions append to a vector, while the readers share
 * a position that they move forward through the payload. The small readers answer a short payload
 * with a default value and the overrun marker, so a caller can read several fields and test once.
 * read_sync_object reports by its return value instead, and matches_sync_record compares what it
 * read with an object in the world.
 */
#include "app/byte_records.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "game/gamewin.h"
#include "gumps/notebook_gump.h"
#include "objs/ireg_game_object.h"

#include <algorithm>

namespace {
void push_u32le(Byte_record& record, uint32_t value) {
	for (int shift = 0; shift < 32; shift += 8) {
		record.push_back(static_cast<uint8_t>(value >> shift));
	}
}

// Whether n more bytes lie in the payload from pos on.
bool holds(size_t size, uint64_t pos, uint64_t n) {
	// The subtraction runs only when pos is within size; with the overrun marker, size + 1, it
	// would wrap to a huge unsigned number.
	return pos <= size && size - pos >= n;
}

// One past the end fails every later holds test, even for a single byte, so the marker survives
// the reads that follow.
void mark_overrun(size_t size, uint64_t& pos) {
	pos = static_cast<uint64_t>(size) + 1;
}

} // namespace

uint32_t sync_flag_bits(const Game_object& object) {
	if (!object.is_movable()) {
		return 0;
	}
	return (object.get_flag(Ireg_game_object::okay_to_take) ? 1u : 0u) |
	       (object.get_flag(Ireg_game_object::invisible) ? 2u : 0u);
}

void push_byte(Byte_record& record, uint8_t byte) {
	record.push_back(byte);
}

void push_u16le(Byte_record& record, int value) {
	record.push_back(static_cast<uint8_t>(value & 0xff));
	record.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void insert_bytes(Byte_record& record, size_t position, const uint8_t* first, const uint8_t* last) {
	// A position beyond the end appends. The source range must not lie inside record itself, since
	// the insertion may move its storage.
	record.insert(record.begin() + static_cast<std::ptrdiff_t>(std::min(position, record.size())), first, last);
}

Byte_record make_byte_vector(const uint8_t* bytes, size_t length) {
	return Byte_record(bytes, bytes + length);
}

void assign_bytes(Byte_record& target, const Byte_record& source) {
	target.assign(source.begin(), source.end());
}

void push_actor_ref(Byte_record& record, const Game_object* object) {
	const Actor* actor = object != nullptr ? object->to_actor_const() : nullptr;
	const Game_window* gwin = Game_window::get_instance();
	if (actor != nullptr) {
		// The Avatar is known by being the main actor, not by number 0. Another actor with number
		// 0 goes on to the creature test.
		const bool avatar = gwin != nullptr && actor == gwin->get_main_actor();
		if (actor->get_npc_num() > 0 || avatar) {
			record.push_back(1);
			push_u32le(record, static_cast<uint32_t>(avatar ? 0 : actor->get_npc_num()));
			return;
		}
		if (const auto* creature = dynamic_cast<const Monster_actor*>(actor);
		    creature != nullptr && creature->get_creature_number() != 0) {
			record.push_back(2);
			push_u32le(record, creature->get_creature_number());
			return;
		}
	}
	// Every path writes five bytes, also for no object, so the fields after a reference keep their
	// place.
	record.push_back(0);
	push_u32le(record, 0);
}

void push_journal_record(Byte_record& record, const Journal_note& note) {
	push_u16le(record, note.day);
	push_byte(record, static_cast<uint8_t>(note.hour));
	push_byte(record, static_cast<uint8_t>(note.minute));
	push_u16le(record, note.x);
	push_u16le(record, note.y);
	// Stored one higher, so a gflag of -1 travels as 0.
	push_u16le(record, note.gflag + 1);
	// The cut comes before the length is written, so the 16-bit length and the bytes after it
	// agree.
	const size_t n = std::min(note.text.size(), journal_text_limit);
	push_u16le(record, static_cast<int>(n));
	record.insert(record.end(), note.text.begin(), note.text.begin() + static_cast<std::ptrdiff_t>(n));
}

uint16_t read_u16le(const uint8_t* data, size_t size, uint64_t& pos) {
	if (!holds(size, pos, 2)) {
		mark_overrun(size, pos);
		return 0;
	}
	const uint16_t value = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
	pos += 2;
	return value;
}

Game_object* read_object_ref5(const uint8_t* data, size_t size, uint64_t& pos) {
	if (!holds(size, pos, 5)) {
		mark_overrun(size, pos);
		return nullptr;
	}
	const uint8_t kind = data[pos];
	const uint32_t value = static_cast<uint32_t>(data[pos + 1]) | (static_cast<uint32_t>(data[pos + 2]) << 8) |
	                       (static_cast<uint32_t>(data[pos + 3]) << 16) | (static_cast<uint32_t>(data[pos + 4]) << 24);
	// The position moves on before the lookup: a reference that names nothing still leaves pos at
	// the next field.
	pos += 5;
	Game_window* gwin = Game_window::get_instance();
	if (kind == 1) {
		if (gwin == nullptr) {
			return nullptr;
		}
		if (value == 0) {
			return gwin->get_main_actor();
		}
		return gwin->npc_by_number(static_cast<int>(value));
	}
	// Number 0 is refused because push_actor_ref writes no creature without a number as kind 2.
	if (kind == 2 && value != 0) {
		for (Monster_actor* creature = Monster_actor::first_live_monster(); creature != nullptr;
		     creature = creature->next_live_monster()) {
			if (creature->get_creature_number() == value) {
				return creature;
			}
		}
	}
	return nullptr;
}

Tile_pos read_tile_pos(const uint8_t* data, size_t size, uint64_t& pos) {
	if (!holds(size, pos, 2)) {
		mark_overrun(size, pos);
		return Tile_pos(0, 0, 0);
	}
	const int x = read_u16le(data, size, pos);
	// With x but no y the x is kept and the overrun marked. A missing lift is no overrun: four
	// bytes left give lift 0 and a pos equal to size.
	if (!holds(size, pos, 2)) {
		mark_overrun(size, pos);
		return Tile_pos(x, 0, 0);
	}
	const int y = read_u16le(data, size, pos);
	int lift = 0;
	if (holds(size, pos, 1)) {
		lift = data[pos++];
	}
	return Tile_pos(x, y, lift);
}

bool read_sync_object(const uint8_t* data, size_t size, uint64_t& pos, bool with_position, int depth,
                      Sync_object_record& record) {
	if (depth > sync_record_deepest) {
		return false;
	}
	const uint64_t start = pos;
	// The least size is shape 2, frame 1, quality 1, flags 1 and count 2, seven bytes in all, plus
	// three for a position. A failure sets no overrun marker, so the caller must test the result.
	if (!holds(size, start, with_position ? 10 : 7)) {
		return false;
	}
	record.shape = static_cast<uint32_t>(data[pos] | (data[pos + 1] << 8));
	record.frame = data[pos + 2];
	pos += 3;
	if (with_position) {
		record.tile_x = data[pos];
		record.tile_y = data[pos + 1];
		record.lift = data[pos + 2];
		pos += 3;
	}
	record.quality = data[pos];
	record.flags = data[pos + 1];
	const uint16_t count = static_cast<uint16_t>(data[pos + 2] | (data[pos + 3] << 8));
	pos += 4;
	for (uint16_t i = 0; i < count; ++i) {
		// A nested record takes at least seven bytes: a count the payload
		// cannot hold fails before anything is made for it.
		if (!holds(size, pos, 7)) {
			return false;
		}
		record.contents.emplace_back();
		// Nested records carry no position. The reference to back() stays valid during the call,
		// as the recursion appends only to the inner record's own contents.
		if (!read_sync_object(data, size, pos, false, depth + 1, record.contents.back())) {
			return false;
		}
	}
	// The raw copy spans the whole record, nested ones included, and is made only when all of it
	// was read.
	record.raw.assign(data + start, data + pos);
	return true;
}

bool matches_sync_record(const Game_object& object, const Sync_object_record& record, bool compare_position) {
	// Contents are not compared. A record with flag bits above the lowest two matches no object,
	// since sync_flag_bits yields only those.
	if (static_cast<uint32_t>(object.get_shapenum()) != record.shape ||
	    static_cast<uint32_t>(object.get_framenum()) != record.frame ||
	    static_cast<uint32_t>(object.get_quality()) != record.quality || sync_flag_bits(object) != record.flags) {
		return false;
	}
	return !compare_position || (object.get_tx() == record.tile_x && object.get_ty() == record.tile_y &&
	                             object.get_lift() == record.lift);
}
