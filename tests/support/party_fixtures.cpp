/*
 * Creates the Avatar, party members and strangers on a grid, and registers them with its window.
 * Numbers come from the current size of the NPC table, so the Avatar has to be made first to leave
 * 1 for the next NPC. The party list grows here and is handed to the window whole after each new
 * member.
 */
#include "support/party_fixtures.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

namespace test_support {

namespace {
constexpr int met_flag = 28;
} // namespace

std::shared_ptr<Actor> Grid_party::avatar(const Tile_pos& t) {
	auto avatar = grid_.add_walker(t);
	avatar->set_npc_num(0);
	avatar->assign_name("Avatar");
	avatar->put_flag_bit(met_flag, true);
	avatar->set_property_value(Actor::health, 10);
	avatar->put_flag_bit(Ireg_game_object::in_party, true);
	grid_.window().set_npc(avatar.get(), 0);
	grid_.window().set_main_actor(avatar.get());
	return avatar;
}

std::shared_ptr<Npc_actor> Grid_party::numbered(const Tile_pos& t, const char* name) {
	auto npc = grid_.add_npc(t);
	const int number = grid_.window().get_num_npcs();
	npc->set_npc_num(number);
	npc->assign_name(name);
	// Met, so that the lines name it.
	npc->put_flag_bit(met_flag, true);
	npc->set_property_value(Actor::health, 10);
	npc->set_dormant(false);
	grid_.window().set_npc(npc.get(), number);
	return npc;
}

std::shared_ptr<Npc_actor> Grid_party::member(const Tile_pos& t, const char* name) {
	auto npc = numbered(t, name);
	npc->put_flag_bit(Ireg_game_object::in_party, true);
	// The index is the list's size before this member joins. Avatar, member, stranger, member
	// gives the members numbers 1 and 3 but party indexes 0 and 1.
	npc->set_party_index(static_cast<int>(numbers_.size()));
	npc->set_schedule_type(Actor::follow_avatar_schedule);
	numbers_.push_back(npc->get_npc_num());
	grid_.window().set_party_numbers(numbers_);
	return npc;
}

std::shared_ptr<Npc_actor> Grid_party::stranger(const Tile_pos& t, const char* name) {
	return numbered(t, name);
}

} // namespace test_support
