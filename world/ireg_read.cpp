// Reading IREG data back into objects: each record's class from its length
// and its shape, its place in a chunk or the container being read, and the
// special entries that follow it.
#include "actors/dead_body.h"
#include "files/data_source.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_factory.h"
#include "objs/egg_object.h"
#include "objs/ireg_write.h"
#include "objs/jawbone_object.h"
#include "objs/object_factory.h"
#include "objs/object_pool.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>

using namespace Ireg_bytes;

namespace {
constexpr int egg_class = 7;
constexpr int spellbook_class = 8;
constexpr int barge_class = 9;
constexpr int virtue_stone_class = 11;
// These are bits of an object's flag word. A record's flag byte keeps the first two elsewhere, as
// bits 0 and 3, and flags_of_flag_byte moves them here.
constexpr unsigned long flag_invisible = 1ul << 0;
constexpr unsigned long flag_okay_to_take = 1ul << 11;
constexpr unsigned long flag_temporary = 1ul << 18;

// The tested length leaves out the extra byte of the shape escape. A record of another length is
// passed over by its entry size, which keeps the reader in step with the stream.
bool is_record_length(int n) {
	return n == 6 || n == 10 || n == 12 || n == 13 || n == 14 || n == 18;
}

// What a record says besides its bytes.
struct Ireg_record_fields {
	int n = 0;        // the record length
	int entry = 0;    // the bytes read: n, plus one with the shape escape
	bool escape = false;
	bool shape_escape = false;
	int x = 0;
	int y = 0;
	int shape = 0;
	int frame = 0;
};

// One record, with its bytes numbered as without the shape escape; bytes
// past a short record's end read as 0.
struct Ireg_record : Ireg_record_fields {
	std::array<uint8_t, 288> bytes{};
	std::array<uint8_t, 256> raw{}; // as they stood in the data
	// Both arrays are 0 from here on: a record of a dozen bytes need not
	// clear hundreds for the next.
	size_t set_bytes = 0;

	// Clearing set_bytes places in both arrays is enough: with the shape escape bytes is filled
	// one place less far than raw, otherwise just as far.
	void clear() {
		std::fill_n(bytes.begin(), set_bytes, uint8_t{0});
		std::fill_n(raw.begin(), set_bytes, uint8_t{0});
		set_bytes = 0;
		// Assigning through the base resets the plain fields without writing the two arrays again.
		static_cast<Ireg_record_fields&>(*this) = Ireg_record_fields{};
	}

