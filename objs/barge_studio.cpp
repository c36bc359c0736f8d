// The map editor's exchange of barges.
#include "game/gamewin.h"
#include "objs/barge_object.h"
#include "objs/studio_edit.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <iostream>

std::shared_ptr<Barge_object> Barge_object::studio_edit_barge;

namespace {
constexpr int default_barge_shape = 961;
} // namespace

bool Barge_object::edit_in_studio() {
	if (!editor_link_open() || !cheat.map_edit_mode) {
		return false;
	}
	studio_edit_barge.reset();
	const Tile_pos t = get_tile_pos();
	Editor_barge_data d;
	d.tx = t.x;
	d.ty = t.y;
	d.lift = t.z;
	d.shape = get_shapenum();
	d.frame = get_framenum();
	d.xtiles = xtiles;
	d.ytiles = ytiles;
	d.dir = dir;
	if (editor_send_barge(editor_client_state, this, d) == -1) {
		std::cout << "Error sending barge data to OrvanStudio" << std::endl;
		return true;
	}
	std::cout << "Sent barge data to OrvanStudio" << std::endl;
	studio_edit_barge = std::static_pointer_cast<Barge_object>(shared_from_this());
	return true;
}

void Barge_object::apply_studio_update(const unsigned char* data, int length) {
	Editor_barge_data d;
	if (!decode_barge_record(data, length, d)) {
		std::cout << "Error decoding barge" << std::endl;
		return;
	}
	if (d.shape != -1 && !studio_shape_fits("Barge", d.shape, 0)) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	std::shared_ptr<Barge_object> barge;
	if (d.handle == 0) {
		// The editor asks for a new barge where the user clicks.
		studio_edit_barge.reset();
		int sx = 0;
		int sy = 0;
		if (!editor_wait_for_placing_click(sx, sy)) {
			if (editor_link_open()) {
				editor_send_message(editor_client_state, editor_msg_cancelled, nullptr, 0);
			}
			return;
		}
		const int shape = d.shape == -1 ? default_barge_shape : d.shape;
		barge = Game_object::create<Barge_object>(shape, 0, 0, 0, 0, 0, 0, 0);
		if (gwin == nullptr || !gwin->drop_object_at_lowest_lift(barge.get(), sx, sy)) {
			editor_send_message(editor_client_state, editor_msg_cancelled, nullptr, 0);
			return;
		}
		editor_send_message(editor_client_state, editor_msg_placed, nullptr, 0);
	} else if (studio_edit_barge && d.handle == editor_object_handle(studio_edit_barge.get())) {
		barge = studio_edit_barge;
		studio_edit_barge.reset();
	} else {
		std::cout << "Barge from OrvanStudio is not being edited" << std::endl;
		return;
	}
	// The editor's position and frame are not applied: moving a barge takes
	// its riders along, which only travelling does.
	barge->xtiles = static_cast<uint8_t>(d.xtiles);
	barge->ytiles = static_cast<uint8_t>(d.ytiles);
	// The facing is a quarter turn; a value beyond three would leave the
	// turning and footprint tables.
	barge->dir = static_cast<uint8_t>(d.dir & 3);
	if (d.shape != -1) {
		barge->set_shape(d.shape);
	}
	barge->set_center();
	if (gwin) {
		Game_window::Rect r = gwin->object_screen_rect(barge.get());
		r.x -= 5;
		r.y -= 5;
		r.w += 10;
		r.h += 10;
		gwin->add_dirty(gwin->clip_to_win(r));
	}
	std::cout << "Barge updated" << std::endl;
}
