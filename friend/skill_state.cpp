/*
 * Keeps the short-lived state of companion skills in global lists and maps, and gives the skill
 * code the small actions it shares: flags, bonuses, experience, strikes, steps, barks and sprites.
 * A setter stamps its entry with a class_clock time in the future, and the readers here compare
 * that stamp with the clock again. An entry that has run out therefore counts for nothing even
 * while it is still listed. Actors are named by weak references or NPC numbers, so a reader has to
 * cope with one that is gone.
 */
#include "friend/skill_state.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "audio/audio.h"
#include "files/ticks.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/friend_play.h"
#include "friend/skill_targets.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

std::map<std::pair<int32_t, int32_t>, uint32_t> skill_cooldowns;
std::map<int32_t, uint32_t> shared_cooldowns;
std::vector<Range_ring> range_rings;
std::vector<Delayed_action> delayed_actions;
std::vector<Stat_bonus> stat_bonuses;
std::vector<Timed_flag> timed_flags;
std::vector<std::shared_ptr<Monster_actor>> summoned_creatures;
std::vector<Summon_owner> summon_owners;
std::vector<Taunt_entry> taunts;
std::vector<Slow_entry> slowed_actors;
std::vector<Guard_entry> guards;
int32_t skill_strike_range = 0;
// Keyed by bare address without ownership, so a key serves for lookup and says nothing about
// whether the object still exists.
std::map<const Game_object*, int32_t> class_marks;

namespace {
constexpr int flag_limit = 64;
constexpr int sharing_reach = 20;

// A missing or past time answers false and leaves out as it was. Otherwise the wait is rounded up,
// so a skill with 1 ms left still shows 1 second: (1 + 999) / 1000 = 1, and 1001 ms shows 2. The
// unsigned subtraction stays right across the clock's wrap.
bool seconds_left(const uint32_t* ready, int& out) {
	const uint32_t now = class_clock();
	if (ready == nullptr || !class_time_ahead(*ready, now)) {
		return false;
	}
	out = static_cast<int>((*ready - now + 999) / 1000);
	return true;
}
} // namespace

// The lock ends on return, so the pointer is good only as long as some other owner keeps the actor
// alive.
Actor* held_actor(const std::weak_ptr<Game_object>& ref) {
	const Game_object_shared held = ref.lock();
	return held != nullptr ? held->to_actor() : nullptr;
}

bool is_dead_object(const Game_object* obj) {
	return obj != nullptr && obj->get_flag(Ireg_game_object::dead);
}

int map_number_of(const Game_object* obj) {
	const World_map* map = obj != nullptr ? obj->world_map() : nullptr;
	return map != nullptr ? map->get_num() : -1;
}

uint32_t class_clock() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// By the signed difference: a plain compare of the 32-bit values would read
// a time just past the wrap as long gone.
bool class_time_reached(uint32_t now, uint32_t t) {
	// With t = 0xFFFFFF00 and now = 0x100 the difference is 0x200, so t counts as reached. This
	// holds while the two times lie less than 2^31 ms (about 24.8 days) apart, which bounds how
	// long a class timer may run.
	return static_cast<int32_t>(now - t) >= 0;
}

// Equal times are reached and not ahead, so an entry stops counting on the very millisecond of its
// expiry.
bool class_time_ahead(uint32_t t, uint32_t now) {
	return static_cast<int32_t>(t - now) > 0;
}

void clear_class_state() {
	skill_cooldowns.clear();
	shared_cooldowns.clear();
	timed_flags.clear();
	stat_bonuses.clear();
	taunts.clear();
	slowed_actors.clear();
	guards.clear();
	summon_owners.clear();
	delayed_actions.clear();
	// These are owning pointers: a creature that nothing else holds is destroyed here.
	summoned_creatures.clear();
	range_rings.clear();
	class_marks.clear();
	skill_strike_range = 0;
}

uint8_t range_colour(int purpose) {
	constexpr int green = 1;
	constexpr int pale = 2;
	constexpr int red = 5;
	const Shape_library* library = Shape_library::get_instance();
	if (library == nullptr) {
		return 0;
	}
	// Purposes 0 and 1 are green, 3 and 4 red, and every other value pale, unknown ones included.
	const int which = purpose == 0 || purpose == 1 ? green : purpose == 3 || purpose == 4 ? red : pale;
	return library->get_special_pixel(which);
}

