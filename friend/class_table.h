#ifndef LNTF_FRIEND_CLASS_TABLE_H
#define LNTF_FRIEND_CLASS_TABLE_H

#include <cstdint>
#include <vector>

class Actor;

// One skill of a companion class. "None" is -1 where a field can be absent.
struct Class_skill {
	int32_t id = -1;
	// Kept with the skill and copied into its bar entry; the bar picks its
	// icon by the skill's place in the table instead.
	int32_t icon_frame = 0;
	int32_t cooldown_s = 0;
	// 0 heal, 1 cure, 2 support, 3 damage, 4 control, 5 self.
	int32_t purpose = 0;
	// 0 the user, 1 allies in range, 2 the most wounded ally, 3 one foe,
	// 4 the nearest foes, 5 the ally of the lowest share of health, 6 an ally
	// a foe attacks in melee.
	int32_t target_kind = 0;
	int32_t range = 0;
	bool shows_range = false;
	int32_t min_level = 1;
	int32_t effect = 0;
	int32_t amount = 0;
	int32_t flag = -1;
	int32_t max_targets = 1;
	int32_t duration_ms = 0;
	int32_t hit_flag = -1;
	int32_t hit_flag_ms = 0;
	int32_t hit_bonus_kind = -1;
	int32_t hit_bonus = 0;
	int32_t hit_bonus_ms = 0;
	int32_t pierce = 0;
	int32_t radius = 0;
	int32_t blast_delay_ms = 0;
	int32_t count = 1;
	int32_t summon_shape = -1;
	bool charge = false;
	bool pick_strongest = false;
	bool pick_cluster = false;
	// Message ids in the form format_message takes; 0 for the default.
	int32_t target_text = 0;
	int32_t target_sprite = -1;
	int32_t user_sprite = -1;
	int32_t projectile_shape = -1;
	int32_t sound = -1;
	int32_t shout_text = 0;
};

// The class of one companion, keyed by its NPC number.
struct Companion_class {
	int32_t npc_number = -1;
	// 0 keeps its distance with a ranged weapon, 1 heals or falls back to the
	// party, 2 fights as its combat schedule directs.
	int32_t ai_role = 2;
	std::vector<int32_t> class_items;
	// Three skills, of minimum levels 1, 4 and 7 in that order.
	std::vector<Class_skill> skills;
};

// The fixed class table: built at the first call, never changed.
const std::vector<Companion_class>& class_table();
// The skill's position in the table's overall order of skills (classes in
// table order, skills in class order); -1 for a skill the table lacks.
int skill_icon_index(int skill);
// The table's record of a skill id; null when no class has it.
const Class_skill* find_class_skill(int skill);

// The actor's class: none for no actor, outside Black Gate and for the
// Avatar, whatever its NPC number.
const Companion_class* class_of_actor(const Actor* actor);
// The actor whose skills the skill bar offers the local player; none while
// the bar has nothing to offer.
Actor* skill_bar_actor();
// The class AI's order of a list of skills: among summoning skills the one
// of the higher minimum level first; nothing else moves.
void sort_skills_for_ai(std::vector<const Class_skill*>& skills);

#endif
