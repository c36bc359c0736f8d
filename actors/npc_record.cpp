/*
 * Saves an actor as a packed record and restores it. The record is a fixed block, with an optional
 * usecode name inside it, followed by contents, named values and script entries. Writer and reader
 * share no table of the layout, so a change of order or width in write_npc_record needs the same
 * change in read_npc_record. The reader checks that the fixed block is complete before it touches
 * the actor, then fills fields in record order, and only at the end places the actor on its map.
 * While npc_first_load is set, it reads the initial form of the record, in which several fields
 * are ignored or packed differently.
 */
#include "actors/npc_record.h"

#include "actors/actor.h"
#include "actors/npc_timers.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/new_avatar.h"
#include "objs/ireg_write.h"
#include "objs/tile_pos.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// Must be set before read_npc_record is called, which samples it once at its start.
bool npc_first_load = false;

namespace {
// Object flags the record keeps in its packed bytes; the engine's other
// parts give them their meanings.
constexpr int flag_10 = 10;
constexpr int flag_18 = 18;
constexpr int flag_28 = 28;
constexpr int flag_29 = 29;
constexpr int flag_30 = 30;
constexpr int flag_31 = 31;
constexpr int flag_34 = 34;
constexpr int flag_37 = 37;
constexpr int flag_in_ireg_contents = 0x800;
// Each item is preceded by this mark and a 16-bit spot number; contents_end closes the list.
constexpr int contents_spot_entry = 2;
constexpr int contents_end = 1;
constexpr int no_spot = 255;

unsigned bit_of(const Actor& actor, int flag, int shift) {
	return actor.get_flag(flag) ? 1u << shift : 0u;
}

uint32_t clamped(int value, int lo, int hi) {
	return static_cast<uint32_t>(std::clamp(value, lo, hi));
}

// Reads the bytes of a record's fixed part once they are known to be there.
class Fixed_part {
public:
	Fixed_part(const uint8_t* data, size_t size) : bytes(data), len(size) {}
	// Past the end this gives 0 instead of reading on.
	uint32_t u8() { return pos < len ? bytes[pos++] : 0; }
	uint32_t u16() {
		// The low byte is read in a statement of its own, because C++ leaves the order of two
		// calls within one expression open.
		const uint32_t lo = u8();
		return lo | (u8() << 8);
	}
	uint32_t u32() {
		const uint32_t lo = u16();
		return lo | (u16() << 16);
	}
	void skip(size_t n) { pos = std::min(len, pos + n); }
	std::string text(size_t n) {
		// Zero bytes stay in the text; the caller cuts at the first one.
		std::string s(reinterpret_cast<const char*>(bytes + pos), std::min(n, len - pos));
		skip(n);
		return s;
	}

private:
	const uint8_t* bytes;
	size_t len;
	size_t pos = 0;
};

Game_window& window_for_records() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		LNTF_THROW(file_read_exception, "NPC record (no game window to place it)");
	}
	return *gwin;
}
} // namespace

void Actor::write_contents(ODataSource& out) {
	Game_object* first = get_first_content();
	// An empty actor writes not even an end mark; the record's has_contents bit tells the reader
	// that no list follows.
	if (first == nullptr) {
		return;
	}
	// Lives until the function returns, so that all items are written within it.
	const Ireg_bytes::Contents_level deeper;
	for (int spot = 0; spot < num_spots; ++spot) {
		if (Game_object* obj = spots[static_cast<size_t>(spot)]) {
			out.write_u8(contents_spot_entry);
			out.write_u16(static_cast<uint32_t>(spot));
			obj->write_ireg(out);
		}
	}
	Game_object* obj = first;
	do {
		// Items in a spot were written by the loop above; this pass adds the rest, marked 255 for
		// no spot.
		if (spot_of(obj) < 0) {
			out.write_u8(contents_spot_entry);
			out.write_u16(no_spot);
			obj->write_ireg(out);
		}
		// The contents form a ring, so the walk ends on coming back to the first.
		obj = obj->get_next();
	} while (obj != nullptr && obj != first);
	out.write_u8(contents_end);
}