int skill_wait_seconds(int npc, int id) {
	// Looked up with find, because operator[] would add an entry for each skill merely asked
	// about.
	const auto found = skill_cooldowns.find({npc, id});
	int seconds = 0;
	return seconds_left(found != skill_cooldowns.end() ? &found->second : nullptr, seconds) ? seconds : 0;
}

int shared_wait_seconds(int npc) {
	const auto found = shared_cooldowns.find(npc);
	int seconds = 0;
	return seconds_left(found != shared_cooldowns.end() ? &found->second : nullptr, seconds) ? seconds : 0;
}

void set_skill_ready(int npc, int id, uint32_t time) {
	skill_cooldowns[{npc, id}] = time;
}

void set_shared_ready(int npc, uint32_t time) {
	shared_cooldowns[npc] = time;
}

void mark_skill_range(int npc, const Class_skill& skill, uint32_t ms) {
	// Only rings that follow the NPC have x = -1. Ground marks of the same NPC carry a real tile
	// and survive, so several can show at once.
	std::erase_if(range_rings, [npc](const Range_ring& r) { return r.npc == npc && r.centre.x == -1; });
	range_rings.push_back({npc, skill.range, range_colour(skill.purpose), class_clock() + ms, Tile_pos(-1, -1, -1)});
}

void mark_skill_ground(int npc, const Class_skill& skill, const Tile_pos& tile) {
	range_rings.push_back({npc, skill.range, range_colour(skill.purpose),
	                       class_clock() + static_cast<uint32_t>(skill.duration_ms), tile});
}

// Only queues the action: even a delay of 0 does not run it inside this call.
void schedule_action(uint32_t delay_ms, std::function<void()> action) {
	delayed_actions.push_back({class_clock() + delay_ms, std::move(action)});
}

// Bonuses add up: a second one of the same kind neither replaces nor prolongs the first. A null
// actor throws the same exception as an ownerless one, so callers have one failure to handle, and
// the list is unchanged after it.
void add_stat_bonus(Actor* actor, int kind, int amount, uint32_t duration_ms, int tag) {
	if (actor == nullptr) {
		throw std::bad_weak_ptr();
	}
	// shared_from_this throws bad_weak_ptr for an actor without an owner.
	stat_bonuses.push_back({actor->shared_from_this(), kind, amount, class_clock() + duration_ms, tag});
}

int stat_bonus(const Game_object* actor, int kind) {
	if (actor == nullptr) {
		return 0;
	}
	const uint32_t now = class_clock();
	int sum = 0;
	for (const Stat_bonus& b : stat_bonuses) {
		// The owner is compared by locking the weak reference, so a new actor at a dead one's
		// address does not inherit its bonus.
		if (b.kind == kind && class_time_ahead(b.expiry, now) && b.actor.lock().get() == actor) {
			sum += b.amount;
		}
	}
	return sum;
}

int max_health(const Actor* actor) {
	if (actor == nullptr) {
		return 1;
	}
	// Strength serves as the health limit, and kind 0 bonuses raise or lower it. The floor of 1
	// keeps health shares meaningful: strength 2 with a bonus of -5 gives 1.
	return std::max(1, actor->property_value(Actor::strength) + stat_bonus(actor, 0));
}

bool apply_timed_flag(Actor* user, Actor* target, int flag, uint32_t duration_ms, int text) {
	constexpr int already_text = 4484;
	if (target == nullptr || is_dead_object(target)) {
		return false;
	}
	// A flag that is already set is refused, not prolonged; otherwise this entry's end could take
	// away a flag that something else had set.
	if (flag < 0 || flag >= flag_limit || target->get_flag(flag)) {
		bark_message(target, already_text);
		return false;
	}
	const int attack = user != nullptr ? user->effective_property(Actor::combat) : 0;
	// Without a user the roll is made with an attack of 0.
	if (Actor::roll_to_hit(attack, target->effective_property(Actor::strength))) {
		target->set_flag(flag);
	}
	// Reading the flag back covers both a missed roll and a set_flag that left it clear. A timed
	// entry is made only for a flag that really went on.
	if (!target->get_flag(flag)) {
		bark_message(target, already_text);
		return false;
	}
	timed_flags.push_back({target->shared_from_this(), flag, class_clock() + duration_ms});
	// A text of 0 asks for the default message, which depends on whether the flag is sleep.
	bark_message(target, text != 0 ? text : flag == Ireg_game_object::asleep ? 4482 : 4483);
	return true;
}

