#ifndef LNTF_TOOLS_EDITOR_SERVER_H
#define LNTF_TOOLS_EDITOR_SERVER_H

#include <cstdint>
#include <string>

// The map-editor link: framed messages to and from OrvanStudio over one TCP
// connection on the loopback address. A frame is the magic 0xF381, the
// 16-bit payload length, the message type and the payload, integers
// little-endian. The engine listens from start-up on a port the system
// picks and publishes it in <GAMEDAT>/orvanserver; one editor at a time is
// served, and only one the player runs.
constexpr int editor_max_payload = 818;
constexpr int editor_frame_header = 5;
constexpr int editor_max_frame = editor_frame_header + editor_max_payload;

// The one-byte message ids of the link (47 has none; 128 is kept for a
// usecode debugger and, like every id without a handler, is not handled).
enum Editor_message : int {
	editor_msg_show_text = 0,
	editor_msg_object_record = 1,
	editor_msg_egg_record = 2,
	editor_msg_npc_record = 3,
	editor_msg_placed = 4,
	editor_msg_cancelled = 5,
	editor_msg_status = 6,
	editor_msg_save_map = 7,
	editor_msg_reload_game = 8,
	editor_msg_set_map_edit = 9,
	editor_msg_set_tile_grid = 10,
	editor_msg_set_edit_lift = 11,
	editor_msg_reload_patch_usecode = 12,
	editor_msg_seek_pattern_chunk = 13,
	editor_msg_swap_patterns = 14,
	editor_msg_insert_pattern = 15,
	editor_msg_delete_pattern = 16,
	editor_msg_pattern_flats = 17,
	editor_msg_terrain_edit = 18,
	editor_msg_set_paint_shape = 19,
	editor_msg_view = 20,
	editor_msg_set_edit_mode = 21,
	editor_msg_picked_object = 22,
	editor_msg_picked_object_added = 23,
	editor_msg_set_skip_lift = 24,
	editor_msg_reload_shape_file = 25,
	editor_msg_used_shapes = 26,
	editor_msg_seek_shape = 27,
	editor_msg_cut_or_copy = 28,
	editor_msg_paste_at_click = 29,
	editor_msg_selection_status = 30,
	editor_msg_npc_slots = 31,
	editor_msg_edit_selected = 32,
	editor_msg_set_paint_chunk = 33,
	editor_msg_avatar_position = 34,
	editor_msg_go_to_map = 35,
	editor_msg_barge_record = 36,
	editor_msg_npc_summary = 37,
	editor_msg_seek_npc = 38,
	editor_msg_edit_npc = 39,
	editor_msg_container_record = 40,
	editor_msg_open_container_gump = 41,
	editor_msg_reload_shape_info = 42,
	editor_msg_drag_shape = 43,
	editor_msg_drag_combo = 44,
	editor_msg_drag_end = 45,
	editor_msg_drag_chunk = 46,
	editor_msg_save_minimap = 48,
	editor_msg_set_bbox_class = 49,
	editor_msg_play_audio = 50,
	editor_msg_stop_audio = 51,
	editor_msg_clear_selection = 52,
	editor_msg_pick_tile = 53,
	editor_msg_seek_path_egg = 54,
	editor_msg_go_to_tile = 55,
	editor_msg_set_egg_areas = 56,
	editor_msg_debugger = 128,
};

// The connection value every sender tests and passes on: 0 or more while
// an editor is connected, -1 otherwise.
extern int editor_client_state;
// The socket the link talks over (-1 none), with the connection value.
// The server sets it when an editor connects; tests hand one over.
void editor_set_client_socket(int socket);
int editor_get_client_socket();

// The link's whole state; one for the process, on the main thread.
struct Editor_server_state {
	bool sockets_started = false;
	int listen_socket = -1;
	int client_socket = -1;
	bool port_file = false;
	// -1 no listener, 1 listening.
	int listen_state = -1;
};
const Editor_server_state& editor_server_state();

// How long a frame may take from its first byte, and a send to be taken
// whole, before the editor is dropped; tests shorten them.
struct Editor_link_limits {
	int frame_ms = 1000;
	int send_ms = 1000;
};
Editor_link_limits& editor_link_limits();

// The link's share of one main-loop pass: at most this many frames, and no
// frame begun once this many ms of the engine clock have gone since the
// pass began. Only a whole frame that has arrived is read, and none while
// the editor has not read the engine's replies, so that a flooding or a
// stalled editor never holds a pass for longer than that.
constexpr int editor_frames_per_pass = 4;
constexpr int editor_pass_ms = 2;

// Start-up: listens on the loopback address and publishes the port in
// <GAMEDAT>/orvanserver. A failure leaves the engine without the link.
void editor_server_open();
// Once a pass (modal and click-wait passes too): the editor accepted in
// map-edit mode, its frames read and dispatched within the pass's share,
// its leaving noticed. The readiness checks only look; none waits. A frame
// begun but not whole within the frame limit, or replies the editor leaves
// unread for longer than the send limit, drop the editor.
void editor_server_poll();
// The poll with another handler of the frames; the handler reads one frame
// per call and gets the connection value to clear.
using Editor_message_handler = void (*)(int* connection);
void editor_server_service(Editor_message_handler handler);
// A map editor started by the engine: it is not waited for, but collected
// by a later poll once it has ended, so that no finished editor lingers.
void editor_note_started(long pid);
// The started editors not yet collected.
int editor_started_count();
// Closes the editor, the listener and removes the port file.
void editor_server_close();
// Lets a connected editor go ("Client disconnected."); the listener stays.
void editor_drop_client();

// Sends one frame; 0 when all its bytes were handed over, -1 otherwise. A
// payload over 818 bytes is refused whole; an editor that does not take
// the whole frame within the send limit is dropped.
int editor_send_message(int connection, int type, const unsigned char* payload, int length);
// Reads one whole frame: the payload length (0 or more), or -1. A frame
// with bad magic, a short header, or one that stalls or is cut off drops
// the editor; a payload over the maximum is read and thrown away, keeping
// the stream in step. Lines on standard output say what went wrong.
int editor_receive_message(int* connection, int& type, unsigned char* buffer, int maximum);

// The lower operations of the link.
bool editor_sockets_startup();
bool editor_listen_open(const std::string& port_file_path);
// Takes a waiting connection, the player's own only; false when none.
bool editor_accept_client();
// 1 or more: bytes wait; 0: none; -1: no editor (one that left is closed).
int editor_peek_client();
bool editor_client_closed();
void editor_close_all();
long editor_socket_send(const unsigned char* data, int count);
long editor_socket_receive(unsigned char* data, int count);

// The editor's side: connects through the port file; false (with a line on
// standard error) when it cannot. The engine itself never calls it.
bool editor_client_connect(const std::string& port_file_path);

// Whether the map editor is connected; every sender tests it.
inline bool editor_link_open() {
	return editor_client_state >= 0;
}

#endif
