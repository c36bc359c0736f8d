/*
 * Builds the fixed table of nine companion classes with three skills each, and answers lookups by
 * skill id and by actor. Each row starts in skill(), which takes the fields every skill spells
 * out, and passes through with(), which adds the rarer ones from a Skill_extras. The table is
 * built at the first call of class_table() and then shared read-only, so the pointers the lookups
 * return stay good while the program runs. The choice of the skill bar's actor rests on the same
 * lookup, with different rules for host and guest.
 */
#include "friend/class_table.h"

#include "actors/actor.h"
#include "friend/class_settings.h"
#include "friend/coop_interface.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"

#include <algorithm>

namespace {

// One row of the skill table, its fields in Class_skill's order.
Class_skill skill(int32_t id, int32_t icon_frame, int32_t cooldown_s, int32_t purpose, int32_t target_kind,
                  int32_t range, bool shows_range, int32_t min_level, int32_t effect, int32_t amount, int32_t flag,
                  int32_t max_targets, int32_t duration_ms) {
	// Apart from shows_range the parameters are all int32_t, so two swapped numbers in a row still
	// compile; check a new row against the parameter order.
	Class_skill s;
	s.id = id;
	s.icon_frame = icon_frame;
	s.cooldown_s = cooldown_s;
	s.purpose = purpose;
	s.target_kind = target_kind;
	s.range = range;
	s.shows_range = shows_range;
	s.min_level = min_level;
	s.effect = effect;
	s.amount = amount;
	s.flag = flag;
	s.max_targets = max_targets;
	s.duration_ms = duration_ms;
	return s;
}

// The rest of a row: the strike's extras, areas, summons and what is shown.
struct Skill_extras {
	// A row names only the extras it needs. Flags, kinds, shapes, sprites and sound start at -1
	// and not 0, and count starts at 1.
	int32_t hit_flag = -1, hit_flag_ms = 0, hit_bonus_kind = -1, hit_bonus = 0, hit_bonus_ms = 0, pierce = 0;
	int32_t radius = 0, blast_delay_ms = 0, count = 1, summon_shape = -1;
	bool charge = false, pick_strongest = false, pick_cluster = false;
	int32_t target_text = 0, target_sprite = -1, user_sprite = -1, projectile_shape = -1, sound = -1, shout_text = 0;
};

// Copies every extra, including those left at their defaults, over the values in s. A field added
// to Skill_extras needs its line here too, or the rows' values for it are lost.
Class_skill with(Class_skill s, const Skill_extras& e) {
	s.hit_flag = e.hit_flag;
	s.hit_flag_ms = e.hit_flag_ms;
	s.hit_bonus_kind = e.hit_bonus_kind;
	s.hit_bonus = e.hit_bonus;
	s.hit_bonus_ms = e.hit_bonus_ms;
	s.pierce = e.pierce;
	s.radius = e.radius;
	s.blast_delay_ms = e.blast_delay_ms;
	s.count = e.count;
	s.summon_shape = e.summon_shape;
	s.charge = e.charge;
	s.pick_strongest = e.pick_strongest;
	s.pick_cluster = e.pick_cluster;
	s.target_text = e.target_text;
	s.target_sprite = e.target_sprite;
	s.user_sprite = e.user_sprite;
	s.projectile_shape = e.projectile_shape;
	s.sound = e.sound;
	s.shout_text = e.shout_text;
	return s;
}

// Covers the two extras that rows set most often; a sprite of -1 is the same as leaving it out.
Skill_extras shown(int32_t target_sprite, int32_t shout_text) {
	Skill_extras e;
	e.target_sprite = target_sprite;
	e.shout_text = shout_text;
	return e;
}

std::vector<Companion_class> build_table() {
	std::vector<Companion_class> t;
	// Room for the nine rows below, so that adding them never moves the vector.
	t.reserve(9);
	{
		Skill_extras sleep = shown(24, 4416);
		sleep.target_text = 4480;
		sleep.user_sprite = 24;
		// Within each class the skills stand by minimum level, 1, 4 and 7, and not by id. The
		// first one here reads: id 12, icon frame 41, 30 s cooldown, purpose 4, target kind 4,
		// range 12 and shown, level 1, effect 3, amount 0, flag 1, up to 8 targets, 5000 ms.
		t.push_back({1, 0, {692},
		             {with(skill(12, 41, 30, 4, 4, 12, true, 1, 3, 0, 1, 8, 5000), sleep),
		              with(skill(11, 27, 60, 2, 1, 0, false, 4, 2, 0, 9, 2, 0), shown(24, 4417)),
		              with(skill(10, 62, 90, 2, 1, 0, false, 7, 5, 3, -1, 3, 30000), shown(24, 4418))}});
	}
	t.push_back({3, 0, {597, 606},
	             {with(skill(22, 45, 30, 5, 0, 0, false, 1, 2, 0, 0, 1, 0), shown(9, 4419)),
	              with(skill(21, 57, 60, 3, 3, 24, false, 4, 4, 6, -1, 1, 3000), shown(-1, 4420)),
	              with(skill(20, 70, 90, 3, 4, 24, false, 7, 4, 0, -1, 3, 0), shown(-1, 4421))}});
	t.push_back({5, 1, {},
	             {with(skill(33, 44, 30, 0, 2, 0, false, 1, 0, 255, -1, 1, 0), shown(16, 4422)),
	              with(skill(31, 20, 60, 1, 1, 0, false, 4, 1, 0, -1, 1, 0), shown(13, 4423)),
	              with(skill(30, 63, 90, 0, 1, 0, false, 7, 0, 20, -1, 2, 0), shown(16, 4424))}});
	t.push_back({4, 2, {},
	             {with(skill(43, 21, 30, 2, 6, 6, false, 1, 15, 0, -1, 1, 15000), shown(15, 4425)),
	              with(skill(41, 25, 60, 0, 2, 0, false, 4, 0, 25, -1, 1, 0), shown(16, 4426)),
	              with(skill(42, 48, 90, 4, 4, 9, true, 7, 13, 0, -1, 8, 6000), shown(-1, 4427))}});
	{
		Skill_extras stun = shown(-1, 4428);
		// The flag and its time belong to the strike's extras, so the row of skill 50 keeps flag
		// -1 and duration 0.
		stun.hit_flag = 7;
		stun.hit_flag_ms = 3000;
		Skill_extras slow = shown(-1, 4430);
		slow.target_text = 4481;
		t.push_back({2, 0, {474},
		             {with(skill(50, 28, 30, 4, 3, 16, false, 1, 4, 0, -1, 1, 0), stun),
		              with(skill(51, 3, 60, 3, 4, 14, false, 4, 4, 0, -1, 2, 0), shown(-1, 4429)),
		              with(skill(52, 35, 90, 4, 4, 12, true, 7, 14, 0, -1, 8, 3000), slow)}});
	}
	{
		Skill_extras stance = shown(23, 4431);
		stance.user_sprite = 15;
		Skill_extras lunge = shown(12, 4432);
		// Piercing is kept apart from the row's amount, although both happen to be 6 for skill 62.
		lunge.pierce = 6;
		lunge.charge = true;
		lunge.pick_strongest = true;
		Skill_extras sweep = shown(23, 4433);
		sweep.charge = true;
		t.push_back({7, 2, {},
		             {with(skill(60, 70, 30, 5, 0, 0, false, 1, 8, 0, -1, 1, 10000), stance),
		              with(skill(62, 51, 60, 3, 3, 4, false, 4, 4, 6, -1, 1, 2000), lunge),
		              with(skill(61, 55, 90, 3, 4, 6, false, 7, 4, 0, -1, 8, 0), sweep)}});
	}
	{
		Skill_extras pin = shown(-1, 4434);
		pin.hit_flag = 1;
		pin.hit_flag_ms = 5000;
		pin.pick_strongest = true;
		Skill_extras hobble = shown(19, 4435);
		hobble.hit_bonus_kind = 1;
		// A bonus can be negative: this one is -10 on kind 1 for 10000 ms, while the row's own
		// amount and duration stay 0.
		hobble.hit_bonus = -10;
		hobble.hit_bonus_ms = 10000;
		hobble.pick_strongest = true;
		Skill_extras mark = shown(21, 4436);
		mark.pick_strongest = true;
		t.push_back({10, 0, {597, 606},
		             {with(skill(70, 31, 30, 4, 3, 24, false, 1, 4, 0, -1, 1, 0), pin),
		              with(skill(71, 24, 30, 4, 3, 24, false, 4, 4, 0, -1, 1, 0), hobble),
		              with(skill(72, 35, 90, 3, 3, 24, false, 7, 7, 4, -1, 1, 20000), mark)}});
	}
	{
		Skill_extras daze = shown(12, 4439);
		// The radius is separate from the row's range: skill 81 has range 12 and radius 5.
		daze.radius = 5;
		daze.pick_cluster = true;
		daze.projectile_shape = 704;
		t.push_back({8, 0, {},
		             {with(skill(83, 55, 30, 3, 0, 2, true, 1, 16, 3, -1, 1, 5000), shown(-1, 4437)),
		              with(skill(80, 21, 60, 2, 5, 0, false, 4, 6, 5, -1, 1, 30000), shown(15, 4438)),
		              with(skill(81, 43, 60, 4, 3, 12, false, 7, 10, 0, 7, 1, 2500), daze)}});
	}
	{
		// The three summoning rows differ in count, shape and shout but share sprite 7. The count
		// is not the row's max_targets, which is 2 in all three even where count is 1.
		auto summon = [](int32_t count, int32_t shape, int32_t shout) {
			Skill_extras e = shown(7, shout);
			e.count = count;
			e.summon_shape = shape;
			return e;
		};
		t.push_back({9, 1, {},
		             {with(skill(91, 69, 60, 2, 0, 0, false, 1, 12, 0, -1, 2, 30000), summon(2, 496, 4440)),
		              with(skill(93, 69, 60, 2, 0, 0, false, 4, 12, 0, -1, 2, 30000), summon(1, 537, 4441)),
		              with(skill(94, 69, 90, 2, 0, 0, false, 7, 12, 0, -1, 2, 30000), summon(1, 494, 4442))}});
	}
	return t;
}

} // namespace

