/*
 * Builds a small, fixed world for item tests: a shape table, the rules for readying and wearing
 * gear, a party of three with an outsider beside it, and stocked packs and chests. The constructor
 * works in dependency order, from shape rules to actors, then packs, then the items put into them.
 * Tests reach the pieces through raw pointers, which stay valid because the fixture also holds
 * shared references to the objects. Quantities are counted back by searching around the avatar,
 * and message texts can be replaced by markers that show number and arguments.
 */
#include "support/item_world.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"

#include <string>

namespace test_support {

namespace {
constexpr int strength = 0;
constexpr int backpack = 1;
constexpr int backpack_gump = 10;

// Fields left out of an entry keep the defaults of World_shape. The key needs its 32 frames
// because the constructor picks a key's frame as its quality modulo 32.
std::vector<World_shape> item_shapes() {
	namespace is = item_shape;
	return {
	    {.shape = is::key, .shape_class = 2, .weight = 1, .volume = 1, .frames = 32},
	    {.shape = is::keyring, .weight = 1, .volume = 1, .frames = 8},
	    {.shape = is::chest, .shape_class = 6, .door = true, .weight = 5, .volume = 20, .frames = 4},
	    {.shape = is::strongbox, .shape_class = 6, .weight = 2, .volume = 5},
	    {.shape = is::anvil, .weight = 250, .volume = 2},
	    {.shape = is::stool, .weight = 2, .volume = 2},
	    {.shape = is::bread, .shape_class = 3, .weight = 1, .volume = 1, .frames = 2},
	    {.shape = is::fish, .weight = 1, .volume = 1},
	    {.shape = is::backpack, .shape_class = 6, .weight = 2, .volume = 100},
	    {.shape = is::pouch, .shape_class = 6, .weight = 1, .volume = 4},
	    // Tools and what they are used on.
	    {.shape = 932, .weight = 1, .volume = 1, .frames = 4},
	    {.shape = 739, .weight = 1, .volume = 1},
	    {.shape = 624, .weight = 1, .volume = 1},
	    {.shape = 668, .weight = 1, .volume = 1},
	    {.shape = 851, .weight = 1, .volume = 1},
	    {.shape = 698, .weight = 1, .volume = 1, .frames = 2},
	    // Used by a guest: on its user, on a target, on two targets; read.
	    {.shape = 340, .weight = 1, .volume = 1},
	    {.shape = 675, .weight = 1, .volume = 1, .frames = 12},
	    {.shape = 823, .weight = 1, .volume = 1, .frames = 3},
	    {.shape = 797, .weight = 1, .volume = 1},
	};
}
} // namespace

Item_world::Item_world() : rules(BLACK_GATE, item_shapes()) {
	namespace is = item_shape;
	rules.readies(gear::greatsword, 18);
	rules.weapon(gear::greatsword, 8);
	rules.readies(gear::buckler, 3);
	rules.paperdoll(gear::buckler, 8);
	rules.armour(gear::buckler, 2);
	rules.readies(gear::ring, 5, 6);
	rules.paperdoll(gear::ring, 5);
	rules.paperdoll(gear::ring, 6);
	rules.readies(gear::arrows, 11);
	rules.paperdoll(gear::arrows, 11);
	// The flag is set on the shape's info, not on one object, so it holds for each strongbox in
	// this world.
	rules.info(is::strongbox).set_shape_flag(Shape_info::locked, true);
	rules.info(is::backpack).set_gump_data(backpack_gump, 0);

	avatar = rules.make_avatar();
	avatar->move(100, 100, 0);
	member = rules.make_npc(1, "Member 1");
	member->move(101, 100, 0);
	bare = rules.make_npc(2, "Member 2");
	bare->move(100, 101, 0);
	townsperson = rules.make_npc(4, "Townsperson");
	townsperson->move(104, 100, 0);
	// The roster gets the two companions, while the next loop flags the avatar too. The
	// townsperson gets neither, and so stands nearby as someone outside the party.
	for (Actor* each : {member.get(), bare.get()}) {
		rules.window().get_party_roster().add_member(each);
	}
	for (Actor* each : {avatar.get(), member.get(), bare.get()}) {
		each->set_flag(Ireg_game_object::in_party);
		each->set_property_value(strength, 5);
	}
	// The order fixes the indexes used below: packs[0] is the avatar's and packs[1] is the first
	// member's. The second member is left without a pack.
	for (Actor* each : {avatar.get(), member.get()}) {
		auto pack = Game_object::create<Container_game_object>(is::backpack, 0, 0, 0, 0);
		each->add_readied(pack.get(), backpack, true, true);
		packs.push_back(pack);
	}

	shop_chest = rules.world().place<Container_game_object>(is::chest, 105, 100, 0);
	give(shop_chest.get(), world_shape::stone);
	give(shop_chest.get(), is::anvil);
	give(shop_chest.get(), world_shape::coins)->change_quantity(2);

	Container_game_object* pack = packs[0].get();
	greatsword = give(pack, gear::greatsword);
	shield = give(pack, gear::buckler);
	rings[0] = give(pack, gear::ring);
	rings[1] = give(pack, gear::ring);
	arrows = give(pack, gear::arrows);
	arrows->change_quantity(11);
	bread = give(pack, is::bread);
	bread->change_quantity(1);
	fish = give(pack, is::fish);
	keyring = give(pack, is::keyring);
	keys[0] = give(pack, is::key, 5, 5);
	// Quality 254 gives frame 30 and 255 gives frame 31, the last of the key's 32 frames.
	keys[1] = give(pack, is::key, 254, 254 % 32);
	keys[2] = give(pack, is::key, 255, 255 % 32);
	// This key lies in the member's pack, not the avatar's, and has the same quality, 6, as the
	// locked chest placed below.
	keys[3] = give(packs[1].get(), is::key, 6, 6);
	auto box = Game_object::create<Container_game_object>(is::strongbox, 0, 0, 0, 0);
	packs[1]->add(box.get(), true);
	strongbox = box;
	// This key is nested two deep: in the strongbox, which is in the member's pack.
	keys[4] = give(box.get(), is::key, 7, 7);

	locked_chest = rules.world().place<Container_game_object>(is::chest, 103, 103, 0, 2);
	locked_chest->set_quality(6);
	const Game_object_shared placed_stool = rules.world().place(is::stool, 99, 103, 0);
	// The stool member is a plain pointer, so this shared reference keeps the object alive even if
	// a test takes it off the map.
	held_.push_back(placed_stool);
	stool = placed_stool.get();
}

Item_world::~Item_world() = default;

// Quality comes before frame here, but rules.item takes frame first. The reference kept in held_
// lets the returned pointer outlive the object's removal from its container.
Game_object* Item_world::give(Game_object* container, int shape, int quality, int frame) {
	auto obj = rules.item(shape, frame, quality);
	container->add(obj.get(), true);
	held_.push_back(obj);
	return obj.get();
}

int Item_world::count_of(int shape) {
	int total = 0;
	Game_object_vector found;
	avatar->search_nearby(found, c_any_shapenum, 20, 0);
	for (Game_object* obj : found) {
		// An owned object is skipped because it is counted through its outermost holder below;
		// adding it here as well would count it twice.
		if (obj->get_owner() != nullptr) {
			continue;
		}
		// Adds quantities, not objects, so a stack of three counts as 3. The holder itself counts
		// when it has the wanted shape.
		total += obj->get_shapenum() == shape ? obj->get_quantity() : 0;
		Game_object_vector inside;
		obj->collect_contents(inside, shape, c_any_qual, c_any_framenum);
		for (const Game_object* in : inside) {
			total += in->get_quantity();
		}
	}
	return total;
}

void mark_texts(const std::vector<std::pair<int, int>>& texts,
                const std::vector<std::pair<int, const char*>>& item_names) {
	// The pair {7, 2} becomes "#7:%1:%2", and {7, 0} just "#7", so a test can see which message
	// was shown and with which arguments.
	for (const auto& [n, args] : texts) {
		std::string text = "#" + std::to_string(n);
		for (int i = 1; i <= args; ++i) {
			text += ":%" + std::to_string(i);
		}
		Message_table::set_message(static_cast<uint32_t>(n), text);
	}
	for (const auto& [shape, name] : item_names) {
		Message_table::set_item_name(static_cast<uint32_t>(shape), name);
	}
}

} // namespace test_support
