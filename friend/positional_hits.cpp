/*
 * Turns the angle between attacker and defender into a hit kind, and the kind into a roll bonus, a
 * sure hit and a text over the defender; separately it works out how likely a readied shield is to
 * block. The kind of the current blow and the text pauses are state shared by the whole program,
 * and reset_positional_text_timers clears both.
 */
#include "friend/positional_hits.h"

#include "actors/actor.h"
#include "friend/combat_orders.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {
constexpr int shield_spot = 8;
constexpr int combat_property = 4;
constexpr int dexterity_property = 1;
constexpr uint32_t text_pause = 2000;
constexpr size_t most_text_timers = 64;

int hit_kind_now = 0;

// Keyed by the actor itself, not its address: an actor made where a dead
// one lay starts with no pause of its own.
using Text_timers = std::map<std::weak_ptr<Game_object>, uint32_t, std::owner_less<std::weak_ptr<Game_object>>>;

Text_timers& text_timers() {
	static Text_timers timers;
	return timers;
}

struct Shield {
	int shape;
	int bonus;
};
constexpr Shield shields[] = {{543, 15}, {545, 25}, {572, 20}, {578, 25}, {609, 30}, {663, 35}};

void say_over(Game_object* obj, const std::string& text) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		// The old text goes first, so a new one replaces it instead of standing beside it.
		gwin->get_effects()->remove_text(obj);
		gwin->get_effects()->add_text(text, obj);
	}
}
} // namespace

int positional_offset(const Game_object* attacker, const Game_object* defender) {
	// Adding 16 keeps the value positive, as % keeps the sign in C++. An attacker in direction 1
	// of a defender facing 7 gives (1 - 7 + 16) % 8 = 2, and the shorter way round is min(2, 6) =
	// 2.
	const int diff = (defender->direction_to(*attacker) - defender->get_facing_dir() + 16) % 8;
	return std::min(diff, 8 - diff);
}

int positional_kind(const Actor* attacker, const Game_object* defender) {
	if (defender == nullptr || defender->to_actor_const() == nullptr || !combat_options().positional_damage ||
	    attacker == nullptr || attacker == defender || defender->get_flag(Ireg_game_object::dead)) {
		return 0;
	}
	const int offset = positional_offset(attacker, defender);
	// Offsets 3 and 4 are a back stab, 2 is a flank, and 0 and 1 count as the front.
	return offset >= 3 ? 2 : (offset == 2 ? 1 : 0);
}

int positional_hit_bonus(int kind) {
	return kind == 2 ? 12 : (kind == 1 ? 6 : 0);
}

bool back_stab_sure_hit(int kind, const Game_object* defender) {
	const Actor* actor = defender != nullptr ? defender->to_actor_const() : nullptr;
	if (kind != 2 || actor == nullptr) {
		return false;
	}
	return actor->get_schedule_type() != Actor::combat_schedule || actor->get_flag(Ireg_game_object::asleep) ||
	       actor->get_flag(Ireg_game_object::paralyzed);
}

void set_current_hit_kind(int kind) {
	hit_kind_now = kind;
}

int current_hit_kind() {
	return hit_kind_now;
}

void show_positional_text(Game_object* defender, int kind) {
	if (defender == nullptr || kind == 0) {
		return;
	}
	Text_timers& timers = text_timers();
	// Entries of actors that are gone are not removed singly, so a table of more than 64 is
	// emptied whole. Pauses still running are lost with it, and those defenders may show a text
	// early.
	if (timers.size() > most_text_timers) {
		timers.clear();
	}
	// A new defender's entry starts at 0, so its first text is never held back.
	uint32_t& until = timers[defender->weak_from_this()];
	const uint32_t now = fight_clock();
	if (now < until) {
		return;
	}
	until = now + text_pause;
	const std::string text = Message_table::message_text(kind == 1 ? 3329 : 3330);
	// With show_hits on, the local text is left out, but the bark is still relayed.
	if (!show_hits) {
		say_over(defender, text);
	}
	relay_bark(defender, text);
}

void reset_positional_text_timers() {
	text_timers().clear();
	hit_kind_now = 0;
}

int shield_block_bonus(int shape) {
	for (const Shield& s : shields) {
		if (s.shape == shape) {
			return s.bonus;
		}
	}
	return 0;
}

Game_object* readied_shield(const Actor* actor) {
	Game_object* item = actor != nullptr ? actor->object_in_spot(shield_spot) : nullptr;
	// An item in the shield spot counts only if its shape is in the shields table.
	return item != nullptr && shield_block_bonus(item->get_shapenum()) > 0 ? item : nullptr;
}

int shield_block_chance(const Actor* defender, const Actor* attacker, int shape) {
	// Both actors must be non-null. Shape 609 with combat 20 against 24 and dexterity 18 gives 30
	// + 20 - 24 + 3 / 2 = 27. The halving drops the fraction towards zero, so dexterity 14 costs
	// nothing.
	const int chance = shield_block_bonus(shape) + defender->effective_property(combat_property) -
	                   attacker->effective_property(combat_property) +
	                   (defender->effective_property(dexterity_property) - 15) / 2;
	return std::clamp(chance, 5, 50);
}