	uint8_t operator[](int k) const { return bytes[static_cast<size_t>(k)]; }
	int u16(int k) const { return bytes[static_cast<size_t>(k)] | (bytes[static_cast<size_t>(k) + 1] << 8); }
	// Without an escape the high nibble is the whole lift, 0 to 15. With one the low nibble
	// becomes the high part: 0x52 gives 0x25, a lift of 37 instead of 5.
	int lift(int k) const {
		const int b = bytes[static_cast<size_t>(k)];
		return escape ? ((b & 15) << 4) | (b >> 4) : b >> 4;
	}
	int marker() const { return u16(4); }
};

// Reads the record of an entry whose lead (and escape length) is known.
void read_record(IDataSource& data, Ireg_record& rec) {
	// The entry size comes from a single byte, so at most 255 bytes go into the 256 of raw.
	std::array<uint8_t, 256>& raw = rec.raw;
	const size_t want = static_cast<size_t>(rec.entry);
	const size_t got = static_cast<size_t>(std::min<uint64_t>(want, data.remaining()));
	data.read_bytes(raw.data(), got);
	rec.set_bytes = got;
	if (got < want) {
		data.seek(data.get_size());
	}
	rec.x = raw[0];
	rec.y = raw[1];
	rec.bytes[0] = raw[0];
	rec.bytes[1] = raw[1];
	// The escaped form has two full shape bytes and a frame byte. The plain form packs ten bits of
	// shape and six of frame: bytes 0x21 and 0x0D give shape 0x121 (289) and frame 3.
	if (rec.shape_escape) {
		rec.shape = raw[2] | (raw[3] << 8);
		rec.frame = raw[4];
		if (got > 5) {
			// What follows the frame moves down by one, from raw[5] to bytes[4], so callers use
			// the same offsets for both forms.
			std::copy(raw.begin() + 5, raw.begin() + static_cast<std::ptrdiff_t>(got), rec.bytes.begin() + 4);
		}
	} else {
		rec.shape = raw[2] | ((raw[3] & 3) << 8);
		rec.frame = raw[3] >> 2;
		if (got > 2) {
			std::copy(raw.begin() + 2, raw.begin() + static_cast<std::ptrdiff_t>(got), rec.bytes.begin() + 2);
		}
	}
}

// The lead byte of an entry was read: its record length, or false at the
// end of the data.
bool read_entry_lengths(IDataSource& data, int lead, Ireg_record& rec) {
	rec.clear();
	// After an escape the next byte holds the real length. With the shape escape it counts the
	// extra shape byte, so 13 gives entry 13 and n 12. Both escapes also switch lift() to its
	// eight-bit form.
	if (lead == lift_escape || lead == shape_escape) {
		if (data.at_end()) {
			return false;
		}
		rec.escape = true;
		rec.shape_escape = lead == shape_escape;
		rec.entry = static_cast<int>(data.read_u8());
		rec.n = rec.shape_escape ? rec.entry - 1 : rec.entry;
	} else {
		rec.n = rec.entry = lead;
	}
	return true;
}

unsigned long flags_of_flag_byte(int b) {
	return ((b & 1) ? flag_invisible : 0) | ((b & 8) ? flag_okay_to_take : 0);
}

bool is_body_shape(const Shape_info& info) {
	return info.has_shape_flag(Shape_info::is_body);
}

// Whether the record is followed by a contents list, as the reader below
// decides it.
bool opens_contents(const Ireg_record& rec, const Shape_info& info) {
	const int cls = info.get_shape_class();
	if (rec.n == 6 || rec.n == 10 || cls == egg_class) {
		return false;
	}
	if (is_body_shape(info)) {
		return rec.marker() != 0;
	}
	if (rec.n != 12 || cls == virtue_stone_class) {
		return false;
	}
	return cls == barge_class || rec.marker() != 0;
}

void report_invalid(const Ireg_record& rec, int scx, int scy) {
	// The hex and fill settings stay on std::cerr after use, so both are saved here and put back
	// at the end.
	std::ios_base::fmtflags saved = std::cerr.flags();
	const char fill = std::cerr.fill();
	std::cerr << "Error: Invalid IREG entry on chunk (" << scx << ", " << scy
	          << "): extended = " << (rec.shape_escape ? 1 : 0) << ", extended_lift = " << (rec.escape ? 1 : 0)
	          << ", entlen = " << rec.entry << ", shnum = " << rec.shape << ", frnum = " << rec.frame << '\n'
	          << "Entry data:";
	for (int i = 0; i < rec.entry; i++) {
		std::cerr << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(rec.raw[static_cast<size_t>(i)]);
	}
	std::cerr << std::endl;
	std::cerr.flags(saved);
	std::cerr.fill(fill);
}

// Walks past the rest of a contents list (and every list inside it)
// without making anything.
void skip_contents(IDataSource& data) {
	// Counts the lists still open, starting with the one whose holder was already read. A lead of
	// 0 or 1 closes one, and a record that opens its own list adds one.
	int level = 1;
	Ireg_record rec;
	while (level > 0 && !data.at_end()) {
		const int lead = static_cast<int>(data.read_u8());
		if (lead <= 1) {
			level--;
		} else if (lead == 2) {
			data.skip(2);
		} else if (lead == special_entry) {
			data.read_u8();
			const uint32_t m = data.read_u16();
			// A length that runs past the data stops at its end, which also ends the loop.
			data.seek(std::min<uint64_t>(data.get_pos() + m, data.get_size()));
		} else if (read_entry_lengths(data, lead, rec)) {
			if (!is_record_length(rec.n)) {
				data.seek(std::min<uint64_t>(data.get_pos() + static_cast<uint64_t>(rec.entry), data.get_size()));
				continue;
			}
			read_record(data, rec);
			if (opens_contents(rec, ShapeID(rec.shape, rec.frame).get_info())) {
				level++;
			}
		}
	}
}
} // namespace

