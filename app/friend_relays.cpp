/*
 * Sends the host's ready state, NPC table, music and creature places to the guests, and applies
 * state that arrives from another player. Apart from the music, each sender compares the present
 * state with what Friend_relay_state says was last sent, sends only a difference unless forced,
 * and then records it as sent. The receivers unpack little-endian bytes and write them into
 * actors, player records or the shared flags. Position updates go through move_with_glide, so that
 * an actor slides to its new tile. Emote frames are queued when they start and put back by a later
 * expire_emote_frames call, which both the host's and the guest's passes make.
 */
#include "app/friend_relays.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "app/party_queries.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace {
// A cache entry is the state byte, x and y in 16 bits each, and the lift; the record sent puts the
// 16-bit NPC number in front, making 8 bytes.
constexpr size_t npc_entry_bytes = 6;
// Number 2 bytes, flags 1, health 2, property 9 in 1, seven signed values 14, experience 4: 24 in
// all. The offsets in apply_party_states depend on this layout.
constexpr size_t party_record_bytes = 24;
// The object flags that the bits of a party record's flag byte stand for.
constexpr int party_flag_numbers[8] = {1, 2, 3, 7, 8, 9, 12, 0};
// The properties of the seven signed values of a party record, in order.
constexpr int party_property_numbers[7] = {0, 1, 2, 4, 5, 6, 7};
constexpr int flag_on_map_state = 28;
constexpr int avatar_flag_16 = 16;

// The clock cut to 32 bits wraps, so times from it are compared by their difference and not by
// which is larger.
uint32_t now_ms() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

Friend_session& session() {
	return friend_session();
}

Actor* actor_by_number(Game_window& gwin, int npc) {
	return npc == 0 ? gwin.get_main_actor() : gwin.npc_by_number(npc);
}

bool on_current_map(const Game_window& gwin, const Game_object& obj) {
	const World_chunk* chunk = obj.get_chunk();
	return chunk != nullptr && chunk->get_map() == gwin.get_map();
}

// Going through 16 unsigned bits brings the sign back: the bytes 0xff 0xff read as -1, not 65535.
int16_t read_s16(const uint8_t* at) {
	return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// The move of the family with the glide kept: the actor's tile, map and
// outstanding glide before it, a glide from there when it stayed on the map.
template <class Move>
void glide_around(Actor* actor, Move&& move) {
	if (actor == nullptr) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	const World_chunk* before = actor->get_chunk();
	// With smooth walking off, or for an actor that is in no chunk, there is no glide to make, so
	// the move runs plainly.
	if ((gwin != nullptr && !gwin->is_smooth_walking()) || before == nullptr) {
		move();
		return;
	}
	const Tile_pos from = actor->get_tile_pos();
	const World_map* map = before->get_map();
	int dx = 0;
	int dy = 0;
	// This has to be read before the move: an actor still in mid-glide hands its remaining offset
	// to the new glide together with the old tile.
	actor->glide_offset(dx, dy);
	move();
	const World_chunk* after = actor->get_chunk();
	// Tiles of two different maps can't be joined by a glide.
	if (after == nullptr || after->get_map() != map) {
		return;
	}
	const Tile_pos to = actor->get_tile_pos();
	if (to.x != from.x || to.y != from.y || to.z != from.z) {
		actor->begin_step_glide(from, dx, dy);
	}
}

// A movable object leaves its container before it goes on the map; the
// hold keeps it alive between the two.
void move_out_of_owner(Game_object* object, int x, int y, int lift) {
	// A place off the world would leave the object in neither.
	if (x < 0 || x >= c_num_tiles || y < 0 || y >= c_num_tiles) {
		return;
	}
	const Game_object_shared hold = object->shared_from_this();
	if (Container_game_object* owner = object->get_owner()) {
		owner->remove(object);
	}
	object->move(x, y, lift);
}
} // namespace

Friend_relay_state& friend_relay_state() {
	static Friend_relay_state state;
	return state;
}

