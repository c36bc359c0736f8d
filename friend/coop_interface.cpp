/*
 * Keeps the co-op layer's on-screen state in function-local statics that callers read and edit
 * through references, and answers questions drawn from it, the game window and the session.
 * queue_notice adds notices and raises the dirty flag; play_paused combines conversation, usecode,
 * session and host state into one answer.
 */
#include "friend/coop_interface.h"

#include "app/party_queries.h"
#include "app/program_entry.h"
#include "friend/friend_session.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
constexpr int unnamed_object_text = 4168;
} // namespace

Notice_queue& notice_queue() {
	static Notice_queue queue;
	return queue;
}

void queue_notice(const std::string& text, bool highlight, const std::string& tag) {
	Notice_queue& queue = notice_queue();
	if (!tag.empty()) {
		// A tagged line replaces its predecessor instead of piling up. Untagged lines skip this,
		// since an empty tag would match every other untagged line.
		std::erase_if(queue.entries, [&tag](const Notice_entry& e) { return e.tag == tag; });
	}
	queue.entries.push_back({text, static_cast<uint32_t>(Ticks::now_ms()), highlight, tag});
	// Trimming follows the append, so a fourth line pushes out the oldest, never the new one.
	while (queue.entries.size() > notice_queue_limit) {
		queue.entries.pop_front();
	}
	queue.dirty = true;
}

Chat_log& chat_log_queue() {
	static Chat_log log;
	return log;
}

Chat_input& chat_input() {
	static Chat_input input;
	return input;
}

int bottom_text_line_y() {
	Game_window* gwin = Game_window::get_instance();
	const int height = gwin != nullptr ? gwin->get_game_height() : 0;
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	const int line = font ? font->text_height() : 0;
	// With a height of 200 and a line of 8 this gives 200 - 16 - 8 = 176; a missing font counts as
	// a line of 0.
	return height - (line + 8) - 8;
}

bool play_paused() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return true;
	}
	if (Usecode_machine* machine = gwin->get_usecode()) {
		if (machine->get_conversation().are_answers_shown()) {
			return true;
		}
	}
	if (gwin->usecode_hold()) {
		return true;
	}
	const Friend_session& session = friend_session();
	// A guest is decided here alone: once disconnected, a host_busy flag left set no longer pauses
	// it.
	if (session.get_role() == 2) {
		return coop_flags().host_busy && session.connected();
	}
	return gwin->get_main_actor() != nullptr && host_not_ready();
}

Coop_flags& coop_flags() {
	static Coop_flags flags;
	return flags;
}

std::string object_name_or_default(const Game_object* obj) {
	std::string name = obj != nullptr ? obj->get_name() : std::string();
	if (name.empty()) {
		name = Message_table::message_text(unnamed_object_text);
	}
	return name;
}

std::string controller_button_label(const std::string& button) {
	static const std::array<std::pair<const char*, char>, 8> glyphs{{{"Cross", 'c'},
	                                                                  {"Circle", 'o'},
	                                                                  {"Square", 's'},
	                                                                  {"Triangle", 't'},
	                                                                  {"A", 'A'},
	                                                                  {"B", 'B'},
	                                                                  {"X", 'X'},
	                                                                  {"Y", 'Y'}}};
	for (const auto& [name, key] : glyphs) {
		if (button == name) {
			// The braces build a two-byte string from both characters; parentheses would read them
			// as a count and a fill character.
			return std::string{'\x01', key};
		}
	}
	return button;
}

void request_relaunch() {
	relaunch_pending = true;
}

