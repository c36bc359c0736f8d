/*
 * Answers what an item can do for the player: how it is used, read, eaten, readied or unlocked,
 * and which words a menu shows for it. Shape numbers drive the answers, and game_type is checked
 * where a rule belongs to Black Gate. The key questions build on one another: door_key_state asks
 * find_party_item for a key, then find_keyring_with_key, which consults the ring held by the
 * usecode machine and searches the party again for the ring object. On a Friend Mode guest that
 * search covers the asking actor alone, on the host the whole party.
 */
#include "app/item_rules.h"

#include "actors/actor.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/barge_under.h"
#include "usecode/keyring.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {
constexpr int keyring_shape = 1100;
constexpr int key_shape = 641;
constexpr int lockpick_shape = 627;
constexpr int marker_shape = 176;
// A weapon record whose ammunition word is this marks a key.
constexpr int key_ammo_marker = -2;
// The lock shapes that a lockpick opens: the doors and the chests.
constexpr int locked_door_shape = 522;
constexpr std::array<int, 4> pickable_chests = {270, 376, 432, 433};

bool black_gate() {
	return game_type == BLACK_GATE;
}

bool listed(int value, std::initializer_list<int> values) {
	return std::find(values.begin(), values.end(), value) != values.end();
}

struct Tool_row {
	int tool;
	Tool_use_rule rule;
};
// Both text ids count from 1024, so 4920 is message 3896. Only the tool's shape is matched here;
// the conditions noted beside two rows are enforced in tool_use_rule_for.
constexpr std::array<Tool_row, 7> tool_rules = {{
    {261, {654, 4920, 4921, 1}},
    {651, {653, 4918, 4919, 1}},
    {739, {668, 4914, 4915, 0}},
    {748, {747, 4916, 4917, 0}},
    {831, {658, 4922, 4923, 1}},
    {851, {698, 4924, 4925, 1}}, // only while carried
    {932, {624, 4912, 4913, 0}}, // frames 2 and up
}};

// Null until both the window and its usecode machine exist. The ring belongs to the machine, so
// fetch it anew for each question instead of keeping the pointer.
const Key_ring* keyring() {
	const Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	return usecode != nullptr ? &usecode->get_keyring() : nullptr;
}

// The Avatar first, then the members in party order.
int list_party(std::array<Actor*, 9>& party) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return 0;
	}
	// Only the bare pointer is handed over, so nine places must stay enough for the Avatar and a
	// full party.
	return gwin->list_party_members(party.data(), true);
}
} // namespace

// The lists share no shape, so their order does not matter. For some shapes the frame decides:
// shape 863 gives 2 in frames 0, 8 and 9, but 0 in frame 3.
int shape_use_kind(int shape, int frame) {
	if (listed(shape, {340, 377, 595, 616, 691, 692, 701, 823, 893})) {
		return 1;
	}
	if (listed(shape, {693, 944})) {
		return frame == 0 ? 1 : 0;
	}
	if (listed(shape, {627, 641, 653, 654, 698, 771, 1100})) {
		return 2;
	}
	if (shape == 658) {
		return frame == 1 || frame == 2 ? 2 : 0;
	}
	if (shape == 863) {
		return frame == 0 || frame == 8 || frame == 9 ? 2 : 0;
	}
	if (shape == 675) {
		return frame == 0 ? 3 : 0;
	}
	return shape == 810 ? 3 : 0;
}

// The result points into the constant table, so it stays valid and the caller must not free it.
const Tool_use_rule* tool_use_rule_for(const Game_object* obj) {
	if (obj == nullptr || !black_gate()) {
		return nullptr;
	}
	const int shape = obj->get_shapenum();
	const auto row = std::find_if(tool_rules.begin(), tool_rules.end(),
	                              [shape](const Tool_row& r) { return r.tool == shape; });
	if (row == tool_rules.end()) {
		return nullptr;
	}
	// The outermost owner counts, so the tool may lie in a bag as long as an actor carries that
	// bag.
	if (shape == 851 && obj->get_top_owner()->to_actor_const() == nullptr) {
		return nullptr;
	}
	if (shape == 932 && obj->get_framenum() < 2) {
		return nullptr;
	}
	return &row->rule;
}

bool is_readable_item(Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	// A spellbook is readable in every game, but not for a guest, for whom only the shape list
	// below can still say yes.
	if (obj->to_spellbook() != nullptr && !is_friend_guest()) {
		return true;
	}
	return black_gate() && listed(obj->get_shapenum(), {178, 642, 797});
}

const char* use_verb_text(const Game_object* obj) {
	// These are plain message numbers, without the 1024 that the tool and hint ids carry. A null
	// object or another game keeps the general text 3844.
	int msg = 3844;
	if (obj != nullptr && black_gate()) {
		const int shape = obj->get_shapenum();
		if (shape == 267) {
			msg = 3863;
		} else if (shape == 377) {
			msg = 3875;
		} else if (shape == 616) {
			msg = 3859;
		} else if ((shape >= 689 && shape <= 693) || shape == 745 || shape == 888) {
			msg = 3862;
		} else if (shape == 873) {
			msg = 3864;
		}
	}
	return Message_table::message_text(static_cast<uint32_t>(msg));
}