// Puts a place into one number that compares in one step: x in bits 0 to 15, y from 16, lift from
// 32 (8 bits), frame from 40. For x 1, y 2, lift 3, frame 4 the result is 0x40300020001.
uint64_t pack_creature_position(int x, int y, int lift, int frame) {
	return (static_cast<uint64_t>(x) & 0xffffu) | ((static_cast<uint64_t>(y) & 0xffffu) << 16) |
	       ((static_cast<uint64_t>(lift) & 0xffu) << 32) | ((static_cast<uint64_t>(frame) & 0xffffu) << 40);
}

// Busy is reported at once, ready only after a full second without a busy pass. First seen ready
// at 5000, the host still counts as busy at 5999 and as ready at 6000. Force repeats an unchanged
// state but does not shorten that wait.
void send_host_ready_state(bool force) {
	Friend_relay_state& state = friend_relay_state();
	uint8_t busy = 1;
	if (host_not_ready()) {
		// Any busy pass starts the second over.
		state.host_ready_since = 0;
	} else if (state.sent_host_busy == 0) {
		// Guests already told "ready" need no new wait.
		busy = 0;
	} else if (state.host_ready_since == 0) {
		// Seen ready for the first time: it has to stay so for a second.
		state.host_ready_since = now_ms();
		// 0 is "not seen yet": a clock at 0 must not read as that.
		if (state.host_ready_since == 0) {
			state.host_ready_since = 1;
		}
	} else if (now_ms() - state.host_ready_since >= 1000) {
		busy = 0;
	}
	const Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	const uint8_t flag16 = avatar != nullptr && avatar->get_flag(avatar_flag_16) ? 1 : 0;
	if (!force && busy == state.sent_host_busy && flag16 == state.sent_avatar_flag16) {
		return;
	}
	session().send_blob(relay_kind::host_ready, {busy, flag16});
	state.sent_host_busy = busy;
	state.sent_avatar_flag16 = flag16;
}

// Sends the NPCs whose state changed or who moved far enough since their last record, all in one
// blob; nothing goes out when no NPC qualifies.
void send_actor_table_diff(bool force) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Friend_relay_state& state = friend_relay_state();
	const size_t n = static_cast<size_t>(std::max(gwin->get_num_npcs(), 0));
	if (force || state.npc_table_cache.size() != npc_entry_bytes * n) {
		// A state byte is at most 3, so an entry filled with 0xff matches no NPC and each one in
		// use is sent afresh. A changed table size does the same as force.
		state.npc_table_cache.assign(npc_entry_bytes * n, 0xff);
	} else if (n <= 1) {
		return;
	}
	Byte_record payload;
	// Number 0 is the main actor, whose place goes out by send_avatar_position instead.
	for (size_t i = 1; i < n; ++i) {
		Actor* npc = gwin->npc_by_number(static_cast<int>(i));
		if (npc == nullptr || npc->is_unused()) {
			continue;
		}
		uint8_t s = npc->get_flag(flag_on_map_state) ? 1 : 0;
		int x = 0;
		int y = 0;
		int lift = 0;
		if (on_current_map(*gwin, *npc)) {
			const Tile_pos t = npc->get_tile_pos();
			x = t.x;
			y = t.y;
			lift = t.z;
		} else {
			// Bit 1 tells the guest that the NPC is off the host's current map; its place is then
			// sent as zeros.
			s |= 2;
		}
		uint8_t* entry = state.npc_table_cache.data() + npc_entry_bytes * i;
		const int cached_x = entry[1] | (entry[2] << 8);
		const int cached_y = entry[3] | (entry[4] << 8);
		// The cache keeps the place last sent, not the last one seen, so small steps add up: after
		// x 100 was sent, 108 is passed over and 109 goes out.
		if (std::abs(cached_x - x) <= 8 && std::abs(cached_y - y) <= 8 && entry[0] == s) {
			continue;
		}
		entry[0] = s;
		entry[1] = static_cast<uint8_t>(x);
		entry[2] = static_cast<uint8_t>(x >> 8);
		entry[3] = static_cast<uint8_t>(y);
		entry[4] = static_cast<uint8_t>(y >> 8);
		entry[5] = static_cast<uint8_t>(lift);
		push_u16le(payload, static_cast<int>(i));
		push_byte(payload, s);
		push_u16le(payload, x);
		push_u16le(payload, y);
		push_byte(payload, static_cast<uint8_t>(lift));
	}
	if (!payload.empty()) {
		session().send_blob(relay_kind::actor_table, payload);
	}
}