const std::vector<Companion_class>& class_table() {
	// A static's initialisation is guarded, and one that throws (an
	// allocation failing) leaves it to be tried again at the next call.
	static const std::vector<Companion_class> table = build_table();
	return table;
}

// Gives the skill's running position over all classes: 12 is 0, 22 is 3, 21 is 4 and the last, 94,
// is 26. It cannot be replaced by icon_frame, which several skills share, such as 69 for all three
// summons. Inserting or moving a row shifts the index of the skills after it. An unknown id gives
// -1.
int skill_icon_index(int skill) {
	int index = 0;
	for (const Companion_class& entry : class_table()) {
		for (const Class_skill& listed : entry.skills) {
			if (listed.id == skill) {
				return index;
			}
			++index;
		}
	}
	return -1;
}

// Ids are unique in the table, so the first match is the only one; an unknown id gives null, which
// callers must check.
const Class_skill* find_class_skill(int skill) {
	for (const Companion_class& entry : class_table()) {
		for (const Class_skill& listed : entry.skills) {
			if (listed.id == skill) {
				return &listed;
			}
		}
	}
	return nullptr;
}

const Companion_class* class_of_actor(const Actor* actor) {
	// The table's NPC numbers are matched in Black Gate only, since another game gives the same
	// numbers to other people.
	if (actor == nullptr || game_type != BLACK_GATE) {
		return nullptr;
	}
	const Game_window* gwin = Game_window::get_instance();
	// The main actor is ruled out by pointer before the numbers are compared, so it has no class
	// whatever its NPC number is.
	if (gwin != nullptr && gwin->get_main_actor() == actor) {
		return nullptr;
	}
	const int npc = actor->get_npc_num();
	for (const Companion_class& entry : class_table()) {
		if (entry.npc_number == npc) {
			return &entry;
		}
	}
	return nullptr;
}

