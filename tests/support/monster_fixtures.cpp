/*
 * Sets up a world with creature, item and container shapes and lets tests fill in the data behind
 * them. The constructor hands the shape list to Rules_world, then resets the monster list and
 * equipment table, which are shared by all worlds. Tests next add records through monster,
 * equipment and weapon, and place actors with avatar_at and npc_at. The destructor resets the
 * shared state again, so nothing leaks into the next test.
 */
#include "support/monster_fixtures.h"

#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "game/gamewin.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/shape_records.h"

namespace test_support {

namespace {
// Fields left out of an entry keep the defaults of World_shape.
std::vector<World_shape> monster_shapes() {
	namespace ms = monster_shape;
	std::vector<World_shape> shapes;
	for (const int s : {ms::beast, ms::guard, ms::si_guard_a, ms::si_guard_b, ms::si_guard_c}) {
		shapes.push_back({.shape = s, .height = 4, .shape_class = 12, .solid = true, .frames = 32});
	}
	shapes.push_back({.shape = ms::big_beast, .xtiles = 2, .ytiles = 2, .height = 4, .shape_class = 12,
	                  .solid = true, .frames = 32});
	shapes.push_back({.shape = ms::slime, .height = 1, .shape_class = 12, .solid = true, .frames = 32});
	shapes.push_back({.shape = ms::blade, .shape_class = 6, .weight = 1, .volume = 1});
	shapes.push_back({.shape = ms::wand, .shape_class = 6, .weight = 1, .volume = 1});
	shapes.push_back({.shape = ms::pebbles, .height = 0, .shape_class = 3, .weight = 1, .volume = 1});
	shapes.push_back({.shape = ms::darts, .height = 0, .shape_class = 3, .weight = 1, .volume = 1});
	shapes.push_back({.shape = ms::trinket, .shape_class = 5, .weight = 1, .volume = 1});
	shapes.push_back({.shape = ms::spell, .shape_class = 5, .weight = 0, .volume = 0});
	shapes.push_back({.shape = ms::food, .shape_class = 5, .weight = 1, .volume = 1, .frames = 8});
	// Volume 50 against the 1 of the carried things.
	for (const int s : {ms::chest, ms::sack1, ms::sack2, ms::sack3}) {
		shapes.push_back({.shape = s, .shape_class = 6, .weight = 2, .volume = 50});
	}
	shapes.push_back({.shape = ms::stain, .height = 0, .weight = 1, .volume = 1, .frames = 8});
	return shapes;
}

// Keeps the low byte, so a shifted field that is too large loses its top bits: strength 70 << 2 is
// 280 and is stored as 24.
uint8_t lo(int v) {
	return static_cast<uint8_t>(v & 0xFF);
}
} // namespace

// The base class must be built first, since info() below needs the shapes it loads.
Monster_world::Monster_world(int game) : Rules_world(monster_shapes(), game) {
	Monster_actor::clear_monster_list();
	Shapes_vga_file::set_equip_table({});
	info(monster_shape::spell).set_spell_flag(true);
	namespace ms = monster_shape;
	for (const int s : {ms::blade, ms::wand, ms::pebbles, ms::darts, ms::trinket, ms::spell, ms::food, ms::chest,
	                    ms::sack1, ms::sack2, ms::sack3}) {
		info(s).set_ready_type(255);
	}
}

// Runs before the base destructor, so the list is emptied while the world still stands.
Monster_world::~Monster_world() {
	Monster_actor::clear_monster_list();
	Shapes_vga_file::set_equip_table({});
}

// Each pair is a byte offset in the record and its value. Byte 5 packs two fields: combat 10 with
// alignment 2 gives 42. The flags are split low byte first, so bit 13 lands as 0x20 in byte 10.
void Monster_world::monster(int shape, const Monster_fields& f) {
	add_monster_record(world().library(), shape,
	                   {{2, lo(f.strength << 2)},
	                    {3, lo(f.dexterity << 2)},
	                    {4, lo(f.intelligence << 2)},
	                    {5, lo((f.combat << 2) | (f.alignment & 3))},
	                    {6, lo(f.armour << 4)},
	                    {8, lo(f.weapon << 4)},
	                    {9, lo(f.flags)},
	                    {10, lo(f.flags >> 8)},
	                    {13, lo(f.mode_byte & 7)},
	                    {14, lo(f.equipment)}});
	// This flag lives in the shape's info, not in the record. It is ORed in to keep the other
	// actor flags; false does not clear one set earlier.
	if (f.creature_cries) {
		info(shape).set_actor_flags(static_cast<unsigned char>(info(shape).get_actor_flags() | 0x80));
	}
}

// Replaces the whole table, so pass all records in one call. The first is number 1 in
// Monster_fields::equipment. Elements beyond the record's capacity are dropped, and unused ones
// stay as Equip_record makes them.
void Monster_world::equipment(const std::vector<std::vector<Element>>& records) {
	std::vector<Equip_record> table;
	for (const auto& rec : records) {
		Equip_record out;
		for (size_t i = 0; i < rec.size() && i < out.elements.size(); ++i) {
			out.elements[i].shapenum = static_cast<uint16_t>(rec[i].shape);
			out.elements[i].probability = static_cast<uint8_t>(rec[i].probability);
			out.elements[i].quantity = static_cast<uint8_t>(rec[i].quantity);
		}
		table.push_back(out);
	}
	Shapes_vga_file::set_equip_table(std::move(table));
}

void Monster_world::weapon(int shape, int damage, int ammo) {
	add_weapon_record(world().library(), shape, Weapon_fields{.damage = damage, .range = 1, .ammo = ammo});
}

// The window is handed plain pointers, and the shared pointer goes back to the caller.
std::shared_ptr<Main_actor> Monster_world::avatar_at(int x, int y, int z) {
	auto avatar = Game_object::create<Main_actor>("Avatar", world_shape::person, 0);
	avatar->set_type_flag(5);
	avatar->set_property_value(Actor::health, 20);
	avatar->move(x, y, z);
	window().set_main_actor(avatar.get());
	window().set_camera_actor(avatar.get());
	return avatar;
}

// Placed at height 0; unlike avatar_at, it leaves the window's actors alone.
std::shared_ptr<Npc_actor> Monster_world::npc_at(int x, int y, int alignment, int num) {
	auto npc = Game_object::create<Npc_actor>("", world_shape::person, num);
	npc->set_type_flag(5);
	npc->set_property_value(Actor::health, 20);
	npc->set_alignment(alignment);
	npc->move(x, y, 0);
	return npc;
}

} // namespace test_support