void send_music_state() {
	const Music_state& music = friend_relay_state().music_state;
	Byte_record payload;
	push_byte(payload, music.playing);
	push_u16le(payload, music.track);
	push_byte(payload, music.repeat);
	push_byte(payload, music.option);
	// The length travels in a single byte, so a longer name is cut to 255.
	const size_t n = std::min<size_t>(music.archive.size(), 255);
	push_byte(payload, static_cast<uint8_t>(n));
	payload.insert(payload.end(), music.archive.begin(), music.archive.begin() + static_cast<std::ptrdiff_t>(n));
	session().send_blob(relay_kind::music, payload);
}

// Only creatures whose number is already a key in the tracked map are sent; the value is the
// packed place last sent, which keeps a creature standing still off the link.
void send_creature_positions() {
	auto& tracked = friend_relay_state().tracked_creature_positions;
	if (tracked.empty()) {
		return;
	}
	for (Monster_actor* creature = Monster_actor::first_live_monster(); creature != nullptr;
	     creature = creature->next_live_monster()) {
		const auto entry = tracked.find(static_cast<int>(creature->get_creature_number()));
		if (entry == tracked.end() || creature->get_chunk() == nullptr) {
			continue;
		}
		const Tile_pos t = creature->get_tile_pos();
		const int frame = creature->get_framenum();
		const uint64_t packed = pack_creature_position(t.x, t.y, t.z, frame);
		if (packed == entry->second) {
			continue;
		}
		entry->second = packed;
		session().send_object_position(entry->first, t.x, t.y, t.z, frame);
	}
}

void apply_party_states(const Byte_record& payload) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	// A host's number past our NPC table is dropped, with one line per
	// payload however many records it has.
	size_t skipped = 0;
	int first_skipped = 0;
	// The subtraction is unsigned but can't wrap, since at grows by 24 only when 24 bytes were
	// left. A shorter tail is ignored: 50 bytes give two records.
	for (size_t at = 0; payload.size() - at >= party_record_bytes; at += party_record_bytes) {
		const uint8_t* r = payload.data() + at;
		const int npc = r[0] | (r[1] << 8);
		Actor* actor = actor_by_number(*gwin, npc);
		if (actor == nullptr) {
			if (skipped++ == 0) {
				first_skipped = npc;
			}
			continue;
		}
		for (int j = 0; j < 8; ++j) {
			const bool on = (r[2] & (1u << j)) != 0;
			if (actor->get_flag(party_flag_numbers[j]) != on) {
				actor->put_flag_bit(party_flag_numbers[j], on);
			}
		}
		// Health travels with 128 added so that it can be negative: 118 on the wire is -10.
		const int health = (r[3] | (r[4] << 8)) - 128;
		// Compared before property 3 is overwritten, or no loss would ever show as a hit.
		if (health < actor->property_value(3)) {
			actor->flash_hit();
		}
		actor->set_property_value(3, health);
		actor->set_property_value(9, r[5]);
		for (int k = 0; k < 7; ++k) {
			// The last value, k = 6, takes bytes 18 and 19, right before the experience.
			actor->set_property_value(party_property_numbers[k], read_s16(r + 6 + 2 * k));
		}
		const uint32_t experience = static_cast<uint32_t>(r[20]) | (static_cast<uint32_t>(r[21]) << 8) |
		                            (static_cast<uint32_t>(r[22]) << 16) | (static_cast<uint32_t>(r[23]) << 24);
		actor->set_property_value(8, static_cast<int>(experience));
	}
	if (skipped != 0) {
		std::cerr << "Friend Mode: party record for NPC " << first_skipped << " names no actor here";
		if (skipped > 1) {
			std::cerr << " (" << skipped << " records skipped)";
		}
		std::cerr << std::endl;
	}
	gwin->set_all_dirty();
}

