/*
 * Carries out the requests that the map editor sends over its link. editor_dispatch_message
 * receives one frame, wraps its bytes in a Payload and hands it to dispatch, which picks a handler
 * by message type. Handlers read fields at fixed byte offsets, low byte first, then act on shared
 * engine state: the game window, its current map, the cheat object and the audio system. Requests
 * that expect an answer get a reply, mostly under the request's own type and often with its bytes
 * echoed in front. Since a handler may wait for a click and let further frames in, nothing about
 * the connection may be kept across such a wait.
 */
#include "tools/editor_messages.h"

#include "actors/actor.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/map_painter.h"
#include "game/world_reload.h"
#include "gumps/gump_handler.h"
#include "input/wait_for_click.h"
#include "objs/studio_edit.h"
#include "objs/barge_object.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "tools/editor_tools.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {
// The world is 192 chunks of 16 tiles a side, 3072 tiles in all. The two constants must change
// together, and view_message relies on the same 16 tiles to a chunk.
constexpr int world_tiles = 3072;
constexpr int chunks_per_side = 192;
constexpr int path_egg_shape = 275;
constexpr int path_egg_frame = 6;
// One bit is kept for each shape, so the reply of used_shapes is 1024 / 8 = 128 bytes long. The
// number must stay a multiple of 8.
constexpr int most_shapes_listed = 1024;
// The message texts shown by terrain editing and the change of map.
constexpr uint32_t text_terrain_kept = 880;
constexpr uint32_t text_terrain_dropped = 881;
constexpr uint32_t text_terrain_started = 882;
constexpr uint32_t text_map_number = 883;

// The payload of the frame being handled. The buffer is whole and cleared,
// so that a field past a short payload reads 0 and never the bytes of an
// earlier frame.
struct Payload {
	// The bytes belong to the caller's buffer, so a Payload is valid only during the dispatch that
	// received it. The readers below do no range check: an offset must lie inside the buffer, and
	// a handler that has to tell a missing field from a zero one must test length.
	const unsigned char* data;
	int length;

	unsigned u8(int at) const { return data[at]; }
	// The low byte comes first: bytes 34 12 in hexadecimal give 0x1234.
	unsigned u16(int at) const { return data[at] | static_cast<unsigned>(data[at + 1]) << 8; }
	// The cast restores the sign, so bytes ff ff give -1 here where u16 gives 65535.
	int s16(int at) const { return static_cast<int16_t>(u16(at)); }
	int s32(int at) const {
		return static_cast<int32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16);
	}
	// Runs from the highest byte down and shifts what it has so far, so the byte at the offset
	// itself ends up lowest.
	uint64_t u64(int at) const {
		uint64_t v = 0;
		for (int i = 7; i >= 0; i--) {
			v = v << 8 | data[at + i];
		}
		return v;
	}
	bool flag(int at) const { return data[at] != 0; }
};