Actor* skill_bar_actor() {
	if (!companion_class_options.enabled || game_type != BLACK_GATE) {
		return nullptr;
	}
	Game_window* gwin = Game_window::get_instance();
	// No bar while a menu runs, play is paused or there is no main actor yet; the host's fallback
	// below relies on that last test.
	if (gwin == nullptr || gwin->is_game_menu_running() || gwin->get_main_actor() == nullptr || play_paused()) {
		return nullptr;
	}
	Actor* companion = controlled_companion();
	if (!is_friend_guest()) {
		// The host's bar falls back to the Avatar when no companion is controlled or the
		// controlled one has no class.
		return companion != nullptr && class_of_actor(companion) != nullptr ? companion : gwin->get_main_actor();
	}
	// A guest gets a bar only under the companion override and while the Avatar is not held.
	if (!gwin->companion_override() || gwin->get_avatar_hold()) {
		return nullptr;
	}
	// A guest's own companion, which it steers under the override.
	companion = steered_companion();
	// Unlike the host, a guest has no fallback to the Avatar: without a steered companion that has
	// a class there is no bar.
	return companion != nullptr && class_of_actor(companion) != nullptr ? companion : nullptr;
}

void sort_skills_for_ai(std::vector<const Class_skill*>& skills) {
	// The summoning skills trade places among themselves only: a comparator
	// that leaves every other pair equal would not be a strict weak order.
	std::vector<size_t> places;
	// The places and the summons are gathered in step, so both lists have the same length; null
	// entries are passed over and stay where they are.
	std::vector<const Class_skill*> summons;
	for (size_t i = 0; i < skills.size(); ++i) {
		if (skills[i] != nullptr && skills[i]->effect == 12) {
			places.push_back(i);
			summons.push_back(skills[i]);
		}
	}
	// The highest minimum level comes first, and summons of equal level keep their order.
	std::stable_sort(summons.begin(), summons.end(),
	                 [](const Class_skill* a, const Class_skill* b) { return a->min_level > b->min_level; });
	// Puts the sorted summons back into the places they came from. With summons of level 1 and 7
	// at positions 0 and 2, the level 7 one moves to 0 and the other to 2, while position 1 is
	// untouched.
	for (size_t i = 0; i < places.size(); ++i) {
		skills[places[i]] = summons[i];
	}
}