void Actor::write_npc_record(ODataSource& out) {
	const int map_num = map_number();
	if (map_num > 255) {
		// The record has one byte for it; anything else would come back on
		// another map.
		LNTF_THROW(file_write_exception, "NPC record of NPC " + std::to_string(npc_number) + " (map " +
		                                     std::to_string(map_num) + ")");
	}
	const int cx = chunk_x();
	const int cy = chunk_y();
	const bool black_gate = game_type == BLACK_GATE;
	// A name too long for its length byte is left out, so that the next
	// record stays in step; the function number stands in for it.
	const bool store_name = usecode_assigned && !usecode_name.empty() &&
	                        usecode_name.size() <= Npc_record::longest_usecode_name;

	// The high half is the chunk within its superchunk, the low half the tile within its chunk.
	// Chunk 37, tile 5 gives 0x55, and the superchunk byte further down carries column 37 / 16 =
	// 2.
	out.write_u8(static_cast<uint32_t>(((cx % 16) << 4) | (get_tx() & 15)));
	out.write_u8(static_cast<uint32_t>(((cy % 16) << 4) | (get_ty() & 15)));
	// Ten bits of shape, six of frame. A shape of 1024 or more loses its top here; the reader
	// restores it only for actor 0.
	out.write_u16(static_cast<uint32_t>((base_shape() & 0x3ff) | ((get_framenum() & 0x3f) << 10)));
	// Both are set for every actor, since the skin byte and the closing script entries are always
	// written.
	unsigned rflags = Npc_record::has_special | Npc_record::has_skin;
	if (get_first_content() != nullptr) {
		rflags |= Npc_record::has_contents;
	}
	if (store_name) {
		rflags |= Npc_record::has_usecode_name;
	} else if (usecode_assigned) {
		rflags |= Npc_record::usecode_assigned;
	}
	out.write_u16(rflags);
	// Superchunks are numbered in rows of 12: chunk column 37 and row 20 give 1 * 12 + 2 = 14.
	out.write_u8(static_cast<uint32_t>((cy / 16) * 12 + cx / 16));
	out.write_u8(static_cast<uint32_t>(std::max(map_num, 0)));
	// A usecode id of -1 becomes 0xfff, which the reader turns back into -1.
	out.write_u16(static_cast<uint32_t>((get_usecode_id() & 0xfff) | ((get_lift() & 15) << 12)));
	// Two's complement in one byte: -5 is stored as 251, and the reader's cast to int8_t makes it
	// -5 again.
	out.write_u8(clamped(properties[health], -128, 127) & 0xff);
	out.write_u8(0);
	out.write_u16(0);
	// The sense is reversed: 0 marks an unused actor.
	out.write_u16(unused ? 0 : 1);

	uint32_t status = static_cast<uint32_t>(alignment & 3) << 3;
	status |= bit_of(*this, flag_18, 6) | bit_of(*this, asleep, 7) | bit_of(*this, charmed, 8) |
	          bit_of(*this, cursed, 9) | bit_of(*this, flag_10, 10) | bit_of(*this, in_party, 11) |
	          bit_of(*this, paralyzed, 12) | bit_of(*this, poisoned, 13) | bit_of(*this, protection, 14);
	out.write_u16(status);

	uint32_t strength_byte = 0;
	if (black_gate) {
		strength_byte = clamped(properties[strength], 0, 63);
		if (npc_number == 0) {
			// The skin is stored one higher, modulo 4: 2 becomes 3, and the reader's (3 + 3) & 3
			// gives 2.
			strength_byte |= static_cast<uint32_t>((skin_color + 1) & 3) << 6;
		}
	} else {
		strength_byte = clamped(properties[strength], 0, 31);
		if (npc_number == 0) {
			strength_byte |= static_cast<uint32_t>(skin_color & 3) << 5;
		}
	}
	strength_byte |= bit_of(*this, flag_37, 7);
	out.write_u8(strength_byte & 0xff);
	out.write_u8(clamped(properties[dexterity], 0, 255));
	out.write_u8(clamped(properties[intelligence], 0, 31) | bit_of(*this, flag_34, 5) | bit_of(*this, flag_29, 6) |
	             bit_of(*this, polymorph, 7));
	out.write_u8(clamped(properties[combat], 0, 127) | bit_of(*this, petra, 7));
	out.write_u8(schedule_type);
	out.write_u8(static_cast<uint32_t>(attack_mode & 15) | (halo ? 0x10u : 0u) | (attack_mode_set ? 0x20u : 0u));
	out.write_u8(static_cast<uint32_t>(effective_alignment()) & 0xff);
	// The top bit keeps this byte from being 0 even with no magic. A zero would make the reader
	// take the next three bytes in the other layout.
	out.write_u8(clamped(properties[magic], 0, 127) | 0x80);
	out.write_u8(clamped(properties[mana], 0, 255));
	out.write_u8(temperature);
	out.write_u8(bit_of(*this, flag_28, 0) | bit_of(*this, flag_31, 1) | bit_of(*this, flag_30, 2) |
	             static_cast<uint32_t>((npc_id & 31) << 3));
	out.write_u16(static_cast<uint32_t>(alt_npc_number));
	out.write_u8(0);
	out.write_u32(static_cast<uint32_t>(properties[exp]));
	out.write_u8(clamped(properties[training], 0, 255));
	out.write_u16(0);
	out.write_u16(0);
	out.write_u16(static_cast<uint32_t>(oppressor));
	out.write_u32(0);
	out.write_u16(static_cast<uint32_t>(schedule_loc.x));
	out.write_u16(static_cast<uint32_t>(schedule_loc.y));
	out.write_u16(type_flags & 0xffff);
	out.write_u32(0);
	out.write_u8(0);
	out.write_u8(next_schedule);
	out.write_u8(0);
	out.write_u16(0);
	out.write_u16(0);
	const bool polymorphed = get_flag(polymorph);
	// The actor's own shape comes first, then the one it is shown in; 0 in second place means it
	// is not polymorphed.
	out.write_u16(static_cast<uint32_t>(polymorphed ? saved_shape : get_shapenum()));
	out.write_u16(static_cast<uint32_t>(polymorphed ? get_shapenum() : 0));
	// All the low flags again, including any packed above; the reader ORs the two sources
	// together.
	out.write_u32(get_flags_low());
	out.write_u8(static_cast<uint32_t>(schedule_loc.z));
	out.write_u8(0);
	out.write_u32(get_flags_high());
	// The one part of variable length before the contents. The reader lifts it out at name_offset,
	// so the offsets after it stay fixed.
	if (store_name) {
		out.write_u8(static_cast<uint32_t>(usecode_name.size()));
		out.write_string(usecode_name);
	}
	out.write_u8(static_cast<uint32_t>(skin_color) & 0xff);
	const std::array<uint8_t, 14> zeros{};
	out.write_bytes(zeros.data(), 14);
	out.write_u8(clamped(properties[food_level], 0, 255));
	out.write_bytes(zeros.data(), 7);
	std::array<char, Npc_record::name_size> name_bytes{};
	// An actor without a name of its own is saved under the general object name, and has that as
	// its own after loading.
	const std::string shown = name.empty() ? Game_object::get_name() : name;
	// The rest of the field stays zero; a name that fills it has no closing zero.
	std::copy_n(shown.begin(), std::min(shown.size(), name_bytes.size()), name_bytes.begin());
	out.write_bytes(name_bytes.data(), name_bytes.size());

	write_contents(out);
	if (named_attributes) {
		std::vector<std::pair<std::string, int>> list;
		list_named_attributes(list);
		write_attribute_record(out, list);
	}
	// The end mark closes the special entries: without it a following record
	// whose first byte is 255 would be taken for one.
	World_map::write_ireg_scripts(out, this, true);
}

