/*
 * Turns the skill bar into actions and carries skill use between host and guest. build_bar_entries
 * makes the entries, and bar_click hands a used one to click_spell or click_skill, which settle
 * the target and want a second click before striking a friendly person outside combat. Alone or on
 * the host a skill runs at once through Perform; a guest sends a kind 31 blob instead, which
 * check_guest_skill performs on the host or answers with a refusal. apply_class_blob takes in what
 * the host sends. skill_target and skill_target_forced hand the target to Perform, so they are set
 * just before it and reset right after.
 */
#include "friend/bar_entries.h"

#include "actors/actor.h"
#include "app/text_helpers.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"
#include "app/party_queries.h"
#include "friend/player_orders.h"
#include "friend/target_play.h"
#include "gamemgr/game.h"
#include "input/prompted_commands.h"
#include "objs/ireg_game_object.h"

#include <array>

#include <algorithm>
#include <iostream>

int host_companion_number = -1;
int confirm_slot = -1;
Game_object_weak confirm_target;
uint32_t confirm_deadline = 0;
Deferred_attack deferred_attack;
std::vector<Actor_mark_record> received_actor_marks;

namespace {

// These numbers equal blob_kind::skill_click to blob_kind::actor_marks in friend/blob_kinds.h,
// whose table marks the same five as class kinds; both places have to change together.
constexpr int kind_skill_request = 31;
constexpr int kind_class_state = 32;
constexpr int kind_skill_used = 33;
constexpr int kind_refusal = 34;
constexpr int kind_actor_marks = 35;
constexpr int spell_count = 72;
constexpr size_t refusal_limit = 119;

std::string bar_text(int number) {
	return std::string(Message_table::message_text(static_cast<uint32_t>(number)));
}

// Low byte first: the bytes 0x2c 0x01 give 300. There is no bounds check, so the caller makes sure
// that at + 1 lies inside the payload.
int bar_le16(const std::vector<uint8_t>& p, size_t at) {
	return p[at] | (p[at + 1] << 8);
}

// The bytes are joined as unsigned values so that a high byte of 0x80 or more is not shifted into
// the sign bit; four bytes of 0xff give -1. The caller checks that at + 3 is inside the payload.
int32_t bar_le32(const std::vector<uint8_t>& p, size_t at) {
	return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
	                            (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24));
}

const Class_skill* skill_of_class(const Companion_class* cls, int id) {
	if (cls == nullptr) {
		return nullptr;
	}
	for (const Class_skill& s : cls->skills) {
		if (s.id == id) {
			return &s;
		}
	}
	return nullptr;
}

// A message-text argument: the byte 2 and four hex digits of an id in
// 4096 .. 8191, which stands for that text.
std::string resolve_argument(const std::string& argument) {
	if (argument.size() != 5 || argument[0] != '\x02') {
		return argument;
	}
	int value = 0;
	for (size_t i = 1; i < 5; ++i) {
		const char c = argument[i];
		const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
		                                               : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (digit < 0) {
			return argument;
		}
		value = value * 16 + digit;
	}
	// The argument carries the text number plus 1024: the digits 158A are 5514 and give text 4490.
	// A value outside the range leaves the argument as it came.
	return value >= 4096 && value <= 8191 ? bar_text(value - 1024) : argument;
}

void show_note(const Lntf_note& note) {
	const std::string text = note_text(note);
	if (!text.empty()) {
		queue_notice(text, false, "");
	}
}

bool world_busy() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	const Usecode_machine* machine = gwin->get_usecode();
	const Timer_queue* queue = gwin->get_tqueue();
	return (machine != nullptr && machine->has_active_frames()) || (queue != nullptr && queue->is_paused());
}

void refuse_guest(const Lntf_note& note, int player) {
	std::cout << "Friend Class: refused a guest's skill (" << note_text(note) << ")" << std::endl;
	friend_session().send_blob(kind_refusal, refusal_payload(note), player);
}