const char* cast_or_use_text(Game_object* obj) {
	return Message_table::message_text(obj != nullptr && obj->to_spellbook() != nullptr ? 3845 : 3846);
}

int owner_hint_text(Game_object* obj) {
	if (obj == nullptr || !black_gate()) {
		return 0;
	}
	const int shape = obj->get_shapenum();
	// The hints that depend on a barge come in pairs: the even number is for a barge at rest, the
	// next one for the barge now moving. Shape 251 thus gives 4906 or 4907.
	int hint = 0;
	if (shape == 150) {
		return 4904;
	}
	if (shape == 781) {
		return 4905;
	}
	if (shape == 251) {
		hint = 4906;
	} else if (listed(shape, {301, 652, 660, 757, 773, 774, 796})) {
		hint = 4908;
	} else if (shape == 840) {
		hint = 4910;
	} else {
		return 0;
	}
	const Barge_object* barge = find_barge_under(obj);
	const Game_window* gwin = Game_window::get_instance();
	if (barge != nullptr && gwin != nullptr && barge == gwin->get_moving_barge()) {
		++hint;
	}
	return hint;
}

bool remember_owner_hint(Barge_hint_set& shown, Game_object* obj) {
	const int hint = owner_hint_text(obj);
	// A null object has hint 0, so this test ends before the object is read. Shapes 150 and 781
	// are never noted and give false each time.
	if (hint == 0 || obj->get_shapenum() == 150 || obj->get_shapenum() == 781) {
		return false;
	}
	// emplace reports true only for a new pair, hence the negation. The number is part of the
	// pair, so 4906 shown at rest does not hold back 4907 once the same barge moves.
	return !shown.emplace(find_barge_under(obj), hint).second;
}

bool shape_is_edible(const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	if ((obj->get_info().get_tfa(2) & 0x40) != 0) {
		return true;
	}
	return black_gate() && listed(obj->get_shapenum(), {595, 701});
}

int key_quality(const Game_object* obj) {
	if (obj == nullptr) {
		return -1;
	}
	const Shape_info& info = obj->get_info();
	const Weapon_info* weapon = info.get_weapon_info();
	// All three must hold: a weapon record, the key marker as its ammunition, and a shape class
	// that has a quality. Callers test for a negative result, because quality 0 is a valid key.
	if (weapon == nullptr || weapon->ammo != key_ammo_marker || !is_quality_class(info.get_shape_class())) {
		return -1;
	}
	return obj->get_quality();
}

bool key_not_readied_by(Game_object* holder, const Game_object* obj) {
	if (holder == nullptr || key_quality(obj) < 0) {
		return false;
	}
	// Possession itself is not tested; the caller must know that the holder has the key. A holder
	// that is no container has no ready spots, so the answer is true.
	const Container_game_object* container = holder->to_container_const();
	return container == nullptr || container->spot_of(obj) < 0;
}

Game_object* find_party_item(Actor* actor, int shape, int quality) {
	Game_object_vector found;
	if (is_friend_guest()) {
		if (actor == nullptr) {
			return nullptr;
		}
		actor->collect_contents(found, shape, quality, c_any_framenum);
		return found.empty() ? nullptr : found.front();
	}
	// The host ignores the actor argument and goes through the party in order. Objects whose owner
	// has flag 4 are passed over, and the search goes on with the next match or member.
	std::array<Actor*, 9> party{};
	const int count = list_party(party);
	for (int i = 0; i < count; ++i) {
		found.clear();
		party[static_cast<size_t>(i)]->collect_contents(found, shape, quality, c_any_framenum);
		for (Game_object* each : found) {
			if (!each->owner_has_flag4()) {
				return each;
			}
		}
	}
	return nullptr;
}

Game_object* find_keyring_with_key(Actor* actor, int quality) {
	// The ring is asked about one particular key, so the wildcard quality finds nothing here.
	if (!black_gate() || quality == c_any_qual) {
		return nullptr;
	}
	const Key_ring* ring = keyring();
	if (ring == nullptr || !ring->contains(quality)) {
		return nullptr;
	}
	return find_party_item(actor, keyring_shape, c_any_qual);
}

void update_keyring_frames() {
	const Key_ring* ring = keyring();
	const int keys = ring != nullptr ? static_cast<int>(ring->size()) : 0;
	std::array<Actor*, 9> party{};
	const int count = list_party(party);
	for (int i = 0; i < count; ++i) {
		Game_object_vector rings;
		party[static_cast<size_t>(i)]->collect_contents(rings, keyring_shape, c_any_qual, c_any_framenum);
		for (Game_object* each : rings) {
			// The frame is the number of keys, held to the last frame the shape has: with 6 keys
			// and 4 frames it is 3. A shape without frames gives -1 and is left alone.
			const int frame = std::min(keys, each->count_frames() - 1);
			if (frame >= 0 && frame != each->get_framenum()) {
				each->change_frame(frame);
			}
		}
	}
}