void award_experience(Actor* earner, Game_object* source, int amount) {
	if (amount <= 0 || earner == nullptr) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	// A summoned creature's experience goes to its summoner. If that NPC can't be found, the
	// creature keeps it. This comes before the party test below, so a companion's creature can set
	// off sharing too.
	for (const Summon_owner& owner : summon_owners) {
		if (owner.creature.lock().get() == earner) {
			Actor* summoner = gwin != nullptr ? gwin->npc_by_number(owner.npc) : nullptr;
			if (summoner != nullptr) {
				earner = summoner;
			}
			break;
		}
	}
	const auto gain = [](Actor* a, int n) { a->set_property_value(Actor::exp, a->property_value(Actor::exp) + n); };
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!companion_class_options.shared_exp ||
	    (earner != avatar && !earner->get_flag(Ireg_game_object::in_party))) {
		gain(earner, amount);
		return;
	}
	// Nearness is measured from the source while it is on the map, and from the earner once the
	// source has left it.
	const Tile_pos point = source != nullptr && source->get_chunk() != nullptr ? source->get_tile_pos()
	                                                                            : earner->get_tile_pos();
	const int map = map_number_of(earner);
	std::vector<Actor*> sharers;
	std::vector<Actor*> party(9, nullptr);
	const int count = gwin != nullptr ? gwin->list_party_members(party.data(), true) : 0;
	for (int i = 0; i < count; ++i) {
		Actor* a = party[static_cast<size_t>(i)];
		if (a == nullptr || is_dead_object(a) || a->get_flag(Ireg_game_object::asleep) || a->get_chunk() == nullptr ||
		    map_number_of(a) != map) {
			continue;
		}
		const Tile_pos at = a->get_tile_pos();
		// Reach is tested per axis, so the area is a square and not a circle.
		if (axis_distance(at.x, point.x) <= sharing_reach && axis_distance(at.y, point.y) <= sharing_reach) {
			sharers.push_back(a);
		}
	}
	// With nobody in reach the earner gets the plain amount, without the group bonus.
	if (sharers.empty()) {
		gain(earner, amount);
		return;
	}
	const int n = static_cast<int>(sharers.size());
	// The pool grows by 15% for each sharer after the first. An amount of 100 among three gives
	// 100 * (85 + 45) / 100 = 130, so 43 each with 1 left over. The product is taken in 64 bits so
	// that a large amount can't overflow.
	const int64_t total = static_cast<int64_t>(amount) * (85 + 15 * n) / 100;
	const int each = static_cast<int>(total / n);
	for (Actor* a : sharers) {
		gain(a, each);
	}
	// The remainder goes to one actor, the earner if it shares, so that the gains add up to the
	// whole pool.
	const int rest = static_cast<int>(total % n);
	if (rest > 0) {
		const bool earner_shares = std::find(sharers.begin(), sharers.end(), earner) != sharers.end();
		gain(earner_shares ? earner : sharers.front(), rest);
	}
}

