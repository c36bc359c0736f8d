#ifndef LNTF_FRIEND_BAR_ENTRIES_H
#define LNTF_FRIEND_BAR_ENTRIES_H

#include "friend/skill_execution.h"
#include "objs/game_object.h"

#include <cstdint>
#include <string>
#include <vector>

class Actor;
class Game_object;
class Spellbook_object;

// One entry of the skill bar: a class skill, a filled spell slot of the
// Avatar's bar or an empty one.
struct Bar_entry {
	int32_t skill_id = -1;
	int32_t spell = -1;
	int32_t icon_frame = 0;
	bool usable = false;
	int32_t wait_s = 0;
	int32_t needs_level = 0;
	bool not_in_book = false;
	bool empty = false;
	std::string name;
	Lntf_note why;
};

// The entries the bar shows for the actor, in order.
std::vector<Bar_entry> build_bar_entries(Actor* actor);
// The entry of one filled slot of the Avatar's bar.
Bar_entry build_spell_entry(Actor* actor, Spellbook_object* book, int spell);
// The first spellbook among the Avatar's possessions.
Spellbook_object* avatar_spellbook();
// The note's text, its message-text arguments resolved.
std::string note_text(const Lntf_note& note);

// The player used entry number slot of the actor's bar.
void bar_click(const Bar_entry& entry, int slot, Actor* actor);
// A click on a friendly person waits for a second click on the same slot
// and person within 4000 ms.
extern int confirm_slot;
extern Game_object_weak confirm_target;
extern uint32_t confirm_deadline;
// The Avatar attacks the hostile target of an attack spell once the spell
// is cast, unless the deadline passes first.
struct Deferred_attack {
	Game_object_weak target;
	uint32_t deadline = 0;
};
extern Deferred_attack deferred_attack;
// Whether casting the spell asks for a target; found once per spell.
bool spell_needs_target(int spell);

// The NPC of the host's class state that this guest steers; -1 until the
// host has named one.
extern int host_companion_number;

// How a peer names an actor: kind 0 an NPC by number, 1 a monster by
// serial number. Monsters carry no serial numbers yet, so only NPCs are
// named.
bool actor_net_id(const Actor* actor, int& kind, int32_t& number);
Actor* actor_from_net_id(int kind, int32_t number);

// The guest's request to use a skill (kind 31).
std::vector<uint8_t> skill_request_payload(int skill, int target_kind, int32_t number, bool forced);
// A refusal answer (kind 34): byte 1, the id big-endian, then up to four
// arguments each ended by a zero byte; argument bytes only while the payload
// stays within 119 bytes.
std::vector<uint8_t> refusal_payload(const Lntf_note& note);

// Host: a guest's blob; true when it was a skill request (kind 31), which is
// then consumed whatever its bytes.
bool check_guest_skill(int kind, const std::vector<uint8_t>& payload, int player);
// Guest: true for the class blobs (kinds 32 to 35), consumed.
bool apply_class_blob(int kind, const std::vector<uint8_t>& payload);

// The actor marks the host sent last (kind 35).
struct Actor_mark_record {
	int kind = 0;
	int32_t number = 0;
	int bits = 0;
};
extern std::vector<Actor_mark_record> received_actor_marks;

#endif
