/*
 * Answers questions about carriers, party members, targets and Friend Mode companions by reading
 * live state on each call: the game window, object flags, the party roster and the friend records.
 * Nothing is cached, so an answer holds only until that state changes. Several functions accept a
 * missing game window and then either skip the test that needs it or return the negative answer.
 * Most tests return early, so their order decides which rule wins.
 */
#include "app/party_queries.h"

#include "actors/actor.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <cstdlib>

namespace {
using Flag = Ireg_game_object::Object_flag;

// The game's start flag: the first conversation sets it, and the host
// takes no guests before.
constexpr size_t bg_start_flag = 59;
constexpr size_t si_start_flag = 3;

// An object that is no actor is never hostile. Unknown alignment counts as hostile, so such actors
// can be attacked through is_hostile_attackable.
bool is_hostile(const Game_object* obj) {
	const Actor* actor = obj->to_actor_const();
	if (actor == nullptr) {
		return false;
	}
	const int align = actor->effective_alignment();
	return align == Actor::hostile || align == Actor::unknown_align;
}
} // namespace

bool is_party_target(Actor* asker, Game_object* obj) {
	if (asker == nullptr || obj == nullptr || !target_party) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	// During combat the party can be targeted only while click_wait_cycle_flag is nonzero; outside
	// combat the flag plays no part.
	if (gwin != nullptr && gwin->in_combat() && click_wait_cycle_flag == 0) {
		return false;
	}
	if (obj->get_flag(Flag::dead)) {
		return false;
	}
	// The asker and the Avatar pass without the in_party flag. The dead test stands before this,
	// so a dead asker is still refused.
	if (obj == asker || (gwin != nullptr && obj == gwin->get_main_actor())) {
		return true;
	}
	return obj->get_flag(Flag::in_party);
}

Actor* party_owner_of(Actor* actor, Game_object* obj, bool ask) {
	if (obj == nullptr) {
		return nullptr;
	}
	// Taking the outermost owner lets an item in a bag inside a backpack resolve to the person who
	// wears the backpack.
	Game_object* top = obj->get_top_owner();
	Actor* carrier = top != nullptr ? top->to_actor() : nullptr;
	// Things the actor itself carries yield none, so a result always names somebody else.
	if (!ask || carrier == nullptr || carrier == actor || is_friend_guest()) {
		return nullptr;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && carrier == gwin->get_main_actor()) {
		return carrier;
	}
	return carrier->get_flag(Flag::in_party) ? carrier : nullptr;
}

Game_object* backpack_or_self(Actor* actor) {
	if (actor == nullptr) {
		return nullptr;
	}
	Game_object* pack = actor->object_in_spot(backpack_spot);
	// Something other than a container in the backpack spot is passed over, and the actor takes
	// its place.
	if (pack != nullptr && pack->to_container() != nullptr) {
		return pack;
	}
	return actor;
}

bool owns_object(Actor* actor, Game_object* obj) {
	if (actor == nullptr || obj == nullptr) {
		return false;
	}
	Game_object* top = obj->get_top_owner();
	// Once the outermost owner is an actor, ownership alone decides and reach does not matter.
	// Anything else is judged by whether the actor can reach the outermost object, not the item
	// nested inside it.
	if (top->to_actor() != nullptr) {
		return top == actor;
	}
	return actor->can_reach_object(top);
}

bool npc_in_party(int npc_num, bool include_unfit) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	const Actor* npc = gwin->npc_by_number(npc_num);
	if (npc == nullptr || npc == gwin->get_main_actor() || npc->get_flag(Flag::dead)) {
		return false;
	}
	if (!include_unfit && (npc->get_flag(Flag::asleep) || npc->get_flag(Flag::paralyzed))) {
		return false;
	}
	const Party_roster& roster = gwin->get_party_roster();
	// Membership comes from the roster of NPC numbers, not from the in_party flag that the
	// neighbouring functions read.
	return std::find(roster.begin(), roster.end(), npc_num) != roster.end();
}

bool is_active_party_member(const Actor* actor) {
	if (actor == nullptr || !actor->get_flag(Flag::in_party) || actor->get_flag(Flag::dead) ||
	    actor->get_flag(Flag::asleep) || actor->get_flag(Flag::paralyzed)) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin == nullptr || !gwin->is_guest_actor(actor);
}

