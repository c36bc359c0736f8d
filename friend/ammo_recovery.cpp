#include "friend/ammo_recovery.h"

#include "actors/actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/combat_schedule.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

namespace {
constexpr int recovered_shape = 723;
constexpr size_t most_listed = 200;
constexpr uint32_t gather_period = 500;
constexpr uint32_t notice_pause = 8000;
constexpr int reach_tiles = 3;
constexpr int reach_lifts = 4;
constexpr int quiver_spot = 11;
constexpr int world_tiles = 3072;
constexpr uint32_t gathered_notice = 4355;

struct Ammo_state {
	std::vector<Game_object_weak> dropped;
	std::optional<uint32_t> next_run;
	std::map<int, uint32_t> last_notice;
	std::map<int, std::string> names;
};

Ammo_state& ammo_state() {
	static Ammo_state s;
	return s;
}

uint32_t ammo_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

int wrapped_distance(int a, int b) {
	const int d = std::abs(a - b) % world_tiles;
	return std::min(d, world_tiles - d);
}

bool within_reach(const Actor& member, const Game_object& obj) {
	const Tile_pos m = member.get_tile_pos();
	const Tile_pos o = obj.get_tile_pos();
	return wrapped_distance(m.x, o.x) <= reach_tiles && wrapped_distance(m.y, o.y) <= reach_tiles &&
	       std::abs(m.z - o.z) <= reach_lifts;
}

bool quiet_moment(Game_window& gwin) {
	const Usecode_machine* ucm = gwin.get_usecode();
	const Timer_queue* queue = gwin.get_tqueue();
	return !gwin.in_combat() && !gwin.hostile_npc_nearby() && (ucm == nullptr || !ucm->is_running()) &&
	       (queue == nullptr || !queue->is_paused());
}

bool fits_weight(Actor& member, const Game_object& obj) {
	if (cheat.hack_mover || cheat.map_edit_mode) {
		return true;
	}
	return (member.get_weight() + obj.get_weight()) / 10 <= member.weight_limit();
}

// Into the quiver when it holds the same missiles, the rest into the pack.
bool take_into(Actor& member, Game_object_shared obj, Game_window& gwin) {
	const Tile_pos at = obj->get_tile_pos();
	gwin.add_dirty(obj.get());
	Game_object* quiver = member.object_in_spot(quiver_spot);
	if (quiver != nullptr && quiver->get_shapenum() == obj->get_shapenum()) {
		const int count = obj->get_quantity();
		const int left = quiver->change_quantity(count);
		if (left <= 0) {
			obj->remove_self();
			return true;
		}
		if (left < count) {
			obj->change_quantity(-(count - left));
		}
	}
	obj->remove_self();
	const bool added = quiver == nullptr ? member.add_readied(obj.get(), quiver_spot) : member.add(obj.get(), false, true);
	if (!added) {
		obj->move_to_tile(at);
		gwin.add_dirty(obj.get());
	}
	return added;
}

void show_gathered_notice(Actor& member, int ammo_shape, Game_window& gwin) {
	Ammo_state& s = ammo_state();
	const uint32_t now = ammo_ticks();
	const auto last = s.last_notice.find(member.get_npc_num());
	if (last != s.last_notice.end() && now - last->second < notice_pause) {
		return;
	}
	s.last_notice[member.get_npc_num()] = now;
	const std::string text = format_message_arg(gathered_notice, ammo_notice_name(ammo_shape));
	if (gwin.get_effects() != nullptr) {
		gwin.get_effects()->remove_text(&member);
	}
	member.say_text(text);
	std::cout << "Friend Mode: " << member.get_name() << " shows " << text << std::endl;
}

void gather_for(Actor& member, Game_window& gwin) {
	int points = 0;
	int shape = -1;
	Game_object* weapon = nullptr;
	const Weapon_info* info = member.weapon_info(points, shape, &weapon);
	if (weapon == nullptr || info == nullptr || info->ammo < 0) {
		return;
	}
	const int ammo = info->ammo;
	int taken = 0;
	for (const Game_object_weak& ref : ammo_state().dropped) {
		Game_object_shared obj = ref.lock();
		if (obj == nullptr || !is_loose_ammo(obj.get()) ||
		    (obj->get_shapenum() != ammo && !is_ammo_of_family(obj->get_shapenum(), ammo))) {
			continue;
		}
		if (!within_reach(member, *obj) || !member.can_reach_object(obj.get())) {
			continue;
		}
		if (fits_weight(member, *obj) && take_into(member, obj, gwin)) {
			++taken;
		}
		const bool gone = obj->get_owner() != nullptr || obj->get_chunk() == nullptr;
		std::cout << "Friend Mode: ammo " << obj->get_shapenum() << " near " << member.get_name()
		          << (gone ? " picked up" : " left (no room)") << std::endl;
	}
	if (taken > 0) {
		show_gathered_notice(member, ammo, gwin);
	}
}
} // namespace

