#include "tools/editor_messages.h"

#include "game/gamewin.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <cstdint>
#include <iostream>

void editor_dispatch_message(int* connection) {
	// Its own buffer per call: a handler that waits runs the link again.
	// Fields a short payload lacks read as 0.
	unsigned char buffer[editor_max_payload] = {};
	int type = 0;
	const int length = editor_receive_message(connection, type, buffer, editor_max_payload);
	if (length < 0) {
		return;
	}
	switch (type) {
	case editor_msg_status: {
		const Game_window* gwin = Game_window::get_instance();
		const int skip_lift = gwin != nullptr ? gwin->get_skip_lift() : 255;
		const bool modified = gwin != nullptr && gwin->any_map_modified();
		editor_send_status(*connection, 0, cheat.edit_lift, skip_lift, cheat.map_edit_mode,
		                   cheat.map_edit_mode && cheat.tile_grid, modified, static_cast<int>(cheat.edit_mode));
		break;
	}
	case editor_msg_set_map_edit: {
		const bool wanted = static_cast<int16_t>(buffer[0] | buffer[1] << 8) != 0;
		if (wanted != cheat.map_edit_mode) {
			cheat.launch_map_editor();
		}
		break;
	}
	default:
		std::cout << "Unhandled message received from Orvan Studio (id = " << type << ")" << std::endl;
		break;
	}
}
