/*
 * Sets up a headless test world with gear in it and gives tests short calls to describe that gear.
 * The constructor passes one joined shape list to Rules_world. The record helpers then attach data
 * by shape number rather than to a single object, either through the shape's info or through the
 * world's library. Counting_action is independent of the world and plays back a list of delays.
 */
#include "support/actor_fixtures.h"

#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/shape_records.h"

namespace test_support {

namespace {
const std::vector<World_shape> gear_shapes{
    {.shape = gear::sword, .weight = 3, .volume = 3},
    {.shape = gear::greatsword, .weight = 6, .volume = 6},
    {.shape = gear::buckler, .weight = 3, .volume = 3},
    {.shape = gear::kite, .weight = 4, .volume = 4},
    {.shape = gear::bow, .weight = 3, .volume = 3},
    {.shape = gear::torch, .light_source = true, .weight = 1, .volume = 1, .frame_lights = {{0, 3}}},
    {.shape = gear::helm, .weight = 2, .volume = 2},
    {.shape = gear::ring, .weight = 1, .volume = 1},
    {.shape = gear::cloak, .weight = 1, .volume = 1},
    {.shape = gear::book, .shape_class = 8, .weight = 2, .volume = 2},
    {.shape = gear::arrows, .height = 0, .shape_class = 3, .weight = 1, .volume = 1},
    {.shape = gear::bolts, .height = 0, .shape_class = 3, .weight = 1, .volume = 1},
    {.shape = gear::stain, .height = 0, .weight = 1, .volume = 1, .frames = 4},
};

// The base class takes a single list, so both inputs are copied into a new one, gear first. Shape
// numbers are not checked for duplicates.
std::vector<World_shape> joined(const std::vector<World_shape>& a, const std::vector<World_shape>& b) {
	std::vector<World_shape> all = a;
	all.insert(all.end(), b.begin(), b.end());
	return all;
}
} // namespace

Actor_world::Actor_world(int game, const std::vector<World_shape>& extra)
    : Rules_world(joined(gear_shapes, extra), game) {}

std::shared_ptr<Npc_actor> Actor_world::npc(int x, int y, int z) {
	return world().place<Npc_actor>(world_shape::person, x, y, z);
}

Game_object_shared Actor_world::item(int shape, int frame, int quality) {
	auto obj = Game_object::create<Ireg_game_object>(shape, frame, 0, 0, 0);
	obj->set_quality(quality);
	return obj;
}

std::shared_ptr<Container_game_object> Actor_world::bag() {
	return Game_object::create<Container_game_object>(world_shape::bag, 0, 0, 0, 0);
}

// The casts keep the low eight bits, so 255 for none passes unchanged and -1 would become 255 as
// well.
void Actor_world::readies(int shape, int ready, int alt1, int alt2) {
	info(shape).set_ready_type(static_cast<unsigned char>(ready));
	info(shape).set_alt_ready(static_cast<unsigned char>(alt1), static_cast<unsigned char>(alt2));
}

void Actor_world::paperdoll(int shape, int spot) {
	Paperdoll_item rec;
	rec.frame = 0xFFFF;
	rec.spot = static_cast<int16_t>(spot);
	info(shape).add_objpaperdoll(rec);
}

void Actor_world::weapon(int shape, int damage, int range, int uses, int ammo) {
	add_weapon_record(world().library(), shape,
	                  Weapon_fields{.damage = damage, .uses = uses, .range = range, .ammo = ammo, .projectile = -1});
}

// The family number is split into two bytes, low under 2 and high under 3: 912 (0x390) gives 0x90
// and 0x03. Damage keeps its low eight bits.
void Actor_world::ammo(int shape, int family, int damage) {
	add_ammo_record(world().library(), shape,
	                {{2, static_cast<uint8_t>(family & 0xFF)}, {3, static_cast<uint8_t>(family >> 8)},
	                 {6, static_cast<uint8_t>(damage)}});
}

void Actor_world::armour(int shape, int protection, int immunities) {
	add_armor_record(world().library(), shape, protection, immunities);
}

void Actor_world::light(int shape, int frame, int light) {
	Light_info rec;
	rec.frame = static_cast<uint16_t>(frame);
	rec.light = static_cast<int8_t>(light);
	info(shape).add_lightinf(rec);
}

void Actor_world::warmth(int shape, int frame, int warmth) {
	Warmth_info rec;
	rec.frame = static_cast<uint16_t>(frame);
	rec.warmth = static_cast<int8_t>(warmth);
	info(shape).add_warminf(rec);
}

// Frame and quality are not parameters here: both fields get 0xFFFF, the value paperdoll uses for
// every frame.
void Actor_world::frame_flags(int shape, uint32_t flags) {
	Frame_flags_info rec;
	rec.frame = 0xFFFF;
	rec.quality = 0xFFFF;
	rec.frame_flags = flags;
	info(shape).add_frflagsinf(rec);
}

// The index is taken and the count raised before the callback runs, so during_step already sees
// this step counted. Delays of {5, 7} give 5, 7, then 0 for each later step.
int Counting_action::step(Actor* actor) {
	const size_t at = static_cast<size_t>(steps++);
	if (during_step) {
		during_step(actor);
	}
	return at < delays.size() ? static_cast<int>(delays[at]) : 0;
}

} // namespace test_support