// Without a container the records are world objects and reading goes on to the end of the data.
// With one, the first list end stops it, and the depth starts at 1 because that list is already
// one level.
void World_map::parse_ireg_records(IDataSource& data, int scx, int scy, Container_game_object* container,
                                   unsigned long flags) {
	parse_ireg_level(data, scx, scy, container, flags, container ? 1 : 0);
}

void World_map::read_ireg_contents(IDataSource& data, int scx, int scy, Container_game_object* container,
                                   unsigned long flags, int depth) {
	// The limit bounds the recursion between this method and parse_ireg_level. A list that is too
	// deep is still walked to its end, so the outer list goes on with its own next entry.
	if (depth > c_max_contents_depth) {
		std::cerr << "IREG contents nested deeper than " << c_max_contents_depth << " levels at pos. "
		          << data.get_pos() << " are skipped" << std::endl;
		skip_contents(data);
		return;
	}
	parse_ireg_level(data, scx, scy, container, flags, depth);
}

// Handles one list, entry by entry. A holder's contents follow its record directly, so they are
// read through read_ireg_contents, from the same data position, before the holder itself is
// placed. Special entries go to the last object made at this level.
void World_map::parse_ireg_level(IDataSource& data, int scx, int scy, Container_game_object* container,
                                 unsigned long flags, int depth) {
	// The temporary bit is not inherited: an object is temporary only when its own record says so.
	const unsigned long base_flags = flags & ~flag_temporary;
	// 255 means no spot. A spot stays in force for the later records of this level until another
	// spot entry replaces it.
	int spot = 255;
	Game_object_shared last;
	Ireg_record rec;
	while (!data.at_end()) {
		const int lead = static_cast<int>(data.read_u8());
		if (data.at_end()) {
			// A well-formed stream ends with a chunk end or a contents end.
			return;
		}
		if (lead <= 1) {
			// Inside a container this ends the list. In the world it only ends a chunk, and
			// reading goes on, since a record names its chunk itself.
			if (container) {
				return;
			}
			continue;
		}
		if (lead == 2) {
			const uint32_t value = data.read_u16();
			spot = data.has_failed() ? 255 : static_cast<int>(value & 0xff);
			continue;
		}
		if (lead == special_entry) {
			read_special_ireg_entry(data, last.get());
			continue;
		}
		if (!read_entry_lengths(data, lead, rec)) {
			return;
		}
		if (!is_record_length(rec.n)) {
			std::cout << "Unknown entlen " << rec.n << " at pos. " << data.get_pos() << std::endl;
			data.seek(std::min<uint64_t>(data.get_pos() + static_cast<uint64_t>(rec.entry), data.get_size()));
			continue;
		}
		read_record(data, rec);
		// In the world the high nibble picks the chunk within the superchunk and the low one the
		// tile: x 0x3A is chunk 3, tile 10. In a container the whole byte is the position.
		const int cxo = rec.x >> 4;
		const int cyo = rec.y >> 4;
		int tx = container ? rec.x : rec.x & 15;
		int ty = container ? rec.y : rec.y & 15;
		const Shape_info& info = ShapeID(rec.shape, rec.frame).get_info();
		const int cls = info.get_shape_class();
		const bool animated = (info.get_tfa(0) & 0x05) != 0;
		unsigned long oflags = base_flags;
		int quality = 0;
		std::shared_ptr<Ireg_game_object> obj;
		bool egg = cls == egg_class;
		if (rec.n == 10 && (rec[6] & 1) && !egg) {
			oflags |= flag_temporary;
		}
		// The class is tested before the length, so an egg of any accepted length is handled here
		// and never opens a contents list.
		if (egg) {
			// Eggs stand in the world, also when listed among contents.
			std::shared_ptr<Egg_object> made = make_egg_from_ireg(rec.bytes.data(), rec.entry, animated, rec.shape,
			                                                      rec.frame, tx & 15, ty & 15, rec.lift(9));
			get_chunk(scx + cxo, scy + cyo)->add_egg(made.get());
			// Its usecode name and scripts follow it.
			last = made;
			continue;
		}
		if (rec.n == 6 || rec.n == 10) {
			obj = std::static_pointer_cast<Ireg_game_object>(
			    make_movable_object_for_info(this, info, rec.shape, rec.frame, tx, ty, rec.lift(4)));
			quality = rec[5];
			// The top bit of the byte is the okay-to-take flag and the rest the quality: 0x85
			// gives quality 5 with the flag set, while 5 gives quality 5 and clears even an
			// inherited flag.
			if (cls == quantity_class) {
				if (quality & 0x80) {
					oflags |= flag_okay_to_take;
					quality &= 0x7f;
				} else {
					oflags &= ~flag_okay_to_take;
				}
			} else if (cls == quality_flags_class) {
				// Here the byte holds flags, not a quality. They replace the inherited ones, and
				// only the temporary bit read above is kept.
				oflags = (oflags & flag_temporary) | flags_of_flag_byte(quality);
				quality = 0;
			}
		} else if (is_body_shape(info)) {
			quality = rec[7];
			// The 13-byte layout has two bytes for the NPC number at 8 and 9, which moves the lift
			// to byte 10 and the flags to byte 12. The other lengths have one NPC byte at 8.
			const bool thirteen = rec.n == 13;
			const int lift = rec.lift(thirteen ? 10 : 9);
			oflags = flags_of_flag_byte(rec[thirteen ? 12 : 11]);
			if (thirteen && (rec[6] & 1)) {
				oflags |= flag_temporary;
			}
			int npc = -1;
			if (thirteen) {
				if (quality == 1 && rec.u16(8) != 0) {
					npc = rec.u16(8);
				}
			} else if (quality == 1) {
				// One byte holds the number in two ranges: 130 means NPC 2 and 128 means none.
				// Below 128 it counts only in Serpent Isle, where 5 means NPC 133.
				const int h = rec[8];
				if (h >= 128) {
					npc = h == 128 ? -1 : h - 128;
				} else if (game_type == SERPENT_ISLE) {
					npc = h + 128;
				}
			}
			bool condemned = false;
			// Only a body lying in the world of map 0, with no NPC and both low bits of byte 6
			// clear, is looked up. It is still built and its contents read, because they follow in
			// the stream.
			if (thirteen && npc == -1 && !container && (rec[6] & 3) == 0 && map_num == 0 && !game_is_editing) {
				const int wx = scx * c_tiles_per_chunk + rec.x;
				const int wy = scy * c_tiles_per_chunk + rec.y;
				if (!body_in_initial_game(wx, wy, rec.shape)) {
					oflags |= flag_temporary;
					std::cout << "Friend Mode: body at " << wx << "," << wy << " from an older save is removed"
					          << std::endl;
					condemned = true;
				}
			}
			auto body = Game_object::create<Dead_body>(rec.shape, rec.frame, tx, ty, lift, npc);
			if (condemned) {
				bodies_to_remove.push_back(body);
			}
			if (npc > 0) {
				if (Game_window* gwin = Game_window::get_instance()) {
					gwin->set_body(npc, body.get());
				}
			}
			if (rec.marker() != 0) {
				// The contents do not inherit the invisible flag of their holder. contents_read()
				// is called only once the whole list is in.
				read_ireg_contents(data, scx, scy, body.get(), oflags & ~flag_invisible, depth + 1);
				body->contents_read();
			}
			obj = body;
		} else if (rec.n == 12) {
			quality = rec[7];
			const int lift = rec.lift(9);
			oflags = flags_of_flag_byte(rec[11]);
			std::shared_ptr<Container_game_object> holder;
			// Bytes 4 to 7 are the stone's target, so they must not be taken for a contents
			// marker; holder stays null and no list is read.
			if (cls == virtue_stone_class) {
				auto stone = Game_object::create<Virtue_stone_object>(rec.shape, rec.frame, tx, ty, lift);
				stone->set_target(rec[4], rec[5], rec[6], rec[7]);
				stone->set_target_map(rec[10]);
				obj = stone;
			} else if (cls == barge_class) {
				// Bits 1 and 2 of the quality go to the constructor and bit 3 marks the moving
				// barge: 10 gives 1 and moving. A moving barge already set is not replaced.
				auto barge = Game_object::create<Barge_object>(rec.shape, rec.frame, tx, ty, lift, rec[4], rec[5],
				                                               (quality >> 1) & 3);
				Game_window* gwin = Game_window::get_instance();
				if (gwin && !gwin->get_moving_barge() && (quality & 8)) {
					gwin->set_moving_barge(barge.get());
				}
				holder = barge;
			} else if (info.has_shape_flag(Shape_info::jawbone)) {
				holder = Game_object::create<Jawbone_object>(rec.shape, rec.frame, tx, ty, lift, rec[10]);
			} else {
				holder =
				    object_pool::make_shared<Container_game_object>(rec.shape, rec.frame, tx, ty, lift, rec[10]);
			}
			if (holder) {
				// A barge has a list whatever its marker, as bytes 4 and 5 are its own values.
				if (cls == barge_class || rec.marker() != 0) {
					read_ireg_contents(data, scx, scy, holder.get(), oflags & ~flag_invisible, depth + 1);
					holder->contents_read();
				}
				obj = holder;
			}
		} else if (cls == spellbook_class) {
			// Byte 9 is the lift and is left out of the spell bytes. In a record shorter than 18
			// bytes, byte 17 reads as 0.
			const uint8_t spells[Spellbook_object::spell_bytes] = {rec[4],  rec[5],  rec[6],  rec[7], rec[8],
			                                                       rec[10], rec[11], rec[12], rec[13]};
			obj = Game_object::create<Spellbook_object>(rec.shape, rec.frame, tx, ty, rec.lift(9), spells, rec[17]);
			quality = 0;
			oflags = base_flags;
		} else {
			report_invalid(rec, scx, scy);
			continue;
		}
		obj->set_quality(quality);
		obj->set_flags_low(static_cast<uint32_t>(oflags));
		bool placed = false;
		if (container) {
			// The given spot is tried first, then any place in the container. An object refused by
			// both is put in the world, with its position split into chunk and tile like that of a
			// world record.
			if (spot != 255) {
				placed = container->add_to_spot(obj.get(), spot, true, true, false);
			}
			if (!placed) {
				placed = container->add(obj.get(), true, false, false);
			}
			if (!placed) {
				tx &= 15;
				ty &= 15;
				obj->set_place(tx, ty, obj->get_lift());
			}
		}
		if (!placed) {
			World_chunk* chunk = get_chunk(scx + cxo, scy + cyo);
			if (obj->is_egg()) {
				chunk->add_egg(obj->to_egg());
			} else {
				chunk->add(obj.get());
			}
		}
		last = obj;
	}
}