// Byte 0 holds the option bits, bytes 1 and 2 the companion's number (0xffff for none), byte 3 the
// count of cooldowns, then three bytes for each: the skill id, low byte first, and the seconds
// left.
void apply_class_state(const std::vector<uint8_t>& p) {
	if (p.size() < 4) {
		return;
	}
	companion_class_options.enabled = (p[0] & 1) != 0;
	companion_class_options.class_items = (p[0] & 2) != 0;
	companion_class_options.ai = (p[0] & 4) != 0;
	const int companion = bar_le16(p, 1);
	host_companion_number = companion == 0xffff ? -1 : companion;
	const uint32_t now = class_clock();
	const size_t n = p[3];
	// The size test stops at the last whole record, so a count larger than the payload can't read
	// past its end.
	for (size_t k = 0; k < n && 4 + 3 * k + 2 < p.size(); ++k) {
		const int id = bar_le16(p, 4 + 3 * k);
		const int seconds = p[6 + 3 * k];
		const std::pair<int32_t, int32_t> key{companion, id};
		if (seconds == 0) {
			skill_cooldowns.erase(key);
			continue;
		}
		uint32_t& ready = skill_cooldowns[key];
		const uint32_t wanted = now + static_cast<uint32_t>(seconds) * 1000u;
		// The host sends whole seconds, so a running cooldown is kept unless it is more than 1000
		// ms off; otherwise each state would make it jump. With ready at 10000, 6 seconds left at
		// clock 4600 gives 10600, which is 600 apart and ignored; at clock 5500 it gives 11500 and
		// is taken over. The signed difference also holds when the clock wraps round.
		const int32_t apart = static_cast<int32_t>(wanted - ready);
		if (apart > 1000 || apart < -1000) {
			ready = wanted;
		}
	}
}

void apply_skill_used(const std::vector<uint8_t>& p) {
	if (p.size() < 4) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	const int npc = bar_le16(p, 0);
	Actor* user = gwin != nullptr ? gwin->npc_by_number(npc) : nullptr;
	const Class_skill* skill = skill_of_class(class_of_actor(user), bar_le16(p, 2));
	if (user == nullptr || skill == nullptr) {
		return;
	}
	// Effects 11 and 16 mark the ground where the user stands and return early, so they neither
	// show a range nor restart the shared wait.
	if (skill->effect == 11 || skill->effect == 16) {
		mark_skill_ground(npc, *skill, user->get_tile_pos());
		return;
	}
	if (skill->shows_range && skill->range > 0) {
		mark_skill_range(npc, *skill, 2000);
	}
	// Only the companion this guest steers gets the shared wait. click_skill already set one when
	// the request went out; this one counts 5000 ms from the host's word.
	if (npc == host_companion_number) {
		set_shared_ready(npc, class_clock() + 5000);
	}
}

void apply_refusal(const std::vector<uint8_t>& p) {
	if (p.empty()) {
		return;
	}
	std::string text;
	// A first byte of 1 announces the form that refusal_payload builds. Any other payload is read
	// as plain text, of which only printable ASCII is kept.
	if (p[0] == 1) {
		const Notice_text notice = parse_printable_runs(p);
		Lntf_note note{notice.text_number, notice.arguments};
		text = note_text(note);
	} else {
		for (const uint8_t b : p) {
			if (b >= 32 && b <= 126) {
				text.push_back(static_cast<char>(b));
			}
		}
	}
	if (!text.empty()) {
		queue_notice(text, false, "");
	}
}

void apply_actor_marks(const std::vector<uint8_t>& p) {
	// Each blob replaces the whole list, so an empty payload clears the marks. The records start
	// at byte 2 and take six bytes: kind, number in four bytes low first, bits.
	received_actor_marks.clear();
	if (p.empty()) {
		return;
	}
	const size_t n = p[0];
	for (size_t k = 0; k < n && 2 + 6 * k + 5 < p.size(); ++k) {
		const size_t at = 2 + 6 * k;
		received_actor_marks.push_back({p[at], bar_le32(p, at + 1), p[at + 5]});
	}
}