bool is_unowned_pickup(Game_object* obj) {
	if (obj == nullptr || obj->get_flag(Flag::okay_to_take)) {
		return false;
	}
	// On any dungeon level other than 0 nothing counts as unowned.
	if (const Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_dungeon_level() != 0) {
		return false;
	}
	return !obj->get_top_owner()->get_flag(Flag::in_party);
}

bool can_attack_target(Game_object* attacker, Game_object* target) {
	if (attacker == nullptr || target == nullptr || attacker == target) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	if ((gwin != nullptr && target == gwin->get_main_actor()) || target->get_flag(Flag::in_party) ||
	    target->get_flag(Flag::dead)) {
		return false;
	}
	return !target->get_info().has_shape_flag(Shape_info::is_body);
}

bool is_hostile_attackable(Game_object* attacker, Game_object* target) {
	// The order matters: can_attack_target rejects a null target before is_hostile dereferences
	// it.
	return can_attack_target(attacker, target) && is_hostile(target);
}

const Friend_player_record* find_player_name(int player) {
	const auto& records = friend_player_records();
	const auto found = records.find(player);
	// The pointer leads into the map entry itself, so use it at once and do not keep it beyond
	// that entry's removal.
	return found != records.end() ? &found->second : nullptr;
}

bool npc_free_for_player(int npc_num, int player) {
	const Game_window* gwin = Game_window::get_instance();
	if (!is_friend_guest() && gwin != nullptr) {
		const Actor* acting = gwin->get_camera_actor();
		const Actor* controlled = gwin->get_controlled_actor();
		// On the host, the NPC that the camera follows is taken, unless the host is controlling
		// someone other than the Avatar.
		const bool controlling = controlled != nullptr && controlled != gwin->get_main_actor();
		if (acting != nullptr && acting != gwin->get_main_actor() && !controlling &&
		    acting->get_npc_num() == npc_num) {
			return false;
		}
	}
	for (const auto& [number, record] : friend_player_records()) {
		// The asking player's own record is skipped, so a companion already held does not block
		// its holder.
		if (number != player && record.companion_npc == npc_num) {
			return false;
		}
	}
	const auto& reservations = companion_reservations();
	if (reservations.empty()) {
		return true;
	}
	const Friend_player_record* asking = find_player_name(player);
	for (const auto& [name, reserved] : reservations) {
		// Reservations go by name, not by player number. If NPC 4 is reserved for "Ann", a player
		// recorded as "Ann" may have it under any number, while other names and players without a
		// record are refused; NPC 5 stays unaffected.
		if (reserved == npc_num && (asking == nullptr || asking->name != name)) {
			return false;
		}
	}
	return true;
}

bool host_not_ready() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->main_actor_cannot_move()) {
		return true;
	}
	// Without a game window there is no usecode machine, and both games below then count as not
	// ready. Other game types have no start flag to wait for.
	const Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (game_type == BLACK_GATE) {
		return usecode == nullptr || !usecode->global_flag(bg_start_flag);
	}
	if (game_type == SERPENT_ISLE) {
		return usecode == nullptr || !usecode->global_flag(si_start_flag);
	}
	return false;
}

void avatar_bark(const std::string& text) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Actor* avatar = gwin->get_main_actor();
	if (avatar == nullptr || avatar->get_flag(Flag::dead) || avatar->get_chunk() == nullptr) {
		return;
	}
	if (const Usecode_machine* usecode = gwin->get_usecode(); usecode != nullptr && usecode->is_running()) {
		return;
	}
	if (Effect_list* effects = gwin->get_effects()) {
		// The Avatar's earlier text goes first, so the new bark replaces it.
		effects->remove_text(avatar);
	}
	avatar->say_text(text);
}

std::vector<int> party_member_numbers() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_party_numbers() : std::vector<int>{};
}

int tile_distance(int lift1, int x1, int y1, int lift2, int x2, int y2) {
	// A diagonal step counts as one tile: 5 tiles across, 3 down and 2 lifts up give 5, not 10.
	return std::max({std::abs(lift1 - lift2), axis_distance(y1, y2), axis_distance(x1, x2)});
}
