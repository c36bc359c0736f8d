#ifndef LNTF_FRIEND_COOP_INTERFACE_H
#define LNTF_FRIEND_COOP_INTERFACE_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class Game_object;

// The on-screen side of the co-op layer that the action layer's overlays
// read and edit: the notice queue, the chat log and the chat input line,
// the players' state flags and a few shared texts. Without a session the
// chat stays closed and empty and every flag is clear.

// One line of the notices or of the chat log.
struct Notice_entry {
	std::string text;
	uint32_t time = 0; // tick count in ms when queued or last kept alive
	bool highlight = false;
	std::string tag; // "target" for the line that stands for the target
};

constexpr size_t notice_queue_limit = 3;

struct Notice_queue {
	std::deque<Notice_entry> entries; // oldest first
	bool dirty = false;
};
Notice_queue& notice_queue();

// Removes queued lines of the same non-empty tag, appends the line stamped
// with the engine clock, keeps the newest three and marks the queue dirty.
void queue_notice(const std::string& text, bool highlight, const std::string& tag);

// The chat log (same line type) and whether its layer is hidden.
struct Chat_log {
	std::deque<Notice_entry> entries;
	bool dirty = false;
	bool hidden = false;
};
Chat_log& chat_log_queue();

// The chat input line: open while the player types, and the text so far.
struct Chat_input {
	bool open = false;
	std::string text;
};
Chat_input& chat_input();

// The y of the text line at the bottom of the game view: the view's
// height less the menu font's line height and 8, less 8.
int bottom_text_line_y();

// Play stands still for the local player: a conversation shows answers or
// the usecode hold is set; else, on a connected guest, the host sits in a
// modal dialog; else, elsewhere, the Avatar's game is not ready for play.
// Without a game window nothing plays.
bool play_paused();

// The flags of the players' messages that the status panel reads; all
// clear until a session delivers them.
struct Coop_flags {
	bool player_state = false;
	// Guest: the host sits in a modal dialog.
	bool host_busy = false;
	bool party_hold = false;
	// The player's actor is attacking its person target (text 4097 over
	// 4096 for the target line).
	bool attacking = false;
	// The host's conversation is shared with the guests; the host told its
	// guests that it stands paused; a world sent by the host waits to be
	// put in place. A prompt that lets the game run ends on any of them.
	bool shared_conversation = false;
	bool host_told_paused = false;
	bool world_transfer_pending = false;
};
Coop_flags& coop_flags();

// The object's display name, or text 4168 when it has none.
std::string object_name_or_default(const Game_object* obj);

// "Cross", "Circle", "Square", "Triangle", "A", "B", "X" and "Y" become the
// glyph escape (byte 0x01 and c, o, s, t, A, B, X or Y); any other name is
// answered unchanged.
std::string controller_button_label(const std::string& button);

// The game menu's restart: the program starts itself again once its main
// loop has ended.
void request_relaunch();
// The combat options dialog of the game menu.
void open_combat_options();

#endif