bool in_party(const Game_object* obj) {
	return obj != nullptr && obj->get_flag(Ireg_game_object::in_party);
}

bool is_npc(const Game_object* obj) {
	const Actor* actor = obj != nullptr ? obj->to_actor_const() : nullptr;
	return actor != nullptr && actor->get_npc_num() >= 0;
}

// True when this click goes on; otherwise the question is shown and the
// click ends.
bool confirmed(int slot, Game_object* target, int id, const std::string& label) {
	const uint32_t now = class_clock();
	// The second click must name the same slot and target before the deadline; a click on another
	// slot or person overwrites the question and starts a new 4000 ms. Clearing the slot on
	// success means that a third click asks again.
	if (slot == confirm_slot && confirm_target.lock().get() == target && class_time_ahead(confirm_deadline, now)) {
		confirm_slot = -1;
		return true;
	}
	confirm_slot = slot;
	confirm_target = target != nullptr ? target->shared_from_this() : Game_object_shared();
	confirm_deadline = now + 4000;
	queue_notice(format_message(static_cast<uint32_t>(id), {label, target != nullptr ? target->get_name() : ""}), false,
	             "");
	return false;
}

void combat_on(Game_window* gwin) {
	if (gwin != nullptr && !gwin->in_combat()) {
		gwin->toggle_combat();
	}
}