void Actor::read_npc_record(IDataSource& in, int num, bool trust_usecode, bool& in_use_ignored) {
	const bool first_load = npc_first_load;
	// The whole fixed part is taken before anything of the actor changes, so
	// that a record cut short leaves nothing half read.
	std::vector<uint8_t> fixed(Npc_record::fixed_size);
	const uint64_t start = in.get_pos();
	const uint64_t size = in.get_size();
	// Both are unsigned, so a start past the end would wrap round to a huge count without this
	// test.
	const uint64_t available = start < size ? size - start : 0;
	if (available < Npc_record::fixed_size) {
		LNTF_THROW(file_read_exception, "NPC record (cut off after " + std::to_string(available) + " bytes)");
	}
	// Stops where the usecode name may sit; the remainder is appended further down, and rec then
	// sees one unbroken block.
	in.read_bytes(fixed.data(), Npc_record::name_offset);
	const unsigned rflags = fixed[4] | (fixed[5] << 8u);
	// On first load the flag word is not trusted to announce a name.
	const bool name_follows = !first_load && (rflags & Npc_record::has_usecode_name) != 0;
	std::string stored_usecode_name;
	if (name_follows) {
		const uint32_t n = in.read_u8();
		// The length byte and the text come on top of the fixed size; checking here avoids reading
		// a name that cannot be complete.
		if (available < Npc_record::fixed_size + 1 + n) {
			LNTF_THROW(file_read_exception, "NPC record (usecode name cut off)");
		}
		in.read_string(stored_usecode_name, n);
	}
	in.read_bytes(fixed.data() + Npc_record::name_offset, Npc_record::fixed_size - Npc_record::name_offset);
	if (in.has_failed()) {
		LNTF_THROW(file_read_exception, "NPC record");
	}
	Fixed_part rec(fixed.data(), fixed.size());
	// Can throw as well, so it too comes before the first change to the actor.
	Game_window& gwin = window_for_records();

	// 1-2
	npc_number = static_cast<int16_t>(num);
	// Values and spots left from before are dropped; the record and its contents fill them anew.
	properties.fill(0);
	spots.fill(nullptr);
	const uint32_t place_x = rec.u8();
	const uint32_t place_y = rec.u8();
	// 3
	const uint32_t shape_frame = rec.u16();
	int shapenum = static_cast<int>(shape_frame & 0x3ff);
	// Ten bits cannot hold the high shapes of actor 0 outside Black Gate: 1028 was stored as 4 and
	// becomes 1028 again.
	if (num == 0 && game_type != BLACK_GATE && shapenum < 12) {
		shapenum += 1024;
	}
	set_shape(shapenum, static_cast<int>(shape_frame >> 10));
	// 4
	rec.u16();
	bool special_follow = false;
	bool skin_valid = false;
	if (!first_load) {
		special_follow = (rflags & Npc_record::has_special) != 0;
		skin_valid = (rflags & Npc_record::has_skin) != 0;
		if ((rflags & (Npc_record::usecode_assigned | Npc_record::has_usecode_name)) != 0) {
			usecode_assigned = true;
		}
	}
	// 5
	const int schunk = static_cast<int>(rec.u8());
	const int map_byte = static_cast<int>(rec.u8());
	World_map* map = gwin.get_or_create_map(first_load ? 0 : map_byte);
	// 6
	const uint32_t usecode_word = rec.u16();
	const int lift = static_cast<int>(usecode_word >> 12);
	const int stored_function = static_cast<int>(usecode_word & 0xfff);
	// Numbers 0 to 255 get 1024 plus their number whatever was stored, so actor 7 has 1031. Others
	// keep the stored function only if it is trusted, assigned or equal to that default. A usecode
	// name, looked up in step 27, overrides all of this.
	if (num >= 0 && num <= 255) {
		usecode_function = 1024 + num;
	} else if (name_follows) {
		usecode_function = -1;
	} else if (trust_usecode || usecode_assigned || stored_function == 1024 + num) {
		usecode_function = stored_function == 0xfff ? -1 : stored_function;
	} else {
		usecode_function = -1;
	}
	// 7
	const int health_read = static_cast<int8_t>(rec.u8());
	set_property_value(health, health_read);
	rec.skip(3);
	// 8
	if (rec.u16() == 0 && num >= 0 && !in_use_ignored) {
		// A zero here for actor 0 means the field is not filled in. The caller's flag is then
		// raised, and records read after it with the same flag are not marked unused for a zero.
		if (num == 0) {
			in_use_ignored = true;
		} else {
			unused = true;
		}
	}
	// 9
	const uint32_t status = rec.u16();
	// Pairs of status bit and object flag. Bits 15 and 6 are handled separately below, because
	// they count only after the first load.
	static constexpr std::array<std::pair<int, int>, 8> status_flags{
	    {{7, asleep}, {8, charmed}, {9, cursed}, {11, in_party}, {12, paralyzed}, {13, poisoned}, {14, protection},
	     {10, flag_10}}};
	for (const auto& [bit, flag] : status_flags) {
		if ((status & (1u << bit)) != 0) {
			set_flag(flag);
		}
	}
	if (!first_load && (status & (1u << 15)) != 0) {
		set_flag(dead);
	}
	alignment = static_cast<int16_t>((status >> 3) & 3);
	if (!first_load && (status & (1u << 6)) != 0) {
		set_flag(flag_18);
	}
	// 10
	const uint32_t strength_byte = rec.u8();
	const int new_skin = get_new_avatar_skin();
	int strength_read = 0;
	if (game_type == BLACK_GATE) {
		strength_read = static_cast<int>(strength_byte & 0x3f);
		// With a valid skin byte the colour of actor 0 waits for step 28. Otherwise a newly chosen
		// skin goes before the stored bits; other actors have -1 for now.
		if (num == 0 && !skin_valid) {
			skin_color = new_skin >= 0 ? new_skin : static_cast<int>(((strength_byte >> 6) + 3) & 3);
		} else if (num != 0) {
			skin_color = -1;
		}
	} else {
		strength_read = static_cast<int>(strength_byte & 0x1f);
		if (num == 0 && !skin_valid) {
			// Only choices 0 to 2 are accepted here; a higher one falls back to the stored bits.
			skin_color = new_skin >= 0 && new_skin <= 2 ? new_skin : static_cast<int>((strength_byte >> 5) & 3);
		} else if (num != 0) {
			skin_color = -1;
		}
		if ((strength_byte & 0x80) != 0) {
			set_flag(flag_37);
		}
	}
	refresh_avatar_shape();
	set_property_value(strength, strength_read);
	// 11
	if (health_read < -(strength_read / 3) && num > 0) {
		// With strength 20 the limit is -(20 / 3) = -6: health -7 means dead, -6 does not. Actor 0
		// is exempt.
		set_flag(dead);
	}
	// 12
	set_property_value(dexterity, static_cast<int>(rec.u8()));
	const uint32_t intel_byte = rec.u8();
	set_property_value(intelligence, static_cast<int>(intel_byte & 0x1f));
	if ((intel_byte & 0x20) != 0) {
		set_flag(flag_34);
	}
	if ((intel_byte & 0x40) != 0) {
		set_flag(flag_29);
	}
	if ((intel_byte & 0x80) != 0) {
		set_flag(polymorph);
	}
	// 13
	const uint32_t combat_byte = rec.u8();
	set_property_value(combat, static_cast<int>(combat_byte & 0x7f));
	if ((combat_byte & 0x80) != 0) {
		set_flag(petra);
	}
	// 14
	schedule_type = static_cast<uint8_t>(rec.u8());
	const uint32_t attack_byte = rec.u8();
	attack_mode = static_cast<int32_t>(attack_byte & 15);
	halo = (attack_byte & 0x10) != 0;
	attack_mode_set = (attack_byte & 0x20) != 0;
	// 15
	const uint32_t alignment_byte = rec.u8();
	// For a charmed actor this byte goes to saved_alignment, beside the alignment from the status
	// word; otherwise the two are equal.
	saved_alignment = !first_load && get_flag(charmed) ? static_cast<int16_t>(alignment_byte) : alignment;
	// 16
	const uint32_t m = rec.u8();
	// All four bytes are taken before their layout is known, which keeps the later fields in step
	// either way.
	const uint32_t a = rec.u8();
	const uint32_t b = rec.u8();
	const uint32_t c = rec.u8();
	const auto low_flags = [this](uint32_t bits) {
		if ((bits & 1) != 0) {
			set_flag(flag_28);
		}
		if ((bits & 2) != 0) {
			set_flag(flag_31);
		}
		if ((bits & 4) != 0) {
			set_flag(flag_30);
		}
	};
	// The layout that write_npc_record produces: magic, mana, temperature and flags in a byte
	// each. Mana is held to at most magic.
	if (!first_load && m != 0) {
		const int magic_read = static_cast<int>(m & 0x7f);
		set_property_value(magic, magic_read);
		set_property_value(mana, std::min(static_cast<int>(a), magic_read));
		set_temperature(static_cast<int>(b));
		low_flags(c);
		npc_id = static_cast<uint8_t>(c >> 3);
	} else {
		// In the other layout the temperature is split over the top three bits of both bytes: b =
		// 0xA5 and c = 0x43 give 5 * 8 + 2 = 42. For actor 0 the low five bits are magic 5 and
		// mana 3.
		set_temperature(static_cast<int>(((b >> 5) & 7) * 8 + ((c >> 5) & 7)));
		if (num == 0) {
			const int magic_read = static_cast<int>(b & 0x1f);
			set_property_value(magic, magic_read);
			set_property_value(mana, std::min(static_cast<int>(c & 0x1f), magic_read));
			npc_id = 0;
			set_flag(flag_28);
		} else {
			set_property_value(magic, 0);
			set_property_value(mana, 0);
			npc_id = static_cast<uint8_t>(b & 0x1f);
			low_flags(c);
		}
	}
	// 17
	const int alt_read = static_cast<int16_t>(rec.u16());
	// A stored 0 stands for no other number, except for actor 0, whose own number it is.
	if (first_load || (alt_read == 0 && num > 0)) {
		alt_npc_number = static_cast<int16_t>(num);
	} else {
		alt_npc_number = static_cast<int16_t>(alt_read);
	}
	rec.skip(1);
	// 18
	set_property_value(exp, static_cast<int>(rec.u32()));
	set_property_value(training, static_cast<int>(rec.u8()));
	rec.skip(4);
	// 19
	oppressor = static_cast<int16_t>(rec.u16());
	rec.skip(4);
	// 20
	next_schedule_loc.x = static_cast<int16_t>(rec.u16());
	// The height of this place follows only in step 25, and only after the first load.
	next_schedule_loc.y = static_cast<int16_t>(rec.u16());
	// 21
	const uint32_t type_word = rec.u16();
	// On first load only the sex bit of the word is used, and in reverse: a set bit clears the
	// flag.
	if (first_load) {
		set_type_flags(0x20);
		if ((type_word & (1u << tf_sex)) != 0) {
			clear_type_flag(tf_sex);
		} else {
			set_type_flag(tf_sex);
		}
	} else {
		set_type_flags(type_word);
	}
	if (num == 0) {
		// A sex chosen for a new avatar overrides the record; values other than 0 and 1 leave it
		// as read.
		const int sex = get_new_avatar_sex();
		if (sex == 0) {
			clear_type_flag(tf_sex);
		} else if (sex == 1) {
			set_type_flag(tf_sex);
		}
	}
	// 22
	rec.skip(5);
	next_schedule = static_cast<uint8_t>(rec.u8());
	rec.skip(5);
	// 23
	const int own_shape = static_cast<int>(rec.u16());
	if (!first_load && own_shape != 0) {
		const int poly_shape = static_cast<int>(rec.u16());
		if (num == 0) {
			refresh_avatar_shape();
		} else {
			set_shape(own_shape);
		}
		// The own shape must be set by now, as the comparison is against it. If both shapes are
		// the same there is nothing to change into, and the flag is dropped.
		if (get_flag(polymorph)) {
			if (poly_shape == get_shapenum()) {
				clear_flag(polymorph);
			} else {
				polymorph_to(poly_shape);
			}
		}
	} else {
		// The second shape word has not been read on this branch, so it is passed over.
		rec.skip(2);
		set_polymorph_default();
	}
	if (!first_load) {
		// 24
		set_flags_low(get_flags_low() | rec.u32());
		// The record holds these flags but no time left, so their timers start afresh.
		if (get_flag(invisible)) {
			get_timers().start_invisibility();
		}
		if (get_flag(boosted)) {
			get_timers().start_flag_timer(boosted);
		}
		// 25
		next_schedule_loc.z = static_cast<int16_t>(rec.u8());
		rec.skip(1);
		// 26
		const bool was_polymorphed = get_flag(polymorph);
		// A polymorph flag that appears only with this OR had no shape applied in step 23, so it
		// is cleared again.
		set_flags_high(get_flags_high() | rec.u32());
		if (!was_polymorphed && get_flag(polymorph)) {
			clear_flag(polymorph);
		}
		// 27
		if (name_follows) {
			usecode_name = stored_usecode_name;
			Usecode_machine* usecode = gwin.get_usecode();
			// Needs the usecode machine; without one the function stays at -1.
			usecode_function = usecode != nullptr ? usecode->function_id_by_name(usecode_name.c_str(), true) : -1;
		}
		// 28
		const uint32_t skin_byte = rec.u8();
		if (skin_valid) {
			// A newly chosen skin again goes before the stored one for actor 0, and the shape is
			// refreshed to match.
			skin_color = num == 0 && new_skin >= 0 ? new_skin : static_cast<int32_t>(skin_byte);
			refresh_avatar_shape();
		}
	} else {
		// Eleven bytes match the other branch: 4 of low flags, 2 for step 25, 4 of high flags and
		// 1 of skin.
		rec.skip(11);
	}
	// 29
	rec.skip(14);
	const int food_read = static_cast<int>(rec.u8());
	set_property_value(food_level, first_load ? 18 : food_read);
	rec.skip(7);
	// 30
	std::string name_read = rec.text(Npc_record::name_size);
	// Without a zero byte find returns npos, and the minimum keeps the full length.
	name_read.resize(std::min(name_read.size(), name_read.find('\0')));
	name = name_read;
	if (num == 0 && get_new_avatar_name() != nullptr) {
		name = get_new_avatar_name();
	}
	// 31: a record outside the superchunks has its contents read against
	// the world's first chunks, so that nothing lands outside the map.
	const bool in_world = schunk < World_map::c_num_superchunks;
	const int base_cx = in_world ? World_map::superchunk_cx(schunk) : 0;
	const int base_cy = in_world ? World_map::superchunk_cy(schunk) : 0;
	// On first load any nonzero flag word announces contents, unless the actor is unused; later a
	// bit of its own does.
	const bool contents_follow =
	    first_load ? rflags != 0 && !unused : (rflags & Npc_record::has_contents) != 0;
	if (contents_follow) {
		map->parse_ireg_records(in, base_cx, base_cy, this, flag_in_ireg_contents);
	}
	// 32
	if (special_follow) {
		// Follows the contents, in the order they were written.
		map->apply_special_records(in, this);
	}
	// 33
	const int cx = (schunk % 12) * 16 + static_cast<int>(place_x >> 4);
	// Superchunk 14 with place_x 0x55 gives cx = 2 * 16 + 5 = 37 and, below, tile 37 * 16 + 5 =
	// 597.
	const int cy = (schunk / 12) * 16 + static_cast<int>(place_y >> 4);
	if (cx < c_num_chunks && cy < c_num_chunks) {
		map->get_chunk(cx, cy);
		// A dead or unused actor is loaded in full but not placed.
		if (!get_flag(dead) && !unused) {
			move(cx * 16 + static_cast<int>(place_x & 15), cy * 16 + static_cast<int>(place_y & 15), lift,
			     map->get_num());
			if (gwin.get_main_actor() == this) {
				// The window follows its main actor to the map it was saved on.
				gwin.use_map(map->get_num());
			}
		}
	}
	// 35
	if (game_type == BLACK_GATE && (num == 0 || num == 1) && get_new_avatar_name() != nullptr) {
		// Done after the contents are read, so there are weapons to choose from.
		equip_best_weapon();
	}
	// 36
	if (num == 0 || get_flag(in_party)) {
		// Comes last, to override the alignment from the status word.
		alignment = friendly;
	}
}