// Writes the low 16 bits, low byte first. A negative number goes out in two's complement, so -1
// becomes ff ff and s16 reads it back as -1.
void put16(unsigned char* out, int v) {
	out[0] = static_cast<unsigned char>(v & 0xff);
	out[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

void reply(int connection, int type, const unsigned char* data, int length) {
	// A failed reply is the server's to notice (it drops the editor).
	editor_send_message(connection, type, data, length);
}

Game_window* window() {
	return Game_window::get_instance();
}

// The second remainder is needed because % keeps the sign of a negative number: -1 gives -1, then
// 3071, while 3072 gives 0. The result is within 0 to 3071.
int wrap_tile(int t) {
	return ((t % world_tiles) + world_tiles) % world_tiles;
}

int clamp_lift(int lift) {
	return std::clamp(lift, 0, 255);
}

void center_text(const std::string& text) {
	if (Game_window* gwin = window()) {
		if (Effect_list* effects = gwin->get_effects()) {
			effects->center_text(text);
		}
	}
}

// Falls back to map 0 when there is no window or no current map, so that replies have a number to
// carry.
int current_map_number(const Game_window* gwin) {
	const World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	return map != nullptr ? map->get_num() : 0;
}

// A map the game has: made already, or with a map file of its own.
bool map_exists(const Game_window& gwin, int m) {
	if (m < 0 || m > 255) {
		return false;
	}
	if (gwin.get_map(m) != nullptr) {
		return true;
	}
	for (const char* base : {"<STATIC>/u7map", "<PATCH>/u7map"}) {
		// The alias is the part before the slash, such as <PATCH>. It is tested first, so that a
		// path is only mapped when its alias is defined; a game without a patch directory just
		// moves on to the next base.
		const std::string alias(base, std::string_view(base).find('/'));
		if (Path_aliases::is_defined(alias) && file_exists(mapped_file_path(base, m))) {
			return true;
		}
	}
	return false;
}

// The party to the Avatar's own tile on map m; a map the game does not have
// is refused with a line (making one would end the program).
bool move_party_to_map(Game_window& gwin, int m) {
	Actor* avatar = gwin.get_main_actor();
	if (avatar == nullptr) {
		return false;
	}
	if (!map_exists(gwin, m)) {
		std::cout << "Map " << m << " does not exist" << std::endl;
		return false;
	}
	// The destination is the Avatar's present tile, so only the map changes. The existence test
	// above must come first.
	gwin.teleport_party(avatar->get_tile_pos(), true, m, true);
	return true;
}

// Serves two requests: an x of -1 asks for the current view to be sent to the editor, and other
// values move the view. This test has to come before the wrapping, which would turn -1 into tile
// 3071.
void view_message(const Payload& p) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	const int x = p.s32(0);
	if (x == -1) {
		gwin->send_view_to_map_editor();
		return;
	}
	const int tx = wrap_tile(x);
	const int ty = wrap_tile(p.s32(4));
	// Twelve bytes or more mean that a lift follows x and y, and then the view is centred without
	// further tests.
	if (p.length > 11) {
		gwin->center_view_on(tx, ty, clamp_lift(p.s32(8)));
		return;
	}
	// Without a lift the view stays put if the wanted tile is in the same chunk as the view's
	// scroll corner. With the corner at tile 96, a request for 100 does nothing, as both divide to
	// 6, while 112 gives 7 and moves the view.
	if (tx / 16 == gwin->get_scrolltx() / 16 && ty / 16 == gwin->get_scrollty() / 16) {
		return;
	}
	gwin->center_view_on(tx, ty, 0);
}

void seek_pattern_chunk(int connection, const Payload& p) {
	unsigned char out[8];
	// The reply is the seven request bytes plus a result byte. They are copied first, so a failed
	// search hands the editor its own coordinates back with a 0.
	std::memcpy(out, p.data, 7);
	out[7] = 0;
	const int n = static_cast<int>(p.u16(0));
	int cx = p.s16(2);
	int cy = p.s16(4);
	// A cx of -1 is accepted as no starting chunk, whatever cy holds. Otherwise both must lie
	// within 0 to 191 before they reach the map.
	const bool chunk_ok = cx == -1 || (cx >= 0 && cx < chunks_per_side && cy >= 0 && cy < chunks_per_side);
	Game_window* gwin = window();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map != nullptr && chunk_ok && n < World_map::get_num_chunk_terrains() &&
	    map->seek_chunk_pattern(n, cx, cy, p.flag(6))) {
		// The search updates cx and cy, and only a successful one puts them in the reply.
		put16(out + 2, cx);
		put16(out + 4, cy);
		out[7] = 1;
	}
	reply(connection, editor_msg_seek_pattern_chunk, out, 8);
}

// The reply starts with the pattern number and the count of patterns. An out-of-range number, or a
// pattern without flats, gets just these 4 bytes, so the editor can tell the cases apart by length
// and still learns the count.
void pattern_flats(int connection, const Payload& p) {
	const int n = p.s16(0);
	const int count = World_map::get_num_chunk_terrains();
	unsigned char out[4 + Chunk_flats::c_wide_record_size] = {};
	put16(out, n);
	put16(out + 2, count);
	Chunk_flats* flats = n >= 0 && n < count ? World_map::get_chunk_flats(n) : nullptr;
	if (flats == nullptr) {
		reply(connection, editor_msg_pattern_flats, out, 4);
		return;
	}
	// The record's size depends on whether wide patterns are in use; the buffer is sized for the
	// wide form, and only the bytes written are sent.
	const int size = flats->write_record(out + 4, World_map::uses_wide_patterns());
	reply(connection, editor_msg_pattern_flats, out, 4 + size);
}

