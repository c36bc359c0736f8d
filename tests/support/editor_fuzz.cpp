/*
 * Drives the editor link with arbitrary bytes at three depths: the reading of frames, the handling
 * of whole messages, and the decoding and writing of single records. Each run makes a socket pair,
 * installs one end as the editor's client socket and plays the editor on the other. A broken
 * expectation traps, which ends the process. The client socket, link limits, cheat state and
 * stream buffers are global, so a run puts back what it changed before the next input comes.
 */
#include "support/editor_fuzz.h"

#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/wait_for_click.h"
#include "platform/local_socket.h"
#include "support/editor_record_fixtures.h"
#include "support/key_events.h"
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <SDL3/SDL.h>
#include <iostream>

#include <algorithm>
#include <sys/socket.h>
#include <tuple>
#include <vector>

namespace test_support {
namespace {
// Traps rather than asserts, so the checks also hold in builds where NDEBUG removes assert.
void check(bool ok) {
	if (!ok) {
		__builtin_trap();
	}
}

// The payload of the one frame waiting on the reading end.
std::vector<unsigned char> sent_payload(int reader) {
	// A negative first means that no frame was there, so a send that reported success but wrote
	// nothing traps here.
	auto frame = read_editor_frame(reader, 0);
	check(frame.first >= 0);
	return frame.second;
}

// The tuple holds references, so == compares member by member without copies. A member left out of
// a list is not compared, so a new record field has to be added here too.
auto fields(const Editor_object_fields& f) {
	return std::tie(f.handle, f.tx, f.ty, f.lift, f.shape, f.frame, f.quality, f.name);
}
auto fields(const Editor_egg_data& f) {
	return std::tie(f.handle, f.tx, f.ty, f.lift, f.shape, f.frame, f.type, f.criteria, f.probability, f.distance,
	                f.nocturnal, f.once, f.hatched, f.auto_reset, f.data1, f.data2, f.data3, f.usecode_name);
}
auto fields(const Editor_barge_data& f) {
	return std::tie(f.handle, f.tx, f.ty, f.lift, f.shape, f.frame, f.xtiles, f.ytiles, f.dir);
}
auto fields(const Editor_npc_data& f) {
	return std::tie(f.handle, f.tx, f.ty, f.lift, f.shape, f.frame, f.face, f.name, f.npc_num, f.ident, f.usecode,
	                f.usecode_name, f.properties, f.attack_mode, f.alignment, f.flags_low, f.flags_high,
	                f.type_flags, f.schedules);
}
auto fields(const Editor_status_fields& f) {
	return std::tie(f.zero, f.edit_lift, f.skip_lift, f.map_edit, f.tile_grid, f.modified, f.edit_mode);
}

// The handle goes out as the address of an object; these records carry it
// back as it came, so the written record is compared without it.
const Game_object* as_object(uint64_t handle) {
	// The handle is arbitrary input, so the pointer serves as a number only and must not be
	// followed.
	return reinterpret_cast<const Game_object*>(static_cast<uintptr_t>(handle));
}
} // namespace

void fuzz_editor_stream(const uint8_t* data, size_t size) {
	int sockets[2];
	if (!platform::socket_pair(sockets)) {
		return;
	}
	// The socket holds this much without a reader.
	size = std::min<size_t>(size, 32 * 1024);
	// The whole input is queued before anything reads it, on this one thread. Shutting down the
	// writing side then makes a frame cut short meet the end of the stream instead of waiting for
	// more.
	platform::socket_send_all(sockets[1], data, size, 0);
	::shutdown(sockets[1], SHUT_WR);
	editor_set_client_socket(sockets[0]);
	editor_link_limits().frame_ms = 0;
	unsigned char buffer[editor_max_payload];
	// The input's first byte also picks the room offered to the reader, from 0 to
	// editor_max_payload inclusive, so payloads larger than the room are tried too. A first byte
	// of 0x81 gives 129 if editor_max_payload is at least that.
	const int maximum = size > 0 ? data[0] % (editor_max_payload + 1) : editor_max_payload;
	for (int frames = 0; frames < 10000 && editor_peek_client() > 0; frames++) {
		int type = -1;
		const int length = editor_receive_message(&editor_client_state, type, buffer, maximum);
		// Only the upper bound is checked; a negative length passes.
		check(length <= maximum);
	}
	editor_set_client_socket(-1);
	platform::socket_close(sockets[0]);
	platform::socket_close(sockets[1]);
	editor_link_limits() = Editor_link_limits{};
}

namespace {
void click_in_the_view() {
	push_mouse_click(40, 40);
}
} // namespace

void fuzz_editor_messages(const uint8_t* data, size_t size) {
	static const bool events = SDL_InitSubSystem(SDL_INIT_EVENTS);
	(void)events;
	Synthetic_world& world = fuzz_world();
	// A copy, because the input is const and type bytes are overwritten below.
	std::vector<uint8_t> stream(data, data + std::min<size_t>(size, 32 * 1024));
	// Every frame's type byte is at a known place only once the frames are
	// read; the types that write files are turned into the status here.
	for (size_t at = 0; at + 5 <= stream.size();) {
		if (stream[at] != 0x81 || stream[at + 1] != 0xf3) {
			break;
		}
		uint8_t& type = stream[at + 4];
		if (type == editor_msg_save_map || type == editor_msg_reload_game || type == editor_msg_save_minimap) {
			type = editor_msg_status;
		}
		// The header is five bytes: two fixed ones, the payload length with its low byte first,
		// and the type. Length bytes 02 01 give 2 + 256 = 258, so the next header is 263 bytes on.
		at += 5 + static_cast<size_t>(stream[at + 2] | stream[at + 3] << 8);
	}
	int sockets[2];
	if (!platform::socket_pair(sockets)) {
		return;
	}
	platform::socket_send_all(sockets[1], stream.data(), stream.size(), 0);
	::shutdown(sockets[1], SHUT_WR);
	// A null buffer drops what the handlers print; the old buffers are kept and put back at the
	// end.
	std::streambuf* out = std::cout.rdbuf(nullptr);
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	editor_set_client_socket(sockets[0]);
	editor_link_limits().frame_ms = 0;
	editor_link_limits().send_ms = 0;
	cheat.map_edit_mode = true;
	// A handler that waits for a click would hang with nobody at the mouse: the observer pushes
	// one, and the idle limit of 50 ms bounds the wait if that click does not end it.
	wait_for_click_observer = click_in_the_view;
	wait_for_click_idle_limit_ms = 50;
	for (int frames = 0; frames < 2000 && editor_peek_client() > 0; frames++) {
		editor_dispatch_message(&editor_client_state);
		// The replies are taken as they come, so that sending never stalls.
		while (read_editor_frame(sockets[1], 0).first >= 0) {
		}
	}
	wait_for_click_observer = nullptr;
	wait_for_click_idle_limit_ms = 0;
	cheat.map_edit_mode = false;
	cheat.selected.clear();
	cheat.clipboard.clear();
	if (Gump_handler* gumps = world.window().get_gump_handler()) {
		gumps->close_all_gumps(true);
	}
	// Clicks that were pushed but not consumed would otherwise reach the next input's handlers.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	editor_set_client_socket(-1);
	platform::socket_close(sockets[0]);
	platform::socket_close(sockets[1]);
	editor_link_limits() = Editor_link_limits{};
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	fuzz_reset_world();
}

// Decodes the input, sends the result, decodes what arrived and compares the two. Fields are
// compared, not bytes, so the written form may differ from the input as long as it means the same.
// Input that does not decode is passed over.
void fuzz_editor_record(Editor_record_kind kind, const uint8_t* data, size_t size) {
	const int length = static_cast<int>(std::min<size_t>(size, 4096));
	int sockets[2];
	if (!platform::socket_pair(sockets)) {
		return;
	}
	editor_set_client_socket(sockets[0]);
	const int c = editor_client_state;
	switch (kind) {
	case Editor_record_kind::object: {
		Editor_object_fields a;
		Editor_object_fields b;
		// Names with a NUL byte inside are left out, so the round trip is not required to keep
		// them.
		if (decode_object_record(data, length, a) && a.name.find('\0') == std::string::npos) {
			check(editor_send_object(c, 1, as_object(a.handle), a.tx, a.ty, a.lift, a.shape, a.frame, a.quality,
			                         a.name) == 0);
			const auto bytes = sent_payload(sockets[1]);
			check(decode_object_record(bytes.data(), static_cast<int>(bytes.size()), b) && fields(a) == fields(b));
		}
		break;
	}
	case Editor_record_kind::container: {
		Editor_container_fields a;
		Editor_container_fields b;
		if (decode_container_record(data, length, a) && a.name.find('\0') == std::string::npos) {
			check(editor_send_container(c, as_object(a.handle), a.tx, a.ty, a.lift, a.shape, a.frame, a.quality,
			                            a.name, a.hit_points, a.invisible, a.okay_to_take) == 0);
			const auto bytes = sent_payload(sockets[1]);
			// There is no list of fields for containers, so the three members beyond an object's
			// are compared by hand.
			check(decode_container_record(bytes.data(), static_cast<int>(bytes.size()), b) &&
			      fields(a) == fields(b) && a.hit_points == b.hit_points && a.invisible == b.invisible &&
			      a.okay_to_take == b.okay_to_take);
		}
		break;
	}
	case Editor_record_kind::egg: {
		Editor_egg_data a;
		Editor_egg_data b;
		if (decode_egg_record(data, length, a) && a.usecode_name.find('\0') == std::string::npos) {
			check(editor_send_egg(c, as_object(a.handle), a) == 0);
			const auto bytes = sent_payload(sockets[1]);
			check(decode_egg_record(bytes.data(), static_cast<int>(bytes.size()), b) && fields(a) == fields(b));
		}
		break;
	}
	case Editor_record_kind::barge: {
		Editor_barge_data a;
		Editor_barge_data b;
		if (decode_barge_record(data, length, a)) {
			check(editor_send_barge(c, as_object(a.handle), a) == 0);
			const auto bytes = sent_payload(sockets[1]);
			check(decode_barge_record(bytes.data(), static_cast<int>(bytes.size()), b) && fields(a) == fields(b));
		}
		break;
	}
	case Editor_record_kind::npc: {
		Editor_npc_data a;
		Editor_npc_data b;
		if (decode_npc_record(data, length, a) && a.name.find('\0') == std::string::npos &&
		    a.usecode_name.find('\0') == std::string::npos) {
			const int sent = editor_send_npc(c, as_object(a.handle), a);
			// A record read whole fits a frame when it is written again.
			check(sent == 0 || length > editor_max_payload);
			// After a refused send no frame is waiting, and sent_payload would trap.
			if (sent == 0) {
				const auto bytes = sent_payload(sockets[1]);
				check(decode_npc_record(bytes.data(), static_cast<int>(bytes.size()), b) && fields(a) == fields(b));
			}
		}
		break;
	}
	case Editor_record_kind::status: {
		Editor_status_fields a;
		Editor_status_fields b;
		if (decode_status_record(data, length, a)) {
			// A status record has one length, so the decoder must have turned down every other.
			check(length == 19);
			check(editor_send_status(c, a.zero, a.edit_lift, a.skip_lift, a.map_edit, a.tile_grid, a.modified,
			                         a.edit_mode) == 0);
			const auto bytes = sent_payload(sockets[1]);
			check(decode_status_record(bytes.data(), static_cast<int>(bytes.size()), b) && fields(a) == fields(b));
		}
		break;
	}
	}
	editor_set_client_socket(-1);
	platform::socket_close(sockets[0]);
	platform::socket_close(sockets[1]);
}
} // namespace test_support
