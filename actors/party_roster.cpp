// The party's members and its remembered dead: fixed lists kept in party
// order, each change rewriting the party indexes of exactly the positions
// that moved, so that an actor's index can be trusted without a scan.
#include "actors/party_roster.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "objs/ireg_game_object.h"

#include <algorithm>
#include <iostream>

namespace {
constexpr int in_party = Ireg_game_object::in_party;
constexpr int belongs_to_party = Ireg_game_object::okay_to_take;
constexpr int dead_flag = Ireg_game_object::dead;

Actor* npc(int number) {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->npc_by_number(number) : nullptr;
}
} // namespace

Party_roster::Party_roster() = default;

void Party_roster::refresh_views() const {
	if (ShortcutBar_gump::self != nullptr) {
		ShortcutBar_gump::self->needs_rebuild = true;
	}
	Face_stats::rebuild_portraits();
}

// The in_party flag, not a scan of the list, keeps an actor from being listed twice. The new
// member goes to the end: with 3 members it gets index 3 and the count becomes 4.
bool Party_roster::add_member(Actor* actor) {
	if (actor == nullptr || count >= max_members || actor->get_flag(in_party)) {
		return false;
	}
	// One who rejoins leaves the dead list first, so that no number stands in both lists.
	remove_dead(actor);
	actor->set_alignment(Actor::friendly);
	actor->set_party_index(static_cast<int>(count));
	actor->set_flag(in_party);
	actor->set_flag_deep(belongs_to_party);
	members[count++] = actor->get_npc_num();
	refresh_views();
	return true;
}

// The actor's own index gives the position, and the number found there must be the actor's.
// Closing the gap keeps the party order: taking position 1 out of {5, 7, 9} moves 9 to position 1,
// zeroes position 2 and leaves a count of 2.
bool Party_roster::remove_member(Actor* actor) {
	if (actor == nullptr || actor->get_party_index() == -1) {
		return false;
	}
	const int index = actor->get_party_index();
	// An index past the list is a mismatch as much as another number there.
	if (index < 0 || index >= get_count() || members[static_cast<size_t>(index)] != actor->get_npc_num()) {
		std::cout << "Party mismatch!!" << std::endl;
		return false;
	}
	for (size_t i = static_cast<size_t>(index); i + 1 < count; ++i) {
		members[i] = members[i + 1];
		if (Actor* moved = npc(members[i])) {
			moved->set_party_index(static_cast<int>(i));
		}
	}
	actor->clear_flag(in_party);
	--count;
	members[count] = 0;
	actor->set_party_index(-1);
	refresh_views();
	return true;
}

// The member ends at position to, and those between shift by one: {1, 2, 3, 4} becomes {2, 3, 1,
// 4} for 0 to 2, and {1, 4, 2, 3} for 3 to 1.
bool Party_roster::move_member(int from, int to) {
	if (from < 0 || from >= get_count() || to < 0 || to >= get_count() || from == to) {
		return false;
	}
	const int moving = members[static_cast<size_t>(from)];
	// The ranges overlap, so a shift down copies front to back and a shift up back to front; the
	// other way round would overwrite numbers not yet moved.
	if (from < to) {
		std::copy(members.begin() + from + 1, members.begin() + to + 1, members.begin() + from);
	} else {
		std::copy_backward(members.begin() + to, members.begin() + from, members.begin() + from + 1);
	}
	members[static_cast<size_t>(to)] = moving;
	for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
		if (Actor* member = npc(members[static_cast<size_t>(i)])) {
			member->set_party_index(i);
		}
	}
	refresh_views();
	return true;
}