// Mode 1 starts terrain editing with a skip lift of 0, mode 0 ends it and drops the edits, and -1
// ends it and keeps them. Another mode touches no edits but still sets the skip lift to 256. The
// whole view is repainted afterwards, since the skip lift affects what is drawn.
void terrain_edit(const Payload& p) {
	Game_window* gwin = window();
	const int mode = p.s16(0);
	int skip = 256;
	if (mode == 1) {
		skip = 0;
		center_text(Message_table::message_text(text_terrain_started));
	} else if (mode == 0) {
		World_map::drop_pattern_edits();
		center_text(Message_table::message_text(text_terrain_dropped));
	} else if (mode == -1) {
		World_map::keep_pattern_edits();
		center_text(Message_table::message_text(text_terrain_kept));
	}
	if (gwin != nullptr) {
		gwin->set_skip_lift(skip);
		gwin->set_all_dirty();
	}
}

// Replies even without a map, with every bit clear, so that the editor is not left waiting.
void used_shapes(int connection) {
	unsigned char bits[most_shapes_listed / 8] = {};
	Game_window* gwin = window();
	if (World_map* map = gwin != nullptr ? gwin->get_map() : nullptr) {
		map->find_used_shapes(bits, static_cast<int>(sizeof bits));
	}
	reply(connection, editor_msg_used_shapes, bits, static_cast<int>(sizeof bits));
}

// Echoes the seven request bytes and adds 1 if the shape was located, else 0. Without a window the
// answer is 0.
void seek_shape(int connection, const Payload& p) {
	unsigned char out[8];
	std::memcpy(out, p.data, 7);
	Game_window* gwin = window();
	const bool found =
	    gwin != nullptr && gwin->locate_shape(static_cast<int>(p.u16(0)), p.flag(6), p.s16(2), p.s16(4));
	out[7] = found ? 1 : 0;
	reply(connection, editor_msg_seek_shape, out, 8);
}

void npc_slots(int connection) {
	Game_window* gwin = window();
	unsigned char out[4] = {};
	if (gwin != nullptr) {
		put16(out, gwin->get_num_npcs());
		put16(out + 2, gwin->find_unused_npc_number());
	}
	reply(connection, editor_msg_npc_slots, out, 4);
}

void edit_selected(const Payload& p) {
	if (cheat.selected.empty()) {
		return;
	}
	// The selection holds weak references, so the object may have gone since it was selected. The
	// locked pointer keeps it alive until the editing call returns.
	const Game_object_shared last = cheat.selected.back().lock();
	if (!last) {
		return;
	}
	if (p.flag(0)) {
		// The qualified name calls Game_object's own version, so that even an egg or a container
		// is edited as a plain object. The other branch lets the object's class choose.
		last->Game_object::edit_in_studio();
	} else {
		last->edit_in_studio();
	}
}

// Sends x, y, z and the map number as four 16-bit values. Without an Avatar the position stays 0,
// 0, 0, but the map number is still filled in.
void avatar_position(int connection) {
	Game_window* gwin = window();
	unsigned char out[8] = {};
	if (const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr) {
		const Tile_pos t = avatar->get_tile_pos();
		put16(out, t.x);
		put16(out + 2, t.y);
		put16(out + 4, t.z);
	}
	put16(out + 6, current_map_number(gwin));
	reply(connection, editor_msg_avatar_position, out, 8);
}

void go_to_map(const Payload& p) {
	Game_window* gwin = window();
	const int m = static_cast<int>(p.u16(0));
	if (gwin == nullptr || !move_party_to_map(*gwin, m)) {
		return;
	}
	char digits[8];
	// The number is shown in hexadecimal with at least two digits: map 18 appears as 12.
	// map_exists has limited it to 255, so two digits are enough.
	std::snprintf(digits, sizeof digits, "%02x", m);
	center_text(std::string(Message_table::message_text(text_map_number)) + digits);
}