bool strike_with_readied_weapon(Actor* user, Game_object* target) {
	if (user == nullptr || target == nullptr) {
		return false;
	}
	int points = 0;
	int weapon = -1;
	// Without a readied weapon the user doesn't even turn.
	if (user->weapon_info(points, weapon) == nullptr || weapon < 0) {
		return false;
	}
	const Tile_pos from = user->get_tile_pos();
	const Tile_pos to = target->get_tile_pos();
	// The direction is taken the short way round a world 3072 tiles wide. From x = 3070 to x = 2
	// the sum is 1540, less 1536 leaves 4, so the step is +1 across the edge. Adding 3072 first
	// keeps the operand of % from going negative.
	const int dx = axis_distance(from.x, to.x) == 0 ? 0 : ((to.x - from.x + 3072 + 1536) % 3072 - 1536 > 0 ? 1 : -1);
	const int dy = axis_distance(from.y, to.y) == 0 ? 0 : ((to.y - from.y + 3072 + 1536) % 3072 - 1536 > 0 ? 1 : -1);
	// North and north-east face 0x00, east and south-east 0x30, south and
	// south-west 0x10, west and north-west 0x20.
	int facing = 0x00;
	if (dy < 0) {
		facing = dx < 0 ? 0x20 : 0x00;
	} else if (dy > 0) {
		facing = dx > 0 ? 0x30 : 0x10;
	} else {
		facing = dx > 0 ? 0x30 : dx < 0 ? 0x20 : 0x00;
	}
	// The user turns before the blow is struck. A target due east at distance 1 gives frame 0x30 +
	// 6 = 0x36.
	user->change_frame(facing + (user->distance_to(*target) < 2 ? 6 : 3));
	return Combat_schedule::strike_target(user, target, to, weapon);
}

bool walk_near_avatar(Actor* actor, const Tile_pos& tile, int distance) {
	if (actor == nullptr) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Tile_pos goal = tile;
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// On another map the Avatar's coordinates mean nothing here, so the goal is then left as
	// given.
	if (avatar != nullptr && map_number_of(avatar) == map_number_of(actor)) {
		const Tile_pos at = avatar->get_tile_pos();
		// With the Avatar at x = 100, a goal of 130 becomes 112.
		goal.x = static_cast<int16_t>(std::clamp<int>(goal.x, at.x - 12, at.x + 12));
		goal.y = static_cast<int16_t>(std::clamp<int>(goal.y, at.y - 12, at.y + 12));
	}
	const Tile_pos spot = World_chunk::find_free_spot_for(goal, 2, *actor);
	const Tile_pos from = actor->get_tile_pos();
	// A negative x means no free spot was found, and a spot equal to the start leaves nothing to
	// walk; both report false.
	if (spot.x < 0 || spot == from) {
		return false;
	}
	return actor->walk_to_tile_by_path(from, spot, gwin != nullptr ? gwin->get_std_delay() : 100, 0, distance, 3);
}

// Health is tested besides the dead flag, so an actor at 0 or below can't act even if the flag is
// not set.
bool skill_user_can_act(const Game_object* object) {
	const Actor* actor = object != nullptr ? object->to_actor_const() : nullptr;
	return actor != nullptr && actor->get_chunk() != nullptr && !actor->get_flag(Ireg_game_object::dead) &&
	       !actor->get_flag(Ireg_game_object::asleep) && !actor->get_flag(Ireg_game_object::paralyzed) &&
	       actor->property_value(Actor::health) > 0;
}

bool holds_shield(const Actor* actor) {
	constexpr int shield_spot = 8;
	const Game_object* held = actor != nullptr ? actor->object_in_spot(shield_spot) : nullptr;
	return held != nullptr && held->get_info().get_armor() > 0;
}

void bark_message(Game_object* object, int id) {
	// Smaller ids would go below zero in the subtraction and wrap to a huge index. Message 4484,
	// for example, is entry 3460 of the table.
	if (object == nullptr || id < 1024) {
		return;
	}
	const std::string text(Message_table::message_text(static_cast<uint32_t>(id - 1024)));
	if (text.empty()) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_text(text, object);
	}
	// The relay does not depend on the local effects, so the text is passed on even when there was
	// no window to show it in.
	relay_bark(object, text);
}

// A negative sprite means none, so a caller can pass on an unset sprite number without testing it.
void sprite_at_tile(const Tile_pos& tile, int sprite) {
	Game_window* gwin = Game_window::get_instance();
	if (sprite < 0 || gwin == nullptr || gwin->get_effects() == nullptr) {
		return;
	}
	gwin->get_effects()->add_effect(std::make_unique<Sprites_effect>(sprite, tile, 0, 0, 0, 0, -1));
}

void sprite_on_object(Game_object* object, int sprite) {
	Game_window* gwin = Game_window::get_instance();
	if (sprite < 0 || object == nullptr || gwin == nullptr || gwin->get_effects() == nullptr) {
		return;
	}
	gwin->get_effects()->add_effect(std::make_unique<Sprites_effect>(sprite, object, 0, 0, 0, 0, 0, -1));
}
