/*
 * Changes one shape's information in a loaded library by composing a single record and passing it
 * through the engine's own reader. There is one path for binary tables and one for text entries;
 * the public functions choose the reader and lay out the bytes or text. Both paths start from a
 * copy of the shape's current information and store the result back, so calls for the same shape
 * build on one another.
 */
#include "support/shape_records.h"

#include "shapes/shape_library.h"
#include "shapes/shapeinf/binary_tables.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"

#include <sstream>
#include <string>
#include <vector>

namespace test_support {

namespace {
template <class Reader>
void add_record(Shape_library& library, int shape, int size, Record_bytes bytes, int game) {
	Shape_info_map read;
	// The scratch map starts with the current information, so what the reader leaves alone
	// survives the copy back below.
	read[shape] = library.get_info(shape);
	const std::vector<uint8_t> table = binary_table({binary_record(static_cast<uint16_t>(shape), size, bytes)});
	Reader reader(read, 4096, false);
	std::istringstream in(std::string(table.begin(), table.end()));
	read_binary_table_data(reader, in, false, game);
	library.get_or_create_info(shape) = read[shape];
}

// With hi, splits a value into its low and high byte. Negative values come out in two's
// complement: -2 gives FE and FF.
uint8_t lo(int v) {
	return static_cast<uint8_t>(v & 0xFF);
}
uint8_t hi(int v) {
	return static_cast<uint8_t>((v >> 8) & 0xFF);
}
} // namespace

void add_weapon_record(Shape_library& library, int shape, Record_bytes bytes, int game) {
	add_record<Shape_info_readers::Weapons_table>(library, shape, 21, bytes, game);
}

void add_ammo_record(Shape_library& library, int shape, Record_bytes bytes, int game) {
	add_record<Shape_info_readers::Ammo_table>(library, shape, 13, bytes, game);
}

// Protection goes to offset 2 and immunities to offset 4, one byte each, so just their low eight
// bits are kept. The table is read as for game 2.
void add_armor_record(Shape_library& library, int shape, int protection, int immunities) {
	add_record<Shape_info_readers::Armor_table>(library, shape, 10, {{2, lo(protection)}, {4, lo(immunities)}}, 2);
}

void add_monster_record(Shape_library& library, int shape, Record_bytes bytes, int game) {
	add_record<Shape_info_readers::Monsters_table>(library, shape, 25, bytes, game);
}

namespace {
// The entry must name the same shape as the argument, because only that shape's information is
// copied back into the library.
template <class Reader>
void add_text_entry(Shape_library& library, int shape, const std::string& entry) {
	Shape_info_map read;
	read[shape] = library.get_info(shape);
	Reader reader(read);
	std::istringstream in(entry);
	reader.read_entry(in, 0, 2, false, 2, false);
	library.get_or_create_info(shape) = read[shape];
}
} // namespace

// Shape 400 with body shape 414 and frame 3 gives the entry "400/414/3".
void add_body_record(Shape_library& library, int shape, int body_shape, int body_frame) {
	add_text_entry<Shape_info_readers::Bodylist>(
	        library, shape, std::to_string(shape) + "/" + std::to_string(body_shape) + "/" + std::to_string(body_frame));
}

void add_on_hit_usecode(Shape_library& library, int shape, int function) {
	add_text_entry<Shape_info_readers::On_hit_usecode>(library, shape,
	                                                   std::to_string(shape) + "/" + std::to_string(function));
}

void add_barge_type(Shape_library& library, int shape, int kind) {
	add_text_entry<Shape_info_readers::Barge_type>(library, shape, std::to_string(shape) + "/" + std::to_string(kind));
}

void add_weapon_record(Shape_library& library, int shape, const Weapon_fields& w) {
	// Damage type 3 with explosion gives 0x32. A type above 15 would lose its upper bits in the
	// cast.
	const uint8_t byte7 = static_cast<uint8_t>((w.damage_type << 4) | (w.explodes ? 2 : 0));
	// Two uses and range 5 give 4 + 40 = 44. The range has five bits, so 31 is the largest that
	// fits; 32 would be stored as 0.
	const uint8_t byte8 = static_cast<uint8_t>(((w.uses & 3) << 1) | (w.range << 3));
	// The braced pairs select the overload taking Record_bytes, with its default game 2.
	add_weapon_record(library, shape,
	                  {{2, lo(w.ammo)}, {3, hi(w.ammo)}, {4, lo(w.projectile)}, {5, hi(w.projectile)},
	                   {6, lo(w.damage)}, {7, byte7}, {8, byte8}, {11, lo(w.powers)}, {13, lo(w.usecode)},
	                   {14, hi(w.usecode)}});
}

} // namespace test_support