void npc_summary(int connection, const Payload& p) {
	const int n = static_cast<int>(p.u16(0));
	Game_window* gwin = window();
	Actor* npc = gwin != nullptr ? gwin->npc_by_number(n) : nullptr;
	unsigned char out[editor_max_payload] = {};
	put16(out, n);
	if (npc == nullptr) {
		// A shape of -1 and a length of 4 tell the editor that there is no such NPC.
		put16(out + 2, -1);
		reply(connection, editor_msg_npc_summary, out, 4);
		return;
	}
	put16(out + 2, npc->get_shapenum());
	out[4] = npc->is_unused() ? 1 : 0;
	std::string name = npc->display_name();
	// The name and its end must fit one frame.
	name.resize(std::min(name.size(), static_cast<size_t>(editor_max_payload - 6)));
	std::memcpy(out + 5, name.data(), name.size());
	out[5 + name.size()] = 0;
	reply(connection, editor_msg_npc_summary, out, static_cast<int>(name.size()) + 6);
}

// The object or an object inside it, at any depth, with the handle.
Game_object* find_in(Game_object* obj, uint64_t handle) {
	if (editor_object_handle(obj) == handle) {
		return obj;
	}
	Container_game_object* box = obj->to_container();
	if (box == nullptr) {
		return nullptr;
	}
	constexpr int any = -359;
	Game_object_vector inside;
	box->collect_contents(inside, any, any, any);
	for (Game_object* inner : inside) {
		if (editor_object_handle(inner) == handle) {
			return inner;
		}
	}
	return nullptr;
}

// The live object that the editor's handle names: only objects the engine
// holds (the NPCs with what they carry, and the objects of the current
// map's chunks in memory) are compared; the value is never followed.
Game_object* object_by_handle(uint64_t handle) {
	Game_window* gwin = window();
	if (handle == 0 || gwin == nullptr) {
		return nullptr;
	}
	// NPCs are searched before the map because they can be anywhere, even outside the chunks in
	// memory. Numbers without an actor are passed over.
	for (int n = 0; n < gwin->get_num_npcs(); n++) {
		if (Actor* npc = gwin->npc_by_number(n)) {
			if (Game_object* found = find_in(npc, handle)) {
				return found;
			}
		}
	}
	World_map* map = gwin->get_map();
	if (map == nullptr) {
		return nullptr;
	}
	for (int cy = 0; cy < chunks_per_side; cy++) {
		for (int cx = 0; cx < chunks_per_side; cx++) {
			// find_chunk is used rather than get_chunk, so that the search does not bring in new
			// chunks; up to 192 * 192 = 36864 places are looked at.
			World_chunk* chunk = map->find_chunk(cx, cy);
			if (chunk == nullptr) {
				continue;
			}
			Game_object* found = nullptr;
			// The walk cannot be stopped from inside, so the first match is kept and the remaining
			// objects are passed over without being searched.
			chunk->walk_objects([&found, handle](Game_object* obj) {
				if (found == nullptr) {
					found = find_in(obj, handle);
				}
			});
			if (found != nullptr) {
				return found;
			}
		}
	}
	return nullptr;
}

void open_container_gump(const Payload& p) {
	Game_object* obj = object_by_handle(p.u64(0));
	Container_game_object* box = obj != nullptr ? obj->to_container() : nullptr;
	if (box == nullptr) {
		std::cout << "Error decoding container data" << std::endl;
		return;
	}
	std::cout << "Displaying container's gump" << std::endl;
	// An actor is a container too, but its inventory display is used in place of a container gump,
	// so this test must come before the gump lookup.
	if (Actor* actor = box->to_actor()) {
		actor->show_inventory();
		return;
	}
	Game_window* gwin = window();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	const Shape_info& info = ShapeID(box->get_shapenum(), 0).get_info();
	int gump = info.get_gump_shape();
	// A shape with no gump of its own but with the locked flag falls back to gump 1. Only after
	// that does a negative number mean that there is nothing to show.
	if (gump < 0 && info.has_shape_flag(Shape_info::locked)) {
		gump = 1;
	}
	if (gump < 0) {
		std::cerr << "The selected container has no gump!" << std::endl;
		return;
	}
	if (gumps != nullptr) {
		gumps->add_object_gump(box, gump);
	}
}