bool ammo_recovery_chance(int shape) {
	return shape == recovered_shape && !is_friend_guest() && Random::below(100) < 50;
}

void queue_ammo_recovery(Game_object* dropped, Game_object* shooter) {
	if (dropped == nullptr || shooter == nullptr || shooter->to_actor() == nullptr ||
	    !shooter->get_flag(Ireg_game_object::in_party) || is_friend_guest()) {
		return;
	}
	std::vector<Game_object_weak>& list = ammo_state().dropped;
	if (list.size() >= most_listed) {
		list.erase(list.begin());
	}
	list.push_back(dropped->weak_from_this());
}

std::vector<Game_object_weak>& dropped_ammo_list() {
	return ammo_state().dropped;
}

bool is_loose_ammo(const Game_object* obj) {
	return obj != nullptr && obj->get_chunk() != nullptr && obj->get_owner() == nullptr &&
	       obj->get_flag(Ireg_game_object::okay_to_take);
}

void gather_dropped_ammo() {
	Ammo_state& s = ammo_state();
	Game_window* gwin = Game_window::get_instance();
	const uint32_t now = ammo_ticks();
	if (s.dropped.empty() || is_friend_guest() || gwin == nullptr ||
	    (s.next_run && static_cast<int32_t>(now - *s.next_run) < 0)) {
		return;
	}
	s.next_run = now + gather_period;
	std::erase_if(s.dropped, [](const Game_object_weak& ref) {
		const Game_object_shared obj = ref.lock();
		return obj == nullptr || !is_loose_ammo(obj.get());
	});
	if (s.dropped.empty() || !quiet_moment(*gwin)) {
		return;
	}
	Actor* members[9] = {};
	const int n = std::min(gwin->list_party_members(members, true), 9);
	for (int i = 0; i < n; ++i) {
		Actor* member = members[i];
		if (member == nullptr || member->get_flag(Ireg_game_object::dead) || !member->is_able_to_act() ||
		    companion_not_following(member)) {
			continue;
		}
		gather_for(*member, *gwin);
	}
}

void place_recovered_ammo() {
	gather_dropped_ammo();
}

std::string ammo_notice_name(int shape) {
	Ammo_state& s = ammo_state();
	const auto cached = s.names.find(shape);
	if (cached != s.names.end()) {
		return cached->second;
	}
	std::string name;
	if (Game_object_shared sample = make_movable_object(shape, 0)) {
		sample->change_quantity(1);
		name = sample->get_name();
	}
	size_t start = 0;
	while (start < name.size() && std::isdigit(static_cast<unsigned char>(name[start])) != 0) {
		++start;
	}
	while (start > 0 && start < name.size() && name[start] == ' ') {
		++start;
	}
	name.erase(0, start);
	const bool only_digits = std::all_of(name.begin(), name.end(), [](char c) {
		return std::isdigit(static_cast<unsigned char>(c)) != 0;
	});
	if (only_digits) {
		name = "ammunition";
	}
	name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
	s.names[shape] = name;
	return name;
}

void reset_ammo_recovery() {
	ammo_state() = Ammo_state{};
}