void click_spell(const Bar_entry& entry, int slot, Actor* actor) {
	Spellbook_object* book = avatar_spellbook();
	if (!entry.usable || book == nullptr) {
		show_note(entry.why);
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	const auto cast = [&](Game_object* target) { book->cast_spell(actor, entry.spell, false, false, target); };
	Game_object* target = gwin != nullptr ? gwin->player_target() : nullptr;
	// The order of the cases matters: a spell without a target, then no target chosen by the
	// player, then the party, which needs no question, then foes and things, and last a friendly
	// person.
	if (!spell_needs_target(entry.spell)) {
		cast(nullptr);
		return;
	}
	if (target == nullptr) {
		cast(selected_object());
		return;
	}
	if (target == actor || in_party(target)) {
		cast(target);
		return;
	}
	const bool hostile = is_hostile_attackable(actor, target);
	// A foe or something that is no NPC needs no confirmation, and the click drops any question
	// still open. Combat is switched on for a foe before the cast, while the Avatar's own attack
	// is left to deferred_attack for up to 5000 ms.
	if (!is_npc(target) || hostile) {
		confirm_slot = -1;
		if (hostile) {
			combat_on(gwin);
		}
		cast(target);
		if (hostile) {
			deferred_attack = {target->shared_from_this(), class_clock() + 5000};
		}
		return;
	}
	if (gwin != nullptr && gwin->in_combat()) {
		confirm_slot = -1;
		cast(target);
	} else if (confirmed(slot, target, 6042, entry.name)) {
		cast(target);
	}
}

void click_skill(const Bar_entry& entry, int slot, Actor* actor) {
	const Companion_class* cls = class_of_actor(actor);
	const Class_skill* skill = skill_of_class(cls, entry.skill_id);
	if (skill == nullptr) {
		return;
	}
	Lntf_note note;
	// can_perform is asked again although the entry has a usable flag, because the entry may have
	// been built some time before the click.
	if (!can_perform(actor, *cls, *skill, note)) {
		show_note(note);
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	Game_object* target = nullptr;
	bool attack_target = false;
	bool forced = false;
	const int kind = skill->target_kind;
	if ((skill->purpose == 3 || skill->purpose == 4) && (kind == 3 || kind == 4 || kind == 6)) {
		target = gwin != nullptr ? gwin->player_target() : nullptr;
		// A target in the party doesn't count for an attack skill. Kind 3 must then find another,
		// by pick_foe or by a click of the player, or it gives up with a notice; kinds 4 and 6 go
		// on without a target and start no attack.
		if (target == nullptr || in_party(target) || target == avatar) {
			target = nullptr;
			if (kind == 3 && companion_class_options.auto_foe) {
				target = pick_foe(actor, *skill);
				if (target == nullptr) {
					queue_notice(bar_text(5005), false, "");
					return;
				}
			} else if (kind == 3) {
				Game_object* picked = pick_object_by_click();
				if (picked == nullptr) {
					queue_notice(bar_text(5016), false, "");
					return;
				}
				const std::vector<Actor*> party = party_members_alive();
				Actor* picked_actor = picked->to_actor();
				if (picked_actor == nullptr || is_dead_object(picked) ||
				    std::find(party.begin(), party.end(), picked_actor) != party.end()) {
					queue_notice(bar_text(5015), false, "");
					return;
				}
				target = picked;
			}
		}
		if (target != nullptr) {
			const bool hostile = is_hostile_attackable(actor, target);
			if (!is_npc(target) || hostile) {
				confirm_slot = -1;
				combat_on(gwin);
			} else if (gwin != nullptr && gwin->in_combat()) {
				confirm_slot = -1;
			} else if (confirmed(slot, target, 6041, bar_text(4608 + 2 * skill->id))) {
				combat_on(gwin);
			} else {
				return;
			}
			attack_target = true;
			// Set for each attack target that isn't hostile, whether confirmed, struck during
			// combat or no NPC, so that Perform and the host learn that the player meant it.
			forced = !hostile;
		}
	} else if (kind == 2 || kind == 5 || kind == 6) {
		Actor* chosen = gwin != nullptr ? gwin->player_target() : nullptr;
		const std::vector<Actor*> party = party_members_alive();
		if (chosen != nullptr && std::find(party.begin(), party.end(), chosen) != party.end() &&
		    !(kind == 6 && chosen == actor)) {
			target = chosen;
		}
	}
	// A guest performs nothing itself. It names the target by number, with kind 2 and number 0
	// when there is none or it is no NPC, and starts the 5000 ms shared wait at once so that quick
	// clicks don't send request after request.
	if (is_friend_guest()) {
		int net_kind = 2;
		int32_t number = 0;
		Game_object* named = target != nullptr ? target : (gwin != nullptr ? gwin->player_target() : nullptr);
		if (named == nullptr || !actor_net_id(named->to_actor(), net_kind, number)) {
			net_kind = 2;
			number = 0;
		}
		friend_session().send_blob(kind_skill_request,
		                           skill_request_payload(skill->id, net_kind, number, attack_target && forced));
		set_shared_ready(actor->get_npc_num(), class_clock() + 5000);
		if (attack_target) {
			player_attack_object(target, 1);
		}
		return;
	}
	// The target is handed over only for the length of this call; left in place, it would be taken
	// for the target of a later skill.
	skill_target = target != nullptr ? target->shared_from_this() : Game_object_shared();
	skill_target_forced = forced;
	const bool ok = Perform(actor, *cls, *skill, note);
	skill_target.reset();
	skill_target_forced = false;
	if (ok && attack_target) {
		player_attack_object(target, 1);
	} else if (!ok) {
		show_note(note);
	}
}

} // namespace

bool spell_needs_target(int spell) {
	static std::array<int8_t, spell_count> known = [] {
		std::array<int8_t, spell_count> a{};
		a.fill(-1);
		return a;
	}();
	if (spell < 0 || spell >= spell_count) {
		return false;
	}
	// The table starts at -1 for unknown, and an answer of 0 or 1 is kept for later calls. The
	// range test above comes first because the number is used as an index.
	int8_t& answer = known[static_cast<size_t>(spell)];
	if (answer >= 0) {
		return answer != 0;
	}
	// The usecode machine cannot yet tell whether a spell's function asks
	// for a click, so every spell is taken to want a target.
	answer = 1;
	return true;
}

void bar_click(const Bar_entry& entry, int slot, Actor* actor) {
	std::cout << "Friend Class: bar click on " << entry.name;
	if (!entry.usable) {
		std::cout << " (not usable: " << note_text(entry.why) << ")";
	}
	std::cout << std::endl;
	if (actor == nullptr) {
		return;
	}
	if (entry.empty) {
		show_note(entry.why);
		return;
	}
	if (entry.spell >= 0) {
		click_spell(entry, slot, actor);
	} else {
		click_skill(entry, slot, actor);
	}
}

Spellbook_object* avatar_spellbook() {
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar == nullptr) {
		return nullptr;
	}
	Game_object_vector held;
	// The contents are collected with no limit on shape, quality or frame, and the first object
	// that proves to be a spellbook wins.
	avatar->collect_contents(held, c_any_shapenum, c_any_qual, c_any_framenum);
	for (Game_object* obj : held) {
		if (Spellbook_object* book = obj != nullptr ? obj->to_spellbook() : nullptr) {
			return book;
		}
	}
	return nullptr;
}