// Starts the requested sound and returns null, or returns the text that tells the editor's user
// why nothing was played. Byte 0 of the payload picks music (0), a sound effect (1) or speech (2),
// and byte 5 asks for repetition, which speech ignores. Each kind has its own enable test and
// stops what is playing of that kind before it starts.
const char* play_audio_reason(Audio& audio, const Payload& p, int track, int volume) {
	if (!audio.is_open() || !audio.is_audio_enabled()) {
		return "Audio is disabled in Orvan. Enable it in Orvan's Audio settings.";
	}
	const bool repeat = p.flag(5);
	switch (p.u8(0)) {
	case 0:
		if (!audio.is_music_enabled()) {
			return "Music is disabled in Orvan. Enable it in Orvan's Audio settings.";
		}
		audio.stop_music();
		if (Music_player* player = audio.music_player()) {
			player->set_midi_volume(volume, false);
			player->set_ogg_volume(volume, false);
		}
		audio.play_music_track(track, repeat, 0, "<STATIC>/mt32mus.dat");
		return nullptr;
	case 1:
		if (!audio.are_effects_enabled()) {
			return "Sound effects are disabled in Orvan. Enable them in Orvan's Audio settings.";
		}
		audio.flush_sound_effects();
		// The volume is a percentage scaled to the mixer's range. Multiplying before dividing
		// matters: in whole numbers 50 / 100 would be 0. A loop count of -1 repeats without end,
		// and 0 plays once.
		audio.play_sound_effect(track, volume * AUDIO_MAX_VOLUME / 100, 0, repeat ? -1 : 0);
		return nullptr;
	case 2:
		if (!audio.is_speech_enabled()) {
			return "Speech is disabled in Orvan. Enable it in Orvan's Audio settings.";
		}
		audio.cancel_speech();
		audio.set_speech_volume(volume, false);
		audio.play_speech(track);
		return nullptr;
	default:
		return "Unknown audio type requested.";
	}
}

// A track above 255, or a missing audio system, ends the request without a reply. Otherwise the
// editor gets a single byte 1 for success, or a 0 followed by the reason.
void play_audio(int connection, const Payload& p) {
	const int track = static_cast<int>(p.u16(1));
	if (track > 255) {
		std::cerr << "Invalid audio track number: " << track << std::endl;
		return;
	}
	Audio* audio = Audio::get_ptr();
	if (audio == nullptr) {
		return;
	}
	const int volume = std::min(static_cast<int>(p.u16(3)), 100);
	const char* reason = play_audio_reason(*audio, p, track, volume);
	unsigned char out[editor_max_payload] = {};
	if (reason == nullptr) {
		out[0] = 1;
		reply(connection, editor_msg_play_audio, out, 1);
		return;
	}
	const size_t n = std::strlen(reason);
	std::memcpy(out + 1, reason, n);
	// The length counts the leading 0, the text and its closing zero byte, both zeros coming from
	// the cleared buffer. A reason of 29 characters makes a reply of 31 bytes.
	reply(connection, editor_msg_play_audio, out, static_cast<int>(n) + 2);
}

void stop_audio() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
		audio->flush_sound_effects();
		audio->cancel_speech();
	}
}

// The wait runs the link again: the reply goes to whichever editor is
// connected when it ends.
void pick_tile() {
	int px = 0;
	int py = 0;
	if (!editor_wait_for_placing_click(px, py)) {
		reply(editor_client_state, editor_msg_cancelled, nullptr, 0);
		return;
	}
	Game_window* gwin = window();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	const int z = avatar != nullptr ? avatar->get_tile_pos().z : 0;
	const int scroll_x = gwin != nullptr ? gwin->get_scrolltx() : 0;
	const int scroll_y = gwin != nullptr ? gwin->get_scrollty() : 0;
	unsigned char out[8] = {};
	// Turns the click's pixel into a world tile at the Avatar's lift: each level shifts it by 4
	// pixels, and a tile is 8 pixels wide. With px 100, z 2 and scroll 3070, (100 + 8) / 8 is 13,
	// and 13 + 3070 wraps round the world's edge to tile 11.
	put16(out, wrap_tile((px + 4 * z) / 8 + scroll_x + world_tiles));
	put16(out + 2, wrap_tile((py + 4 * z) / 8 + scroll_y + world_tiles));
	put16(out + 4, z);
	put16(out + 6, current_map_number(gwin));
	reply(editor_client_state, editor_msg_pick_tile, out, 8);
}

// All of these must match: the object is an egg, has the path egg's shape and frame, is of the
// path type, and has the wanted number as its quality.
bool is_path_egg(Game_object* obj, int number) {
	Egg_object* egg = obj->to_egg();
	return egg != nullptr && obj->get_shapenum() == path_egg_shape && obj->get_framenum() == path_egg_frame &&
	       egg->get_type() == Egg_object::egg_path && obj->get_quality() == number;
}