int door_key_state(Actor* actor, Game_object* lock) {
	if (!black_gate() || actor == nullptr || lock == nullptr) {
		return 0;
	}
	const Shape_info& info = lock->get_info();
	const bool locked_shape = info.has_shape_flag(Shape_info::locked);
	// Only the frame's place in its group of four counts: frame 6 gives 2, frame 7 gives 3. Places
	// 0 and 1 are not lockable unless the shape has the locked flag.
	const int turn = lock->get_framenum() % 4;
	const int quality = lock->get_quality();
	const bool door_class = (info.get_tfa(1) & 0x20) != 0 && (turn == 2 || turn == 3);
	if (!locked_shape && !door_class) {
		return 0;
	}
	// A key comes before a lockpick, so 2 is returned only when neither a loose key nor the
	// keyring fits.
	if (find_party_item(actor, key_shape, quality) != nullptr || find_keyring_with_key(actor, quality) != nullptr) {
		return 1;
	}
	const int shape = lock->get_shapenum();
	const bool pickable =
	        locked_shape ? shape == locked_door_shape && (quality == 0 || quality == 255)
	                     : turn == 2 && quality == 0 &&
	                               std::find(pickable_chests.begin(), pickable_chests.end(), shape) !=
	                                       pickable_chests.end();
	if (pickable && find_party_item(actor, lockpick_shape, c_any_qual) != nullptr) {
		return 2;
	}
	return 3;
}

bool blocks_plain_use(Actor* actor, const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	const Shape_info& info = obj->get_info();
	if (info.get_weapon_info() != nullptr || info.get_armor_info() != nullptr) {
		return true;
	}
	if (actor == nullptr) {
		return false;
	}
	int ready = -1;
	int alt1 = -1;
	int alt2 = -1;
	actor->get_ready_spots(obj, ready, alt1, alt2);
	if (ready < 0) {
		return false;
	}
	// Spots 1, 2, 3 and 8 leave plain use allowed; an item whose first spot is, say, 5 is blocked.
	return !(ready == 1 || ready == 2 || ready == 3 || ready == 8);
}

bool is_usable_non_container(Actor* actor, Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	// Shape 771 is accepted before the usecode and container tests, which could otherwise turn it
	// away.
	if (black_gate() && obj->get_shapenum() == 771) {
		return true;
	}
	if (!obj->has_usecode() || obj->to_container() != nullptr) {
		return false;
	}
	return !blocks_plain_use(actor, obj);
}

void collect_shapes_from_table(std::vector<Food_entry>& list, Game_object* container) {
	if (container == nullptr || container->get_flag(Ireg_game_object::dead)) {
		return;
	}
	for (const int shape : {377, 616}) {
		Game_object_vector found;
		container->collect_contents(found, shape, c_any_qual, c_any_framenum);
		for (Game_object* each : found) {
			const int frame = each->get_framenum();
			// Stacks of equal shape and frame share one entry, whose object stays the first one
			// found: stacks of 3 and 5 give a total of 8. The list is not cleared, so several
			// containers can be added up.
			const auto entry = std::find_if(list.begin(), list.end(), [shape, frame](const Food_entry& e) {
				return e.shape == shape && e.frame == frame;
			});
			if (entry != list.end()) {
				entry->total += each->get_quantity();
			} else {
				list.push_back(Food_entry{shape, frame, each, each->get_quantity()});
			}
		}
	}
}

int free_ready_slot_for(Actor* actor, const Game_object* obj) {
	if (actor == nullptr || obj == nullptr) {
		return -1;
	}
	std::array<int, 3> spots{-1, -1, -1};
	actor->get_ready_spots(obj, spots[0], spots[1], spots[2]);
	for (const int spot : spots) {
		if (spot < 0 || !actor->can_ready_in_spot(obj, spot)) {
			continue;
		}
		// The spot that passed the test is mapped through pair_spot, so the result can differ from
		// the spot the object named.
		return Actor::pair_spot(spot);
	}
	return -1;
}

int item_quantity_prompt(Game_object* obj, bool ask) {
	if (obj == nullptr) {
		return 0;
	}
	const int quantity = obj->get_quantity();
	if (!ask || quantity < 2) {
		return quantity;
	}
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return quantity;
	}
	// The live modal is requested before the prompt opens, and only once it is certain that there
	// will be a prompt.
	request_live_modal();
	bool cancelled = false;
	const int chosen = gumps->prompt_for_number(0, quantity, 1, quantity, cancelled);
	return cancelled ? 0 : chosen;
}

Game_object* find_nearby_object_of_shape(const Tile_pos& tile, int distance, int frame) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, tile, marker_shape, distance, 1, c_any_qual, frame);
	for (Game_object* each : found) {
		// The distance only bounds the search; a marker on a neighbouring tile is found and then
		// rejected here.
		if (each->get_owner() == nullptr && each->get_tile_pos() == tile) {
			return each;
		}
	}
	return nullptr;
}