Bar_entry build_spell_entry(Actor* actor, Spellbook_object* book, int spell) {
	Bar_entry entry;
	entry.spell = spell;
	entry.icon_frame = spell;
	// A slot value the setter let through outside the book's 72 spells names
	// no text and no bit of the book.
	const bool in_range = spell >= 0 && spell < spell_count;
	// Spell 5 is named by text 5125; a number out of range gets text 5039 and ends below as not in
	// the book.
	entry.name = bar_text(in_range ? 5120 + spell : 5039);
	if (book == nullptr) {
		entry.why = {6048, {}};
		return entry;
	}
	if (in_range && book->has_spell(spell)) {
		if (book->can_cast(actor, spell)) {
			entry.usable = true;
		} else {
			entry.why = {6050, {entry.name}};
		}
		return entry;
	}
	entry.why = {6049, {entry.name}};
	entry.not_in_book = true;
	return entry;
}

std::vector<Bar_entry> build_bar_entries(Actor* actor) {
	std::vector<Bar_entry> entries;
	if (actor == nullptr) {
		return entries;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_main_actor() == actor) {
		Spellbook_object* book = avatar_spellbook();
		// The Avatar's bar has three entries whatever the slots hold, so an entry's position stays
		// equal to its slot number.
		for (int i = 0; i < 3; ++i) {
			const int slot = avatar_bar_slot(i);
			if (slot < 0) {
				Bar_entry empty;
				empty.empty = true;
				empty.name = bar_text(5027);
				empty.why = {6052, {}};
				entries.push_back(std::move(empty));
			} else {
				entries.push_back(build_spell_entry(actor, book, slot));
			}
		}
		return entries;
	}
	const Companion_class* cls = class_of_actor(actor);
	if (cls == nullptr) {
		return entries;
	}
	const int npc = actor->get_npc_num();
	for (const Class_skill& skill : cls->skills) {
		Bar_entry entry;
		entry.skill_id = skill.id;
		entry.icon_frame = skill.icon_frame;
		entry.name = bar_text(4608 + 2 * skill.id);
		// The longer wait counts: a shared wait of 5 seconds with 30 left on the skill shows 30.
		entry.wait_s = std::max(shared_wait_seconds(npc), skill_wait_seconds(npc, skill.id));
		entry.needs_level = class_level(actor) < skill.min_level ? skill.min_level : 0;
		entry.usable = can_perform(actor, *cls, skill, entry.why);
		entries.push_back(std::move(entry));
	}
	return entries;
}

std::string note_text(const Lntf_note& note) {
	// Id 0 stands for no message and gives an empty text, for which show_note queues nothing.
	if (note.message_id == 0) {
		return {};
	}
	std::vector<std::string> resolved;
	resolved.reserve(note.arguments.size());
	for (const std::string& a : note.arguments) {
		resolved.push_back(resolve_argument(a));
	}
	return format_message(static_cast<uint32_t>(note.message_id), resolved);
}

bool actor_net_id(const Actor* actor, int& kind, int32_t& number) {
	// On false both outputs are left untouched, so a caller sets its own values for no target.
	if (actor == nullptr || actor->get_npc_num() < 0) {
		return false;
	}
	kind = 0;
	number = actor->get_npc_num();
	return true;
}