// Centres the view on the first matching egg in chunk order, row by row, not on the nearest one.
// The payload is the number alone, or the number with a reference tile from 10 bytes on. Numbers
// above 255 are refused.
void seek_path_egg(const Payload& p) {
	if (p.length < 2) {
		return;
	}
	const int number = static_cast<int>(p.u16(0));
	Game_window* gwin = window();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (number > 255 || map == nullptr) {
		return;
	}
	const bool near_only = p.length >= 10;
	// 64-bit values are used because the reference comes unchecked from the payload, and the
	// square of a large 32-bit distance would overflow.
	const int64_t ref_x = p.s32(2);
	const int64_t ref_y = p.s32(6);
	for (int cy = 0; cy < chunks_per_side; cy++) {
		for (int cx = 0; cx < chunks_per_side; cx++) {
			// A chunk out of memory is made with the objects of its
			// superchunk, or its eggs could not be found.
			const int s = World_map::superchunk_of(cx, cy);
			if (!map->is_superchunk_read(s)) {
				map->read_superchunk(s);
			}
			World_chunk* chunk = map->get_chunk(cx, cy);
			Game_object* found = nullptr;
			// The walk holds the chunk's list against changes meanwhile.
			chunk->walk_objects([&](Game_object* obj) {
				if (found != nullptr || !is_path_egg(obj, number)) {
					return;
				}
				const Tile_pos t = obj->get_tile_pos();
				const int64_t dx = t.x - ref_x;
				const int64_t dy = t.y - ref_y;
				// 65536 is 256 squared, so the egg must lie within 256 tiles of the reference. An
				// offset of 200 by 150 gives 62500 and passes; 200 by 200 gives 80000 and does
				// not.
				if (!near_only || dx * dx + dy * dy <= 65536) {
					found = obj;
				}
			});
			if (found != nullptr) {
				// Centring waits until the walk is over, when the chunk's list is no longer held.
				const Tile_pos t = found->get_tile_pos();
				gwin->center_view_on(t.x, t.y, t.z);
				return;
			}
		}
	}
}

void go_to_tile(const Payload& p) {
	Game_window* gwin = window();
	// The full request is three 32-bit values and a 16-bit map number, 14 bytes.
	if (p.length < 14 || gwin == nullptr) {
		return;
	}
	const int m = static_cast<int>(p.u16(12));
	// The party moves first if the map differs, so that the view is then centred on the new map.
	// If the move is refused, the view stays where it is.
	if (m != current_map_number(gwin) && !move_party_to_map(*gwin, m)) {
		return;
	}
	gwin->center_view_on(wrap_tile(p.s32(0)), wrap_tile(p.s32(4)), clamp_lift(p.s32(8)));
}

void set_egg_areas(const Payload& p) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	const int mode = p.s16(0);
	gwin->set_egg_area_mode(mode);
	// Areas are only of use with the eggs in view, so a nonzero mode switches eggs on. Going back
	// to mode 0 does not switch them off again.
	if (mode != 0 && !gwin->eggs_shown()) {
		gwin->set_eggs_shown(true);
	}
	gwin->set_all_dirty();
}

// What a save or reload raises is reported; the editor's request never
// ends the game.
template <class F>
void guarded(const char* what, F&& act) {
	try {
		act();
	} catch (const std::exception& e) {
		std::cerr << what << " failed: " << e.what() << std::endl;
	}
}