void World_map::read_special_ireg_entry(IDataSource& data, Game_object* obj) {
	const int type = static_cast<int>(data.read_u8());
	uint32_t length = data.read_u16();
	if (data.has_failed()) {
		length = 0xffff;
	}
	if (length > data.remaining()) {
		std::cerr << "Special IREG entry of type " << type << " says " << length << " bytes but only "
		          << data.remaining() << " follow; it is skipped" << std::endl;
		data.seek(data.get_size());
		return;
	}
	// The bytes are taken from the stream before the object and the type are looked at, so an
	// entry that cannot be used is still passed completely.
	std::vector<uint8_t> bytes(length);
	data.read_bytes(bytes.data(), length);
	if (!obj) {
		std::cerr << "Special IREG entry attached to NULL object!" << std::endl;
		return;
	}
	switch (type) {
	case 1:
		if (!is_friend_guest() && length > 0) {
			IBufferDataView view(bytes.data(), bytes.size());
			if (Usecode_script* script = Usecode_script::restore(obj, view)) {
				script->queue_start(script->get_delay());
			}
		}
		break;
	case 3:
		obj->load_named_values(bytes.data(), static_cast<int>(length));
		break;
	case 4:
		if (obj->is_egg()) {
			// The name ends at the first zero byte, or with the entry if there is none.
			const auto end = std::find(bytes.begin(), bytes.end(), 0);
			obj->to_egg()->set_usecode_name(std::string(bytes.begin(), end));
		}
		break;
	default:
		std::cerr << "Unknown special IREG entry: " << type << std::endl;
		break;
	}
}

void World_map::apply_special_records(IDataSource& data, Game_object* obj) {
	// Peeking leaves a byte that starts no special entry unread for the caller. Type 2 is the end
	// mark, which has no length and is consumed here.
	while (!data.at_end() && data.peek_u8() == special_entry) {
		data.read_u8();
		if (!data.at_end() && data.peek_u8() == 2) {
			data.read_u8();
			return;
		}
		read_special_ireg_entry(data, obj);
	}
}