int Party_roster::dead_index(const Actor* actor) const {
	if (actor == nullptr) {
		return -1;
	}
	for (size_t i = 0; i < dead_count; ++i) {
		if (dead[i] == actor->get_npc_num()) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

bool Party_roster::add_dead(Actor* actor) {
	if (actor == nullptr || dead_count >= max_dead || dead_index(actor) >= 0) {
		return false;
	}
	dead[dead_count++] = actor->get_npc_num();
	return true;
}

bool Party_roster::remove_dead(Actor* actor) {
	const int index = dead_index(actor);
	if (index < 0) {
		return false;
	}
	std::copy(dead.begin() + index + 1, dead.begin() + static_cast<long>(dead_count), dead.begin() + index);
	--dead_count;
	dead[dead_count] = 0;
	return true;
}

// Works both ways from the dead flag. A revived actor rejoins only if the dead list held it, and
// at the end of the party, not at its old position; a dead one is remembered only if it was a
// member.
void Party_roster::update_for_death(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	if (!actor->get_flag(dead_flag)) {
		if (remove_dead(actor)) {
			add_member(actor);
		}
		return;
	}
	if (remove_member(actor)) {
		add_dead(actor);
	}
}

void Party_roster::store_saved_members(const std::vector<int>& numbers) {
	members.fill(0);
	count = std::min(numbers.size(), static_cast<size_t>(max_members));
	std::copy_n(numbers.begin(), count, members.begin());
}

void Party_roster::relink_after_load() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_main_actor() != nullptr) {
		Actor* avatar = gwin->get_main_actor();
		avatar->set_flag(in_party);
		avatar->set_flag_deep(belongs_to_party);
	}
	// The list is rebuilt in place from this copy, dropping what can't be used: {3, 0, 3, 5} with
	// 3 and 5 alive gives 3 at index 0 and 5 at index 1.
	const std::array<int, max_members> saved = members;
	const size_t saved_count = count;
	members.fill(0);
	count = 0;
	dead.fill(0);
	dead_count = 0;
	for (size_t i = 0; i < saved_count; ++i) {
		Actor* actor = saved[i] >= 1 ? npc(saved[i]) : nullptr;
		if (actor == nullptr) {
			continue;
		}
		// A repeat is an NPC placed earlier in this pass: its index names a
		// filled position that holds its own number. An index left over from
		// before the load names no such position and drops nobody.
		const int index = actor->get_party_index();
		if (index >= 0 && index < get_count() && members[static_cast<size_t>(index)] == actor->get_npc_num()) {
			continue;
		}
		if (actor->get_flag(dead_flag)) {
			// With index -1 a repeated dead number gets past the repeat test above, and add_dead
			// turns it away.
			actor->set_party_index(-1);
			add_dead(actor);
			continue;
		}
		actor->set_party_index(static_cast<int>(count));
		members[count++] = actor->get_npc_num();
		actor->set_flag_deep(belongs_to_party);
		actor->set_flag(in_party);
	}
}

Actor* Party_roster::get_member(int position) const {
	if (position == -1) {
		const Game_window* gwin = Game_window::get_instance();
		return gwin != nullptr ? gwin->get_main_actor() : nullptr;
	}
	if (position < 0 || position >= get_count()) {
		return nullptr;
	}
	return npc(members[static_cast<size_t>(position)]);
}

// The height of the given tile is ignored: each member is tested at its own lift. The first match
// in party order is returned, and a negative from starts at 0.
Actor* Party_roster::member_at_tile(const Tile_pos& tile, int from) const {
	for (int i = std::max(from, 0); i < get_count(); ++i) {
		Actor* member = npc(members[static_cast<size_t>(i)]);
		if (member != nullptr && member->occupies_tile(Tile_pos(tile.x, tile.y, member->get_lift()))) {
			return member;
		}
	}
	return nullptr;
}

bool Party_roster::party_occupies_tile(const Tile_pos& tile) const {
	const Actor* avatar = get_member(-1);
	if (avatar != nullptr && avatar->occupies_tile(Tile_pos(tile.x, tile.y, avatar->get_lift()))) {
		return true;
	}
	return member_at_tile(tile, 0) != nullptr;
}

// While a companion is steered, it and the Avatar trade places in the order: with the player at
// index 2, the player's key is -1 and the Avatar's is 2. The actor must not be null.
int Party_roster::order_key(const Actor* actor) const {
	const Game_window* gwin = Game_window::get_instance();
	const Actor* player = gwin != nullptr ? gwin->player_actor() : nullptr;
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (player == nullptr || player == avatar) {
		return actor->get_party_index();
	}
	if (actor == player) {
		return -1;
	}
	if (actor == avatar) {
		return player->get_party_index();
	}
	return actor->get_party_index();
}
