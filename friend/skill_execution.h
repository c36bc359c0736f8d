#ifndef LNTF_FRIEND_SKILL_EXECUTION_H
#define LNTF_FRIEND_SKILL_EXECUTION_H

#include <cstdint>
#include <string>
#include <vector>

class Actor;
struct Class_skill;
struct Companion_class;

// Why a skill was refused: a format_message id and its arguments. A refusal
// replaces both; a use leaves them as they were.
struct Lntf_note {
	int32_t message_id = 0;
	std::vector<std::string> arguments;
};

// The argument that stands for message id's text: the byte 2 and four
// upper-case hex digits.
std::string message_text_argument(int id);
// The companion's level by its experience: floor(log2(exp / 50)) + 1, the
// logarithm 0 below 2.
int class_level(const Actor* actor);

// Whether the user may use the skill of its class now; otherwise the note
// says why.
bool can_perform(Actor* user, const Companion_class& cls, const Class_skill& skill, Lntf_note& note);
// Uses the skill on the targets it finds (or skill_target names) and starts
// its cooldowns; false with the note filled when it was refused. Only where
// the world is authoritative.
bool Perform(Actor* user, const Companion_class& cls, const Class_skill& skill, Lntf_note& note);

// The "skill used" blob's payload: NPC number and skill id, low bytes first.
std::vector<uint8_t> skill_used_payload(int npc, int skill);

#endif
