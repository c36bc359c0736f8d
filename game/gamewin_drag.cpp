// The game window's mouse drag and its moves of objects without the mouse;
// the rules of taking and placing live with the drag record.
#include "app/drag_state.h"
#include "game/gamewin.h"
#include "gumps/gump.h"

void Game_window::free_drag() {
	if (drag && Drag_state::active() == drag.get()) {
		Drag_state::set_active(nullptr);
	}
	if (Drag_state* other = Drag_state::active(); other != nullptr && other != drag.get()) {
		// A drag record the window does not own (made by its caller) ends
		// with nothing in it.
		other->set_gump(nullptr);
		other->set_object(nullptr);
		Drag_state::set_active(nullptr);
	}
	if (drag) {
		drag->clear();
	}
	drag.reset();
}

bool Game_window::start_drag(int x, int y) {
	free_drag();
	auto made = std::make_unique<Drag_state>(x, y);
	if (!made->is_okay()) {
		return false;
	}
	drag = std::move(made);
	Drag_state::set_active(drag.get());
	return true;
}

bool Game_window::drag_move(int x, int y) {
	if (!drag) {
		return false;
	}
	return drag->moved(x, y);
}

bool Game_window::end_drag(int x, int y, bool moved) {
	if (!drag) {
		return false;
	}
	// The drop may close gumps, whose handler then ends this drag: keep the
	// record alive until the drop has returned.
	std::unique_ptr<Drag_state> ending = std::move(drag);
	const bool result = ending->drop(x, y, moved);
	ending->clear();
	if (Drag_state::active() == ending.get()) {
		Drag_state::set_active(nullptr);
	}
	return result;
}

namespace {
bool object_drag_in_progress(const Game_window& gwin, const std::unique_ptr<Drag_state>& drag) {
	(void)gwin;
	return drag && drag->get_object() != nullptr;
}
} // namespace

bool Game_window::drop_object_into(Game_object* obj, Gump* gump, Game_object* destination, int spot, int quantity) {
	if (obj == nullptr || object_drag_in_progress(*this, drag)) {
		return false;
	}
	drop_failure_message = 0;
	std::unique_ptr<Drag_state> move = Drag_state::Drag_state_for_move(obj, gump);
	bool result = false;
	if (move->take_for_move()) {
		result = move->drop_into(destination, spot, quantity);
	}
	move->clear();
	return result;
}

bool Game_window::move_object_via_drag(Game_object* obj, Gump* gump, int x, int y, int quantity,
                                       Game_object* target, bool into_target) {
	if (obj == nullptr || object_drag_in_progress(*this, drag)) {
		return false;
	}
	const Game_object_shared hold = obj->shared_from_this();
	const int before = obj->get_quantity();
	const int moving = quantity >= 1 && quantity < before ? quantity : before;
	std::unique_ptr<Drag_state> move = Drag_state::Drag_state_for_move(obj, gump);
	move->set_quantity(moving, true);
	move->set_target(target, into_target);
	// The image drops at the point asked for, not where it was taken.
	move->set_paint_point(x, y);
	if (!move->take_for_move()) {
		move->clear();
		return false;
	}
	bool result = move->drop_at(x, y);
	if (!result) {
		move->put_back();
		// Part of a stack placed: the rest went back where it was.
		result = moving < before && obj->get_quantity() == before - moving;
	}
	move->clear();
	return result;
}