Actor* actor_from_net_id(int kind, int32_t number) {
	Game_window* gwin = Game_window::get_instance();
	if (kind != 0 || number < 0 || gwin == nullptr) {
		return nullptr;
	}
	return gwin->npc_by_number(number);
}

std::vector<uint8_t> skill_request_payload(int skill, int target_kind, int32_t number, bool forced) {
	const auto n = static_cast<uint32_t>(number);
	// Eight bytes: skill 300 on NPC 5 with force is 0x2c 0x01, 0, 5 0 0 0, 1. check_guest_skill
	// reads them at these positions.
	return {static_cast<uint8_t>(skill & 0xff), static_cast<uint8_t>((skill >> 8) & 0xff),
	        static_cast<uint8_t>(target_kind), static_cast<uint8_t>(n & 0xff), static_cast<uint8_t>((n >> 8) & 0xff),
	        static_cast<uint8_t>((n >> 16) & 0xff), static_cast<uint8_t>((n >> 24) & 0xff),
	        static_cast<uint8_t>(forced ? 1 : 0)};
}

std::vector<uint8_t> refusal_payload(const Lntf_note& note) {
	// Unlike the request, the id goes high byte first: 6037 becomes 0x17 0x95.
	std::vector<uint8_t> out{1, static_cast<uint8_t>((note.message_id >> 8) & 0xff),
	                         static_cast<uint8_t>(note.message_id & 0xff)};
	const size_t count = std::min<size_t>(note.arguments.size(), 4);
	for (size_t i = 0; i < count; ++i) {
		for (const char c : note.arguments[i]) {
			if (out.size() + 1 > refusal_limit) {
				break;
			}
			out.push_back(static_cast<uint8_t>(c));
		}
		// The zero byte is added even when the limit has cut the argument short, so the count of
		// arguments survives. The payload can therefore reach 123 bytes: 119 and four terminators.
		out.push_back(0);
	}
	return out;
}

bool check_guest_skill(int kind, const std::vector<uint8_t>& payload, int player) {
	if (kind != kind_skill_request) {
		return false;
	}
	if (payload.size() < 2) {
		return true;
	}
	const int id = bar_le16(payload, 0);
	Actor* user = nullptr;
	for (Actor* a : party_members_alive()) {
		// The skill is performed by the party member bound to the sending player, never by one
		// named in the payload.
		if (player >= 0 && player_of_companion(a) == player) {
			user = a;
		}
	}
	const Companion_class* cls = class_of_actor(user);
	const Class_skill* skill = skill_of_class(cls, id);
	// Leftovers of an earlier skill are dropped before the payload is read. Seven bytes are needed
	// for a target and an eighth for the force flag; a shorter request runs without them.
	skill_target.reset();
	skill_target_forced = false;
	if (payload.size() >= 7) {
		if (payload[2] == 0 || payload[2] == 1) {
			if (Actor* target = actor_from_net_id(payload[2], bar_le32(payload, 3))) {
				skill_target = target->shared_from_this();
			}
		}
		skill_target_forced = payload.size() >= 8 && payload[7] == 1;
	}
	Lntf_note note{6037, {}};
	const auto clear = [] {
		skill_target.reset();
		skill_target_forced = false;
	};
	// A busy world is refused before the skill is looked at, with its own message. Otherwise 6037
	// stands unless Perform puts another reason into the note. On success no answer is sent from
	// here.
	if (world_busy()) {
		clear();
		note = {6017, {}};
	} else if (skill == nullptr) {
		clear();
	} else {
		const bool ok = Perform(user, *cls, *skill, note);
		clear();
		if (ok) {
			return true;
		}
	}
	refuse_guest(note, player);
	return true;
}

bool apply_class_blob(int kind, const std::vector<uint8_t>& payload) {
	switch (kind) {
	case kind_class_state:
		apply_class_state(payload);
		return true;
	case kind_skill_used:
		apply_skill_used(payload);
		return true;
	case kind_refusal:
		apply_refusal(payload);
		return true;
	case kind_actor_marks:
		apply_actor_marks(payload);
		return true;
	default:
		return false;
	}
}