// A sender with a player record gets the flag in that record, as on a host. For any other number,
// such as the 0 a guest passes, it goes to the shared player_state flag, and a repaint follows
// only when that changes. An empty payload means not busy.
void apply_player_busy(const Byte_record& payload, int sender) {
	const bool flag = !payload.empty() && payload[0] != 0;
	auto& records = friend_player_records();
	if (const auto found = records.find(sender); found != records.end()) {
		found->second.busy = flag ? 1 : 0;
		return;
	}
	Coop_flags& flags = coop_flags();
	if (flag != flags.player_state) {
		flags.player_state = flag;
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
}

// An empty payload releases the hold. The guest also calls this itself, with a single 0 byte, when
// it gives up its companion.
void apply_hold_flag(const Byte_record& payload) {
	const bool flag = !payload.empty() && payload[0] != 0;
	Coop_flags& flags = coop_flags();
	if (flag != flags.party_hold) {
		flags.party_hold = flag;
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
}

void move_with_glide(Actor* actor, const Tile_pos& tile) {
	glide_around(actor, [&] { actor->move(tile.x, tile.y, tile.z); });
}

void move_with_glide(Actor* actor, int x, int y, int lift) {
	move_with_glide(actor, Tile_pos(x, y, lift));
}

void move_with_glide(Actor* actor, const Friend_tile_record& record) {
	move_with_glide(actor, Tile_pos(record.x, record.y, record.lift));
}

// An actor glides and anything else is simply moved; both leave their container first, which the
// overloads taking an Actor do not do.
void move_with_glide(Game_object* object, const Tile_pos& tile) {
	if (object == nullptr) {
		return;
	}
	Actor* actor = object->to_actor();
	if (actor == nullptr) {
		move_out_of_owner(object, tile.x, tile.y, tile.z);
		return;
	}
	glide_around(actor, [&] { move_out_of_owner(object, tile.x, tile.y, tile.z); });
}

void move_with_glide(Game_object* object, int x, int y, int lift) {
	move_with_glide(object, Tile_pos(x, y, lift));
}

// Place, frame and object flag 0 are each touched only when they differ, so repeating a record
// does not restart a glide. Bit 0 of the record's flags carries object flag 0.
void Actor::apply_sync_record(const Actor_sync_record& record) {
	const Tile_pos t = get_tile_pos();
	if (t.x != record.x || t.y != record.y || t.z != record.lift) {
		move_with_glide(this, Tile_pos(record.x, record.y, record.lift));
	}
	if (record.frame != get_framenum()) {
		change_frame(record.frame);
	}
	const bool invisible = (record.flags & 1u) != 0;
	if (invisible != get_flag(0)) {
		if (invisible) {
			set_flag(0);
		} else {
			clear_flag(0);
		}
	}
}

void start_emote_frame(Actor* actor, const Emote& emote) {
	if (actor == nullptr) {
		return;
	}
	// The low four bits come from the emote, bits 4 and 5 stay the actor's own: emote 10 on an
	// actor at frame 35 gives 32 + 10 = 42.
	const int frame = (emote.frame & 0x0f) | (actor->get_framenum() & 0x30);
	actor->change_frame(frame);
	// Only an actor found again by its number can be set back.
	const Game_window* gwin = Game_window::get_instance();
	const bool numbered = actor->get_npc_num() > 0 || (gwin != nullptr && actor == gwin->get_main_actor());
	if (emote.duration_ms != 0 && numbered) {
		friend_relay_state().emote_resets.push_back(Emote_reset{actor->get_npc_num(), frame, now_ms() + emote.duration_ms});
	}
}

// Ends the emotes whose time is up.
void expire_emote_frames() {
	auto& resets = friend_relay_state().emote_resets;
	if (resets.empty()) {
		return;
	}
	const uint32_t now = now_ms();
	Game_window* gwin = Game_window::get_instance();
	std::erase_if(resets, [&](const Emote_reset& entry) {
		// The signed difference still orders the two times when the due time has wrapped past 0.
		if (static_cast<int32_t>(now - entry.due) < 0) {
			return false;
		}
		Actor* actor = gwin != nullptr ? actor_by_number(*gwin, entry.npc) : nullptr;
		// An actor that has since taken another frame is left alone; otherwise it returns to the
		// base frame of its group, 42 going back to 32.
		if (actor != nullptr && actor->get_framenum() == entry.frame) {
			actor->change_frame(entry.frame & 0x30);
		}
		// A due entry is dropped even when its actor is gone or has changed, so none is tried
		// twice.
		return true;
	});
}