// Runs one message to completion. The window may be missing, so each case that uses it tests it
// first; a new case should do the same and keep its offsets inside the payload.
void dispatch(int connection, int type, const Payload& p) {
	Game_window* gwin = window();
	switch (type) {
	case editor_msg_show_text:
		// The text ends at its first zero byte or at the end of the payload, whichever comes
		// first, so it needs no terminator.
		center_text(std::string(reinterpret_cast<const char*>(p.data),
		                        strnlen(reinterpret_cast<const char*>(p.data), static_cast<size_t>(p.length))));
		break;
	case editor_msg_object_record:
		Game_object::apply_studio_update(p.data, p.length);
		break;
	case editor_msg_egg_record:
		Egg_object::apply_studio_update(p.data, p.length);
		break;
	case editor_msg_npc_record:
		Actor::update_from_studio(p.data, p.length);
		break;
	case editor_msg_barge_record:
		Barge_object::apply_studio_update(p.data, p.length);
		break;
	case editor_msg_container_record:
		Container_game_object::apply_studio_update(p.data, p.length);
		break;
	case editor_msg_cancelled:
		Egg_object::mark_edited_dirty();
		break;
	case editor_msg_status: {
		const int skip_lift = gwin != nullptr ? gwin->get_skip_lift() : 255;
		const bool modified = gwin != nullptr && gwin->any_map_modified();
		editor_send_status(connection, 0, cheat.edit_lift, skip_lift, cheat.map_edit_mode,
		                   cheat.map_edit_mode && cheat.tile_grid, modified, static_cast<int>(cheat.edit_mode));
		break;
	}
	case editor_msg_save_map:
		if (gwin != nullptr) {
			guarded("Saving the map", [gwin] { gwin->save_map_to_patch(); });
		}
		break;
	case editor_msg_reload_game:
		if (gwin != nullptr) {
			guarded("Reloading the game", [gwin] { gwin->new_game_reload(); });
		}
		break;
	case editor_msg_set_map_edit:
		// The message states the wanted mode, while the call changes the mode, so it is made only
		// when the two differ. Repeating a request has no effect.
		if ((p.s16(0) != 0) != cheat.map_edit_mode) {
			cheat.launch_map_editor();
		}
		break;
	case editor_msg_set_tile_grid:
		if ((p.s16(0) != 0) != (cheat.map_edit_mode && cheat.tile_grid)) {
			cheat.toggle_tile_grid();
		}
		break;
	case editor_msg_set_edit_lift:
		cheat.set_edit_lift(static_cast<int>(p.u16(0)));
		break;
	case editor_msg_reload_patch_usecode:
		reload_patch_usecode();
		break;
	case editor_msg_seek_pattern_chunk:
		seek_pattern_chunk(connection, p);
		break;
	case editor_msg_swap_patterns: {
		unsigned char out[3];
		std::memcpy(out, p.data, 2);
		out[2] = World_map::swap_patterns(static_cast<int>(p.u16(0))) ? 1 : 0;
		reply(connection, editor_msg_swap_patterns, out, 3);
		break;
	}
	case editor_msg_insert_pattern: {
		unsigned char out[4];
		std::memcpy(out, p.data, 3);
		out[3] = World_map::insert_pattern(p.s16(0), p.flag(2)) ? 1 : 0;
		reply(connection, editor_msg_insert_pattern, out, 4);
		break;
	}
	case editor_msg_delete_pattern: {
		unsigned char out[3];
		std::memcpy(out, p.data, 2);
		out[2] = World_map::delete_pattern(p.s16(0)) ? 1 : 0;
		reply(connection, editor_msg_delete_pattern, out, 3);
		break;
	}
	case editor_msg_pattern_flats:
		pattern_flats(connection, p);
		break;
	case editor_msg_terrain_edit:
		terrain_edit(p);
		break;
	case editor_msg_set_paint_shape:
		// A shape the shape file lacks would land in the terrain.
		if (studio_shape_fits("Paint shape", p.s16(0), p.s16(2))) {
			cheat.set_paint_shape_frame(p.s16(0), p.s16(2));
		}
		break;
	case editor_msg_view:
		view_message(p);
		break;
	case editor_msg_set_edit_mode:
		if (p.u16(0) <= 5) {
			cheat.set_edit_mode(p.u16(0));
		}
		break;
	case editor_msg_set_skip_lift:
		if (gwin != nullptr) {
			gwin->set_skip_lift(static_cast<int>(p.u16(0)));
			gwin->set_all_dirty();
		}
		break;
	case editor_msg_reload_shape_file:
		if (Shape_library* shapes = Shape_library::get_instance(); shapes != nullptr && p.u16(0) <= 5) {
			const int kind = static_cast<int>(p.u16(0));
			// For kind 0 the ground images are freed below whether or not the reload succeeded,
			// since guarded returns in both cases.
			guarded("Reloading the shape file", [shapes, kind] { shapes->reload_file(kind); });
			if (p.u16(0) == 0) {
				// The ground's renderings were made from the shapes just replaced.
				Chunk_flats::free_all_images();
			}
		}
		break;
	case editor_msg_used_shapes:
		used_shapes(connection);
		break;
	case editor_msg_seek_shape:
		seek_shape(connection, p);
		break;
	case editor_msg_cut_or_copy:
		cheat.cut_or_copy_selected(p.flag(0));
		break;
	case editor_msg_paste_at_click:
		cheat.paste_at_click();
		break;
	case editor_msg_npc_slots:
		npc_slots(connection);
		break;
	case editor_msg_edit_selected:
		edit_selected(p);
		break;
	case editor_msg_set_paint_chunk:
		cheat.paint_chunk = p.s16(0);
		break;
	case editor_msg_avatar_position:
		avatar_position(connection);
		break;
	case editor_msg_go_to_map:
		go_to_map(p);
		break;
	case editor_msg_npc_summary:
		npc_summary(connection, p);
		break;
	case editor_msg_seek_npc:
		if (gwin != nullptr) {
			gwin->locate_npc(static_cast<int>(p.u16(0)));
		}
		break;
	case editor_msg_edit_npc:
		if (Actor* npc = gwin != nullptr ? gwin->npc_by_number(static_cast<int>(p.u16(0))) : nullptr) {
			npc->edit_in_studio();
		}
		break;
	case editor_msg_open_container_gump:
		open_container_gump(p);
		break;
	case editor_msg_reload_shape_info:
		if (Shape_library* shapes = Shape_library::get_instance()) {
			guarded("Reloading the shape information", [shapes] { shapes->reload_shape_info(); });
		}
		break;
	case editor_msg_drag_shape:
		editor_drag_shape_begin(static_cast<uint16_t>(p.u16(0)), static_cast<uint16_t>(p.u16(2)),
		                        static_cast<int16_t>(p.s16(4)));
		break;
	case editor_msg_drag_combo:
		editor_drag_combo_begin(static_cast<uint16_t>(p.u16(0)), static_cast<uint16_t>(p.u16(2)),
		                        static_cast<uint16_t>(p.u16(4)), static_cast<uint16_t>(p.u16(6)),
		                        static_cast<uint16_t>(p.u16(8)));
		break;
	case editor_msg_drag_end:
		editor_drag_end();
		break;
	case editor_msg_drag_chunk:
		editor_drag_chunk_begin(static_cast<uint16_t>(p.u16(0)));
		break;
	case editor_msg_save_minimap:
		guarded("Saving the minimap", [] { World_map::save_minimap(); });
		break;
	case editor_msg_set_bbox_class:
		if (gwin != nullptr && gwin->get_painter() != nullptr) {
			gwin->get_painter()->set_bbox_colour(p.s16(0));
			gwin->set_all_dirty();
		}
		break;
	case editor_msg_play_audio:
		play_audio(connection, p);
		break;
	case editor_msg_stop_audio:
		stop_audio();
		break;
	case editor_msg_clear_selection:
		cheat.clear_selected();
		break;
	case editor_msg_pick_tile:
		pick_tile();
		break;
	case editor_msg_seek_path_egg:
		seek_path_egg(p);
		break;
	case editor_msg_go_to_tile:
		go_to_tile(p);
		break;
	case editor_msg_set_egg_areas:
		set_egg_areas(p);
		break;
	default:
		std::cout << "Unhandled message received from Orvan Studio (id = " << type << ")" << std::endl;
		break;
	}
}
} // namespace

void editor_dispatch_message(int* connection) {
	// Its own buffer per call: a handler that waits runs the link again.
	unsigned char buffer[editor_max_payload] = {};
	int type = 0;
	// A negative length means there is no message to act on. The receiver is given the pointer to
	// the connection and may change it, so its value is read only afterwards.
	const int length = editor_receive_message(connection, type, buffer, editor_max_payload);
	if (length < 0) {
		return;
	}
	dispatch(*connection, type, Payload{buffer, length});
}

bool editor_wait_for_placing_click(int& x, int& y) {
	// A view message handled in the same service only marked the view dirty,
	// and the wait paints nothing of the map: the click is read against the
	// view as it now stands, so that view is shown first.
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_dirty();
	}
	// Taken before the wait, so that a reload during it shows as a different number. The
	// comparison runs only after a real click; on false the caller must not use x and y.
	const uint32_t generation = world_generation();
	return wait_for_click(x, y, 2, nullptr, false, nullptr, false) && world_generation() == generation;
}
