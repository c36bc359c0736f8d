// Taking and placing by mouse and without it: the drag from the press to the
// drop, and every rule an object obeys on the way (movable, reach, weight,
// room, height, hidden places, split stacks, theft).
#include "app/drag_state.h"

#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "audio/audio.h"
#include "friend/drag_requests.h"
#include "friend/state_relays.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_widget.h"
#include "imagewin/image_buffer.h"
#include "imagewin/image_window8.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/object_factory.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace {
constexpr int drag_state_world_tiles = 3072;
constexpr int sound_button = 73;
constexpr int sound_dropped = 74;
constexpr int sound_refused = 76;
constexpr int pointer_refused = 1;
constexpr int pointer_heavy = 3;
constexpr int pointer_far = 4;
constexpr int pointer_not_taken = 6;
constexpr int pointer_no_room = 49;
constexpr int drag_state_flag_invisible = 0;
constexpr int flag_in_party = 6;
constexpr int drag_state_flag_okay_to_take = 11;
constexpr int drag_state_flag_temporary = 18;
constexpr int guest_reach_message = 4127;
constexpr int too_heavy_message = 5163;
constexpr int not_taken_message = 5162;
// Pixels from the press along either axis: a move of (2, 2) is still a click, while (3, 0) begins
// the drag.
constexpr int start_distance = 3;
constexpr int icon_start_distance = 4;
// Tiles. An object moved at least this far across the map may count as stolen.
constexpr int theft_distance = 3;
constexpr int mouse_button_left = 1;

Game_window* drag_state_window() {
	return Game_window::get_instance();
}

Gump_handler* gumps() {
	Game_window* gwin = drag_state_window();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

// Either cheat lifts the rules on movable objects, reach and theft. check_weight tests the same
// two settings itself.
bool cheat_movement() {
	return cheat.hack_mover || cheat.map_edit_mode;
}

void play_sound(int num) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect(translate_sound_effect(num), AUDIO_MAX_VOLUME, 0, 0);
	}
}

void flash(int shape) {
	// The shape is recorded even when there is no pointer to flash. The oldest entry goes once 64
	// are held, so the list stays bounded.
	std::vector<int>& shown = drag_flashes();
	if (shown.size() >= 64) {
		shown.erase(shown.begin());
	}
	shown.push_back(shape);
	if (Pointer_cursor* p = Pointer_cursor::current()) {
		p->flash_shape(shape);
	}
}

void drag_state_refuse(int shape) {
	flash(shape);
	play_sound(sound_refused);
}

Actor* avatar() {
	Game_window* gwin = drag_state_window();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

bool avatar_reaches(Game_object* obj) {
	Actor* a = avatar();
	// Without an Avatar nothing is out of reach, and the Avatar reaches itself without a test.
	return a == nullptr || obj == a || a->can_reach_object(obj);
}

int wrap(int t) {
	// The remainder of a negative number is negative in C++, so the world size is added and the
	// remainder taken again: -1 becomes 3071.
	return ((t % drag_state_world_tiles) + drag_state_world_tiles) % drag_state_world_tiles;
}

int tile_difference(int a, int b) {
	// The world wraps round, so the shorter way counts: tiles 3070 and 2 are 3068 apart one way,
	// more than half the world, and the result is 4.
	int d = std::abs(a - b) % drag_state_world_tiles;
	if (d > drag_state_world_tiles / 2) {
		d = drag_state_world_tiles - d;
	}
	return d;
}

// Whether the trace lines are wanted for drags in this gump.
bool traced(const Gump* g) {
	return g != nullptr && (g->get_flags() & 0x20) != 0;
}

void add_clipped_dirty(int x, int y, int w, int h) {
	if (Game_window* gwin = drag_state_window(); gwin != nullptr && w > 0 && h > 0) {
		gwin->add_dirty(gwin->clip_to_win(Game_window::Rect{x, y, w, h}));
	}
}

void trigger_eggs_at(Game_object* obj, int tx, int ty, int lift, int old_x, int old_y) {
	Game_window* gwin = drag_state_window();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	// A negative tile stands for a place that is not on the map, where there are no eggs to
	// trigger.
	if (map == nullptr || tx < 0 || ty < 0) {
		return;
	}
	if (World_chunk* chunk = map->get_chunk(wrap(tx) / c_tiles_per_chunk, wrap(ty) / c_tiles_per_chunk)) {
		chunk->trigger_eggs(obj, wrap(tx), wrap(ty), lift, old_x, old_y);
	}
}
} // namespace

std::vector<int>& drag_flashes() {
	static std::vector<int> shapes;
	return shapes;
}

// ---- Weight ----

bool check_weight(Game_object* obj, Game_object* destination) {
	if (cheat.hack_mover || destination == nullptr || cheat.map_edit_mode || obj == nullptr) {
		return true;
	}
	Game_object* owner = destination->get_top_owner();
	// Only what a party member carries is limited; a chest on the ground or a stranger takes any
	// weight.
	if (!owner->get_flag(flag_in_party)) {
		return true;
	}
	// The sum is in tenths of the limit's unit and the division drops the rest. With a limit of
	// 50, a sum of 509 gives 50 and passes, while 510 gives 51 and is refused. A dragged object
	// has already left its old owner, so moving it within one pack does not count it twice.
	if ((owner->get_weight() + obj->get_weight()) / 10 > owner->weight_limit()) {
		drag_state_refuse(pointer_heavy);
		return false;
	}
	return true;
}

// ---- Making ----

Drag_state::Drag_state(int x, int y) : mouse_x(x), mouse_y(y), down_x(x), down_y(y) {
	// Sorts the press into an object, a button, a widget or the gump itself, and sets okay when
	// something was taken hold of. No object or gump leaves its place yet: start does that once
	// the pointer has moved far enough, so a plain click has nothing to undo.
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr) {
		return;
	}
	if (Pointer_cursor* p = Pointer_cursor::current()) {
		saved_pointer_shape = p->get_shape();
	}
	Gump_handler* handler = gumps();
	// A widget's press may run usecode that closes its gump: the gump stays
	// until the press has been taken.
	std::optional<Gump_handler::Event_scope> scope;
	if (handler != nullptr) {
		scope.emplace(*handler);
	}
	gump = handler != nullptr ? handler->find_gump_at(x, y, true) : nullptr;
	gump_at_start = gump;
	int gx = x;
	int gy = y;
	if (gump != nullptr) {
		handler->translate_point(gump, x, y, gx, gy);
		down_gump_x = gx;
		down_gump_y = gy;
		if (traced(gump)) {
			std::cerr << "[Drag] Click at screen (" << x << "," << y << ")"
			          << " -> find_gump: " << "FOUND" << " (shape " << gump->get_shapenum() << ")" << std::endl;
		}
	}
	Game_object* found = nullptr;
	if (gump == nullptr) {
		if (x <= 0 || y <= 0 || x >= gwin->get_game_width() || y >= gwin->get_game_height()) {
			okay = true;  // nothing in it
			return;
		}
		found = gwin->object_at_screen_point(x, y);
		if (found == nullptr) {
			return;
		}
		gwin->object_screen_pos(found, paint_x, paint_y);
		// The tile, lift and footprint of the old place serve put_back, the theft distance, the
		// eggs there and the gravity pass after the object has gone.
		const Tile_pos t = found->get_tile_pos();
		old_x = t.x;
		old_y = t.y;
		old_lift = t.z;
		old_footprint = found->ground_rect();
	} else if ((found = gump->find_object(gx, gy)) != nullptr) {
		gump->object_screen_pos(found, paint_x, paint_y);
		old_x = found->get_tx();
		old_y = found->get_ty();
		old_lift = 0;
	} else if (Gump_button* b = gump->on_button(gx, gy)) {
		if (traced(gump)) {
			std::cerr << "[Drag] on_button -> FOUND button shape=" << b->get_shapenum() << " pos=(" << b->get_x()
			          << "," << b->get_y() << ")" << std::endl;
		}
		// The gump moves over to widget_gump and gump is cleared, since moved and drop would
		// otherwise take this for a drag of the gump itself.
		widget_gump = gump;
		gump = nullptr;
		if (!b->is_draggable()) {
			return;
		}
		button = b;
		b->push(mouse_button_left);
		if (!b->is_checkmark()) {
			play_sound(sound_button);
		}
		gwin->set_painted();
		okay = true;
		return;
	} else if (Gump_widget* w = gump->widget_mouse_down(gx, gy, mouse_button_left)) {
		if (traced(gump)) {
			std::cerr << "[Drag] forward_mouse_down -> widget captured click" << std::endl;
		}
		widget = w;
		widget_gump = gump;
		gump = nullptr;
		okay = true;
		return;
	} else {
		// A gump that may not be dragged leaves okay unset, and with gump cleared later moves find
		// nothing to do.
		if (!gump->is_draggable()) {
			gump = nullptr;
			return;
		}
		if (traced(gump)) {
			std::cerr << "[Drag] on_button -> null (no button found at click pos), dragging gump instead"
			          << std::endl;
		}
		paint_x = gump->get_x();
		paint_y = gump->get_y();
		std::cout << "(x,y) rel. to gump is (" << (x - gump->get_x()) << ", " << (y - gump->get_y()) << ")"
		          << std::endl;
		okay = true;
		return;
	}
	// The whole stack is in hand by default; drop_at or drop_into may lower the number. home_lift,
	// the lift of the outermost owner, is where try_lifts begins its search.
	quantity = found->get_quantity();
	home_lift = found->get_top_owner()->get_lift();
	// The shared pointer keeps the object alive while it belongs to neither a chunk nor a
	// container.
	object = found->shared_from_this();
	okay = true;
}

Drag_state::~Drag_state() {
	remove_layer();
	// Another drag may have become the current one by now, so the pointer is cleared only if it
	// still names this one.
	if (current == this) {
		current = nullptr;
	}
}

std::unique_ptr<Drag_state> Drag_state::Drag_state_for_object(const Game_object_shared& obj) {
	auto d = std::make_unique<Drag_state>();
	if (!obj) {
		return d;
	}
	d->object = obj;
	// There is no place to return to, so put_back just lets go of the object.
	d->no_home = true;
	d->okay = true;
	d->quantity = obj->get_quantity();
	if (Game_window* gwin = drag_state_window()) {
		// A width above 0 tells moved that the drag has already begun. start, which would take the
		// object out of a place it does not have, is therefore skipped. The area is 8 pixels
		// larger on each side than the object.
		const Game_window::Rect r = gwin->object_screen_rect(obj.get());
		d->rect_x = r.x - 8;
		d->rect_y = r.y - 8;
		d->rect_w = r.w + 16;
		d->rect_h = r.h + 16;
	}
	return d;
}

// Records where the object is for a move made without the mouse: in an open gump, in an owner
// whose gump is not given, or on the map. Nothing is removed here; take_for_move does that,
// drop_into finishes the move, and put_back uses the recorded place if it fails.
std::unique_ptr<Drag_state> Drag_state::Drag_state_for_move(Game_object* obj, Gump* in) {
	auto d = std::make_unique<Drag_state>();
	if (obj == nullptr) {
		return d;
	}
	d->object = obj->shared_from_this();
	d->okay = true;
	d->quantity = obj->get_quantity();
	d->home_lift = obj->get_top_owner()->get_lift();
	d->gump = in;
	d->gump_at_start = in;
	if (in != nullptr) {
		in->object_screen_pos(obj, d->paint_x, d->paint_y);
		d->old_x = obj->get_tx();
		d->old_y = obj->get_ty();
		d->old_lift = 0;
	} else if (obj->get_owner() != nullptr) {
		d->old_owner = obj->get_owner();
		d->old_x = obj->get_tx();
		d->old_y = obj->get_ty();
		d->old_lift = 0;
	} else {
		if (Game_window* gwin = drag_state_window()) {
			gwin->object_screen_pos(obj, d->paint_x, d->paint_y);
		}
		const Tile_pos t = obj->get_tile_pos();
		d->old_x = t.x;
		d->old_y = t.y;
		d->old_lift = t.z;
		d->old_footprint = obj->ground_rect();
	}
	return d;
}

// Must hear of objects that leave the world during the drag, since old_owner and target are plain
// pointers. They are set to null and a flag stays behind, so that put_back and drop_at can tell a
// lost owner or target from one never set. A null obj stands for all objects at once.
void Drag_state::object_leaving(const Game_object* obj) {
	const auto leaving = [obj](const Game_object* kept) { return kept != nullptr && (obj == nullptr || kept == obj); };
	if (leaving(object.get())) {
		object_gone = true;
	}
	if (leaving(old_owner)) {
		old_owner = nullptr;
		old_owner_gone = true;
	}
	if (leaving(target)) {
		target = nullptr;
		target_gone = true;
	}
	if (held_gump != nullptr && held_gump->shows_object(obj)) {
		held_gump->forget_objects();
		held_gump_gone = true;
	}
}

// Lets go without putting anything back. start calls it only while the object is still in its old
// place, so nothing is lost.
void Drag_state::empty() {
	object.reset();
	gump = nullptr;
	okay = false;
}

// Whether the gump is still among the open ones (a container that went
// away while its object was dragged closes its gump).
bool Drag_state::start_gump_open() const {
	Gump_handler* handler = gumps();
	if (gump_at_start == nullptr || handler == nullptr) {
		return false;
	}
	for (const Gump_handler::Node& node : handler->get_open_gumps()) {
		// Only the addresses are compared, because gump_at_start may already be destroyed; it must
		// not be used before this test has succeeded.
		if (node.get() == gump_at_start) {
			return true;
		}
	}
	return false;
}

// Whether the gump of a widget being pressed is still open; a widget
// without a gump has nothing that could close under it.
bool Drag_state::widget_gump_open() const {
	Gump_handler* handler = gumps();
	if (widget_gump == nullptr || handler == nullptr) {
		return widget_gump == nullptr;
	}
	for (const Gump_handler::Node& node : handler->get_open_gumps()) {
		if (node.get() == widget_gump) {
			return true;
		}
	}
	return false;
}

Game_object* Drag_state::gump_source() const {
	if (!start_gump_open()) {
		return nullptr;
	}
	// A gump can show more than one actor, so the point of the press decides whose object it was;
	// the gump's container is the fallback. The result is null once the gump has closed.
	if (Actor* a = gump_at_start->find_actor(down_gump_x, down_gump_y)) {
		return a;
	}
	return gump_at_start->get_container();
}

// ---- Moving ----

bool Drag_state::moved(int x, int y) {
	// Passes the movement on to whatever the press took. A widget gets the point itself, a button
	// may turn into a skill icon, and an object or gump goes through start once and then follows
	// the pointer. The result is false while nothing is being dragged.
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr) {
		return false;
	}
	if (widget != nullptr) {
		// A widget whose gump closed (its usecode may close it) is gone.
		if (!widget_gump_open()) {
			widget = nullptr;
			widget_gump = nullptr;
			return true;
		}
		int gx = x;
		int gy = y;
		if (Gump_handler* handler = gumps()) {
			const Gump_handler::Event_scope scope(*handler);
			handler->translate_point(widget_gump, x, y, gx, gy);
			widget->mouse_drag(gx, gy);
		} else {
			widget->mouse_drag(gx, gy);
		}
		return true;
	}
	if (button != nullptr && !object && gump == nullptr) {
		// A skill of 0 or more means that the icon is already in hand, so it only follows the
		// pointer.
		if (skill >= 0) {
			paint_x += x - mouse_x;
			paint_y += y - mouse_y;
			mouse_x = x;
			mouse_y = y;
			gwin->set_painted();
			return true;
		}
		if (std::abs(x - down_x) >= icon_start_distance || std::abs(y - down_y) >= icon_start_distance) {
			if (!is_friend_guest()) {
				const int s = skill_of_dragged_button(button);
				const Shape_frame* frame = s >= 0 ? skill_icon_frame(s) : nullptr;
				if (frame != nullptr) {
					skill = s;
					icon = frame;
					mouse_x = x;
					mouse_y = y;
					// Centres the icon on the pointer. With 10 pixels left of the hot spot and 5
					// right of it the width is 16, so the hot spot lands at x - 8 + 10 = x + 2 and
					// the picture covers x - 8 to x + 7.
					paint_x = x - (frame->get_xleft() + 1 + frame->get_xright()) / 2 + frame->get_xleft();
					paint_y = y - (frame->get_yabove() + 1 + frame->get_ybelow()) / 2 + frame->get_yabove();
					gwin->set_painted();
					return true;
				}
			}
		}
		return false;
	}
	if (!object && gump == nullptr) {
		return false;
	}
	// A width of 0 marks a drag that has not begun.
	if (rect_w == 0) {
		if (!start(x, y)) {
			return false;
		}
	} else {
		// The area being left is marked here and the one reached after the shift below; missing
		// either would leave a trail or an unpainted picture.
		add_clipped_dirty(rect_x, rect_y, rect_w, rect_h);
	}
	gwin->set_painted();
	// On the first move mouse_x still holds the press point, so the distance waited for in start
	// is made up at once.
	const int dx = x - mouse_x;
	const int dy = y - mouse_y;
	rect_x += dx;
	rect_y += dy;
	paint_x += dx;
	paint_y += dy;
	mouse_x = x;
	mouse_y = y;
	if (!object && gump != nullptr) {
		gump->set_pos(paint_x, paint_y);
	}
	add_clipped_dirty(rect_x, rect_y, rect_w, rect_h);
	return true;
}

// Begins the drag: first the refusals, then the removal from the old place, then the repaint of
// the gap. After a refusal the object and gump are cleared, so further moves of the same press do
// nothing.
bool Drag_state::start(int x, int y) {
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr) {
		return false;
	}
	if (std::abs(x - down_x) < start_distance && std::abs(y - down_y) < start_distance) {
		return false;
	}
	if (object_gone) {
		empty();
		return false;
	}
	if (object) {
		const bool cheating = cheat_movement();
		// Only an object without an owner is held back for being immovable; what lies in a
		// container may be taken out of it.
		if (!cheating && !object->is_movable() && object->get_owner() == nullptr) {
			drag_state_refuse(pointer_heavy);
			empty();
			return false;
		}
		Game_object* top = object->get_top_owner();
		// An object on the map is its own top owner, so this stops a guest only from taking things
		// that another actor carries.
		if (is_friend_guest() && top != object.get() && top->to_actor() != nullptr && top != avatar()) {
			flash(pointer_refused);
			if (Effect_list* effects = gwin->get_effects()) {
				effects->add_text(Message_table::message_text(guest_reach_message), top);
			}
			empty();
			return false;
		}
		// Reach is tested here for an object on the map; for one shown in a gump, the top owner is
		// tested further down.
		if (top == object.get() && gump == nullptr && !cheating && !avatar_reaches(object.get())) {
			flash(pointer_refused);
			empty();
			return false;
		}
		request_pick_up(object.get());
	}
	if (Pointer_cursor* p = Pointer_cursor::current(); p != nullptr && p->get_shape() != 0) {
		p->set_shape(0);
	}
	if (Effect_list* effects = gwin->get_effects()) {
		effects->remove_texts();
	}
	if (object && gump == nullptr) {
		const Game_window::Rect r = gwin->object_screen_rect(object.get());
		rect_x = r.x;
		rect_y = r.y;
		rect_w = r.w;
		rect_h = r.h;
		object->remove_self(&object);
	} else if (object) {
		const Gump::Rect r = gump->get_object_rect(object.get());
		rect_x = r.x;
		rect_y = r.y;
		rect_w = r.w;
		rect_h = r.h;
		// The paint point moves from the gump's coordinates into the view's.
		paint_x += down_x - down_gump_x;
		paint_y += down_y - down_gump_y;
		Game_object* owner = gump->get_owner();
		if (!cheat_movement() && owner != nullptr && !avatar_reaches(owner->get_top_owner())) {
			flash(pointer_far);
			empty();
			// Back to 0, so that the drag does not look begun.
			rect_w = 0;
			return false;
		}
		// The spot has to be read before the removal, after which the container no longer knows
		// it.
		if (Game_object* source = gump_source()) {
			if (Container_game_object* c = source->to_container()) {
				old_spot = c->spot_of(object.get());
			}
		}
		gump->remove_object(object.get());
		if (object->get_owner() != nullptr) {
			// A gump that keeps what it shows elsewhere leaves it to its owner.
			object->get_owner()->remove(object.get());
		}
	} else {
		const Gump::Rect r = gump->get_rect();
		rect_x = r.x;
		rect_y = r.y;
		rect_w = r.w;
		rect_h = r.h;
		if (Gump_handler* handler = gumps()) {
			// Ownership passes from the handler to held_gump, which keeps the plain pointer gump
			// valid until drop hands the gump back.
			held_gump = handler->remove_gump(gump);
		}
	}
	if (rect_w == 0) {
		rect_w = 1;  // moving, even for an image of no size
		rect_h = std::max(rect_h, 1);
	}
	// The area still lies at the old place, so it is widened by the distance moved to cover the
	// first shifted picture too. From a press at (100, 100) to (103, 98) it grows by 3 on each
	// side.
	const int grow = std::max(std::abs(x - mouse_x), std::abs(y - mouse_y));
	const Game_window::Rect area =
	    gwin->clip_to_win(Game_window::Rect{rect_x - grow, rect_y - grow, rect_w + 2 * grow, rect_h + 2 * grow});
	if (area.w > 0 && area.h > 0) {
		gwin->paint_rect(area.x, area.y, area.w, area.h);
	}
	return true;
}

// Does the work of start for a move without the mouse, with no start distance and no picture. When
// it returns false the object is still in its place.
bool Drag_state::take_for_move() {
	if (!object || object_gone) {
		return false;
	}
	Game_object* owner = gump != nullptr && gump->get_owner() != nullptr ? gump->get_owner() : object.get();
	Game_object* top = owner->get_top_owner();
	if (!cheat_movement()) {
		if (!object->is_movable() && object->get_owner() == nullptr) {
			drag_state_refuse(pointer_heavy);
			return false;
		}
		if (top != avatar() && !avatar_reaches(top)) {
			flash(pointer_far);
			return false;
		}
	}
	// An object on the map is its own top owner and so counts as possible theft as well; only
	// things of the Avatar or of a party member do not.
	possible_theft = top != avatar() && !top->get_flag(flag_in_party);
	request_pick_up(object.get());
	if (Container_game_object* c = object->get_owner()) {
		old_spot = c->spot_of(object.get());
	}
	if (gump != nullptr) {
		gump->remove_object(object.get());
	}
	// The owner is asked for again because the gump may have taken the object out already.
	if (Container_game_object* c = object->get_owner()) {
		c->remove(object.get());
	} else if (object->get_chunk() != nullptr) {
		object->remove_self(&object);
	}
	if (Game_window* gwin = drag_state_window()) {
		gwin->set_all_dirty();
	}
	return true;
}

// ---- Painting ----

void Drag_state::paint() {
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr) {
		return;
	}
	if (skill >= 0 && icon != nullptr) {
		if (!dropped) {
			paint_into_layer();
		}
		return;
	}
	if (rect_w == 0) {
		return;
	}
	if (!object) {
		// A dragged gump is out of the handler's list, so it has to be painted from here; once
		// what it showed has gone, it is no longer drawn.
		if (gump != nullptr && held_gump != nullptr && !held_gump_gone) {
			if (Gump_handler* handler = gumps()) {
				handler->paint_gump_layers(gump, 0x80000);
			}
		}
		return;
	}
	if (object_gone) {
		remove_layer();
		return;
	}
	// In map editing, or once the drop has begun, the object is drawn into the current paint
	// buffer; otherwise it gets a layer of its own, and the two must not show together.
	if (cheat.map_edit_mode || dropped || gwin->get_win() == nullptr) {
		remove_layer();
		paint_object_in_buffer();
		return;
	}
	paint_into_layer();
}

void Drag_state::paint_object_in_buffer() {
	if (!object) {
		return;
	}
	if (object->get_flag(drag_state_flag_invisible)) {
		// The silhouette: the frame through the invisibility table.
		const Shape_frame* frame = object->lookup_frame().frame;
		const Shape_library* library = Shape_library::get_instance();
		Image_buffer8* buffer = current_paint_buffer();
		// When one of these is lacking, an invisible object is not drawn at all.
		if (frame != nullptr && frame->is_rle() && library != nullptr && library->get_invisible_xform() != nullptr &&
		    buffer != nullptr) {
			frame->draw_rle_silhouette(buffer, paint_x, paint_y, library->get_invisible_xform());
		}
		return;
	}
	object->draw_at(paint_x, paint_y);
}

// Draws the picture unscaled into a layer of exactly its size, then places and scales that layer
// on the screen. The layer is kept between calls and made anew only when the frame's size changes.
void Drag_state::paint_into_layer() {
	Game_window* gwin = drag_state_window();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	const Shape_frame* frame = nullptr;
	if (object) {
		frame = object->lookup_frame().frame;
	} else {
		frame = icon;
	}
	if (frame == nullptr) {
		return;
	}
	// The hot spot's own column and row add the 1: 10 pixels left and 5 right give a width of 16.
	const int w = frame->get_xleft() + frame->get_xright() + 1;
	const int h = frame->get_yabove() + frame->get_ybelow() + 1;
	if (w <= 0 || h <= 0) {
		return;
	}
	if (layer >= 0 && (layer_w != w || layer_h != h)) {
		remove_layer();
	}
	if (layer < 0) {
		layer = win->create_layer("item", w, h, 255, 0, 0xFFFFF);
		if (layer < 0) {
			return;
		}
		win->set_layer_group(layer, 2);
		layer_w = w;
		layer_h = h;
	}
	win->set_layer_z_order(layer, 0xFFFFF);
	Image_buffer8* buffer = win->get_layer_buffer(layer);
	if (buffer == nullptr) {
		return;
	}
	buffer->clear_clip();
	buffer->fill8(255);
	// Object drawing goes to the current paint buffer, so the layer's buffer takes its place for a
	// moment. The previous one must be set again below, or later game painting would land in the
	// layer.
	Image_buffer8* previous = gwin->swap_paint_buffer(buffer);
	if (object) {
		const int save_x = paint_x;
		const int save_y = paint_y;
		// paint_object_in_buffer reads paint_x and paint_y, so they are borrowed to put the
		// picture's top left corner at the layer's (0, 0), then restored.
		paint_x = frame->get_xleft();
		paint_y = frame->get_yabove();
		paint_object_in_buffer();
		paint_x = save_x;
		paint_y = save_y;
	} else {
		frame->draw(buffer, frame->get_xleft(), frame->get_yabove());
	}
	gwin->set_paint_buffer(previous);
	win->mark_layer_dirty(layer);

	float sx = 1;
	float sy = 1;
	const int game_w = gwin->get_game_width();
	const int game_h = gwin->get_game_height();
	if (game_w > 0 && game_h > 0) {
		int x0 = 0;
		int y0 = 0;
		int x1 = 0;
		int y1 = 0;
		// The scale is measured by mapping two corners of the game area to the screen: 320 game
		// pixels that cover 960 screen pixels give 3.
		win->game_to_screen(0, 0, false, x0, y0);
		win->game_to_screen(game_w, game_h, false, x1, y1);
		sx = static_cast<float>(x1 - x0) / static_cast<float>(game_w);
		sy = static_cast<float>(y1 - y0) / static_cast<float>(game_h);
	}
	if (sx <= 0) {
		sx = 1;
	}
	if (sy <= 0) {
		sy = 1;
	}
	if (const Pointer_cursor* p = Pointer_cursor::current()) {
		float px = 1;
		float py = 1;
		p->get_scale(px, py);
		// The object is never shown at a smaller scale than the pointer that holds it.
		sx = std::max(sx, px);
		sy = std::max(sy, py);
	}
	int mx = 0;
	int my = 0;
	win->game_to_screen(mouse_x, mouse_y, false, mx, my);
	// Only the offset from the pointer is scaled. With the pointer at screen 300, the hot spot 4
	// pixels right of it, 10 pixels left of the hot spot and scale 3, the left edge is 300 + 12 -
	// 30 = 282.
	const float dx = static_cast<float>(mx) + static_cast<float>(paint_x - mouse_x) * sx -
	                 static_cast<float>(frame->get_xleft()) * sx;
	const float dy = static_cast<float>(my) + static_cast<float>(paint_y - mouse_y) * sy -
	                 static_cast<float>(frame->get_yabove()) * sy;
	win->set_layer_dest_rect(layer, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w * sx),
	                         static_cast<int>(h * sy), false);
	win->set_layer_visible(layer, true);
}

void Drag_state::remove_layer() {
	// Callers need not know whether there is a layer. The number is reset even when the window has
	// gone, so the next paint makes a new one.
	if (layer < 0) {
		return;
	}
	if (Game_window* gwin = drag_state_window()) {
		if (Image_window8* win = gwin->get_win()) {
			win->remove_layer(layer);
		}
	}
	layer = -1;
	layer_w = 0;
	layer_h = 0;
}

void Drag_state::clear() {
	// Unlike put_back, this does not return the object to its old place.
	remove_layer();
	object.reset();
}

// ---- Dropping ----

bool Drag_state::drop(int x, int y, bool was_moved) {
	// Ends the gesture for whatever the press took: widget, button, gump or object, tested in that
	// order. The result is false when the release did nothing, as for an object that was pressed
	// but not moved.
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr) {
		return false;
	}
	if (Pointer_cursor* p = Pointer_cursor::current(); p != nullptr && p->get_shape() != saved_pointer_shape) {
		p->set_shape(saved_pointer_shape);
	}
	dropped = true;
	remove_layer();
	const auto finish = [&]() {
		object.reset();
		gump = nullptr;
		remove_layer();
		gwin->paint_all();
	};
	if ((widget != nullptr || button != nullptr) && !widget_gump_open()) {
		// The press closed its gump: its widgets went with it.
		widget = nullptr;
		button = nullptr;
		widget_gump = nullptr;
	}
	if (widget != nullptr) {
		int gx = x;
		int gy = y;
		if (Gump_handler* handler = gumps()) {
			const Gump_handler::Event_scope scope(*handler);
			handler->translate_point(widget_gump, x, y, gx, gy);
			widget->mouse_up(gx, gy, mouse_button_left);
		} else {
			widget->mouse_up(gx, gy, mouse_button_left);
		}
		widget = nullptr;
		widget_gump = nullptr;
		gwin->paint_all();
		return true;
	}
	if (button != nullptr) {
		Gump_handler* handler = gumps();
		if (handler == nullptr) {
			return true;
		}
		const Gump_handler::Event_scope scope(*handler);
		button->unpush(mouse_button_left);
		if (skill < 0) {
			int gx = x;
			int gy = y;
			handler->translate_point(widget_gump, x, y, gx, gy);
			// The button acts only if the release is still on it, so sliding off before letting go
			// cancels the press.
			if (widget_gump != nullptr && widget_gump->on_button(gx, gy) == button) {
				button->activate(mouse_button_left);
			}
		} else {
			drop_on_avatar_bar(button, skill, x, y);
		}
		button = nullptr;
		widget_gump = nullptr;
		finish();
		return true;
	}
	if (!object && gump == nullptr) {
		return was_moved;
	}
	if (!object) {
		Gump_handler* handler = gumps();
		if (held_gump_gone) {
			// What it showed has left the world: it does not come back.
			held_gump.reset();
		} else if (handler != nullptr) {
			// A gump that was pressed but not moved is still open; it is taken out here and goes
			// back by the same path as a dragged one.
			if (!held_gump) {
				held_gump = handler->remove_gump(gump);
			}
			if (held_gump) {
				handler->add_gump(std::move(held_gump));
			}
		}
		finish();
		return was_moved;
	}
	if (object_gone) {
		// Gone while in the hand: there is nothing to put down.
		finish();
		return true;
	}
	// Without a move the object never left its place, so there is nothing to put back.
	if (!was_moved || rect_w == 0) {
		return false;
	}
	if (!drop_at(x, y)) {
		put_back();
	}
	finish();
	return true;
}

bool Drag_state::drop_at(int x, int y) {
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr || !object || object_gone || target_gone) {
		return false;
	}
	Gump* on = nullptr;
	if (target == nullptr) {
		// A target that was set beforehand decides the drop alone; gumps are then not looked for
		// under the point.
		if (Gump_handler* handler = gumps()) {
			on = handler->find_gump_at(x, y, true);
		}
	}
	if (quantity <= 0) {
		return false;
	}
	// The number is asked only when a stack goes somewhere else. From map to map both gumps are
	// null, so moving a stack along the ground never asks.
	if (quantity >= 2 && !quantity_given && on != gump_at_start) {
		const bool ctrl = (SDL_GetModState() & SDL_KMOD_CTRL) != 0;
		// With the alternate setting off, the question comes unless Ctrl is held; with it on, only
		// while Ctrl is held.
		const bool ask = ctrl == gwin->get_alternate_drop();
		if (ask) {
			bool cancelled = false;
			Gump_handler* handler = gumps();
			const int n = handler != nullptr ? handler->prompt_for_number(0, quantity, 1, quantity, cancelled)
			                                 : quantity;
			if (cancelled || n < 1) {
				return false;
			}
			quantity = n;
		}
	}
	Game_object_shared piece = object;
	const bool whole = quantity >= object->get_quantity();
	if (!whole) {
		piece = make_movable_object(object->get_shapenum(), object->get_framenum());
		if (!piece) {
			return false;
		}
		// A new piece already counts as one, so 3 taken from a stack need a change of 2.
		piece->change_quantity(quantity - 1);
		// Without these flags a piece split from a stack that was free to take would not be free
		// itself.
		if (object->get_flag(drag_state_flag_okay_to_take)) {
			piece->set_flag(drag_state_flag_okay_to_take);
		}
		if (object->get_flag(drag_state_flag_temporary)) {
			piece->set_flag(drag_state_flag_temporary);
		}
	}
	bool placed = false;
	if (target != nullptr) {
		placed = weigh_and_drop_on_target(piece.get());
	} else if (on != nullptr) {
		placed = drop_on_gump(x, y, piece.get(), on);
	} else {
		placed = drop_on_map(x, y, piece.get());
	}
	if (!placed) {
		keep_what_stacks_took(piece.get());
		return false;
	}
	Game_object* container = on != nullptr ? on->get_container() : target;
	request_move_item(piece.get(), quantity, container, whole);
	if (on != nullptr && target == nullptr && container != nullptr && container->to_actor() == nullptr) {
		relay_actor_state(container);
	}
	play_sound(sound_dropped);
	// The object has left its old tile, so the eggs there are told.
	if (began_on_map()) {
		trigger_eggs_at(object.get(), old_x, old_y, old_lift, old_x, old_y);
	} else if (gump_at_start != nullptr && old_spot >= 0 && object->get_shapenum() == 806) {
		if (Game_object* source = gump_source()) {
			if (Container_game_object* c = source->to_container()) {
				c->run_spot_usecode(old_spot, object.get(), 6);
			}
		}
	}
	if (Barge_object* barge = gwin->get_moving_barge()) {
		barge->clear_gathered();
	}
	// possible_theft alone is not enough: the object must also not be free to take, no cheat may
	// be on, and the place must not be a dungeon.
	if (!object->get_flag(drag_state_flag_okay_to_take) && !cheat_movement() && possible_theft &&
	    gwin->get_dungeon_level() == 0) {
		gwin->report_theft(controlled_companion());
	}
	if (whole) {
		// What stood on the object may now fall: with an old lift of 2 and a height of 3, the area
		// is searched from lift 5. After a split this is skipped, because the rest returns to the
		// same place.
		if (old_footprint.w > 0) {
			apply_gravity_in_area(old_footprint, old_lift + object->get_info().get_3d_height());
		}
		return true;
	}
	// False although the piece was placed: the caller then puts the rest back. Of 10 with 3
	// dropped, 7 stay in object and return to the old place.
	object->change_quantity(-quantity);
	return false;
}

void Drag_state::keep_what_stacks_took(const Game_object* piece) {
	// When the whole stack was offered, piece is object itself and its own count has already gone
	// down.
	if (piece == nullptr || piece == object.get() || !object) {
		return;
	}
	// A refused piece may have topped up a stack of the destination before
	// the refusal: that much leaves the source stack, the rest of the piece
	// goes with the refusal.
	const int taken = quantity - piece->get_quantity();
	if (taken > 0) {
		object->change_quantity(-taken);
	}
}

bool Drag_state::drop_on_gump(int x, int y, Game_object* piece, Gump* on) {
	if (on == nullptr || piece == nullptr) {
		return false;
	}
	if (Game_object* owner = on->get_owner()) {
		Game_object* top = owner->get_top_owner();
		// Walks outwards from the gump's owner, so that a bag cannot be dropped into itself or
		// into something that it holds.
		for (Game_object* o = owner; o != nullptr; o = o->get_owner()) {
			if (o == object.get()) {
				drag_state_refuse(pointer_refused);
				return false;
			}
		}
		if (top == object.get()) {
			drag_state_refuse(pointer_refused);
			return false;
		}
		if (!cheat_movement() && !avatar_reaches(top)) {
			flash(pointer_far);
			return false;
		}
	}
	int gx = x;
	int gy = y;
	if (Gump_handler* handler = gumps()) {
		handler->translate_point(on, x, y, gx, gy);
	}
	// The dragged object's hot spot keeps its offset from the pointer, in the
	// gump's own pixels (its layer may be scaled against the view).
	const int hot_x = gx + (paint_x - x);
	const int hot_y = gy + (paint_y - y);
	// If an actor is shown under the pointer, that actor's load is tested; otherwise the gump's
	// container is.
	Game_object* receiver = on->find_actor(gx, gy);
	if (receiver == nullptr) {
		receiver = on->get_container();
	}
	if (!check_weight(piece, receiver)) {
		return false;
	}
	if (on != gump_at_start) {
		possible_theft = true;
	}
	if (!on->add(piece, gx, gy, hot_x, hot_y, false, true)) {
		flash(pointer_not_taken);
		return false;
	}
	return true;
}

bool Drag_state::try_lifts(int x, int y, Game_object* piece, int highest) {
	Game_window* gwin = drag_state_window();
	// An object from higher up than the highest lift allowed has no lift to try.
	if (home_lift > highest) {
		return false;
	}
	// An object from outside the world has no home lift: its search begins
	// on the ground.
	for (int lift = std::max(home_lift, 0); lift <= highest; lift++) {
		// A result of 0 means that this lift does not fit and the next is tried; 1 is a success,
		// and any other result ends the search as a refusal.
		const int r = gwin->drop_object_on_map(piece, x, y, lift);
		if (r != 0) {
			return r == 1;
		}
	}
	return false;
}

void Drag_state::note_distance(Game_object* piece) {
	// Skipped when the object came from a gump, is already under suspicion or had no place on the
	// map, since the distance would then say nothing.
	if (gump_at_start != nullptr || possible_theft || old_x < 0) {
		return;
	}
	const Tile_pos t = piece->get_tile_pos();
	// The largest of the three differences counts. From (10, 10, 0), a drop at (12, 11, 0) gives 2
	// and is no theft, while (13, 10, 0) gives 3 and may be one.
	const int d = std::max({tile_difference(t.x, old_x), tile_difference(t.y, old_y), std::abs(t.z - old_lift)});
	if (d >= theft_distance) {
		possible_theft = true;
	}
}

bool Drag_state::drop_on_map(int x, int y, Game_object* piece) {
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr || piece == nullptr) {
		return false;
	}
	if (x < 0 || y < 0 || x >= gwin->get_game_width() || y >= gwin->get_game_height()) {
		drag_state_refuse(pointer_refused);
		return false;
	}
	Actor* a = avatar();
	// Objects can be put up to 5 above the Avatar's lift, but stay below a roof: at lift 5 the
	// limit is 10, and a roof at 7 lowers it to 6.
	int highest = cheat_movement() ? 255 : (a != nullptr ? a->get_lift() : 0) + 5;
	const int roof = std::min(gwin->get_roof_lift(), gwin->get_skip_lift());
	if (roof <= highest) {
		highest = roof - 1;
	}
	// What the pointer is on takes the piece first (a drop on the Avatar goes
	// into its pack): the held picture's hot spot lies off the pointer by
	// where the object was taken hold of, and may cover the ground beside.
	Game_object* aimed = gwin->object_at_screen_point(x, y);
	// A paint_x of -1000 means that there is no picture position, and the pointer's own point is
	// used.
	if (paint_x != -1000) {
		x = paint_x;
		y = paint_y;
	}
	Game_object* under = gwin->object_at_screen_point(x, y);
	// The object under the pointer gets its chance only if it differs from the one under the hot
	// spot, which is asked below. Too much weight ends the drop, while a plain refusal lets it go
	// on.
	if (aimed != nullptr && aimed != under && aimed != object.get() && aimed != piece) {
		if (!check_weight(piece, aimed)) {
			return false;
		}
		if (aimed->accept_dropped(piece)) {
			possible_theft = true;
			return true;
		}
	}
	bool placed = false;
	if (under == nullptr || under == object.get() || under == piece) {
		placed = try_lifts(x, y, piece, highest);
	} else {
		if (!check_weight(piece, under)) {
			return false;
		}
		if (under->accept_dropped(piece)) {
			possible_theft = true;
			return true;
		}
		// An object that does not take the piece in may serve as a table for it. With a highest
		// lift of 5, a height of 3 at lift 4 gives 7 and shows the no-room pointer, while a height
		// of 6 at lift 0 shows the refused one.
		const int height = under->get_info().get_3d_height();
		const int on_top = under->get_lift() + height;
		if (on_top > highest) {
			drag_state_refuse(highest < height ? pointer_refused : pointer_no_room);
			return false;
		}
		const int r = gwin->drop_object_on_map(piece, x, y, on_top);
		placed = r == 1;
		// Only a result of 0 leads to a search from the home lift up; other failures are final.
		if (r == 0 && home_lift <= highest) {
			placed = try_lifts(x, y, piece, highest);
		}
	}
	if (!placed) {
		drag_state_refuse(pointer_refused);
		return false;
	}
	note_distance(piece);
	return true;
}

bool Drag_state::weigh_and_drop_on_target(Game_object* piece) {
	if (!check_weight(piece, target)) {
		return false;
	}
	return drop_on_target(piece);
}

bool Drag_state::drop_on_target(Game_object* piece) {
	// Tries the places in turn: inside the target if asked for, whatever the target itself
	// accepts, on top of it, and last a free spot within 2 tiles. The first that works ends the
	// search.
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr || target == nullptr || piece == nullptr) {
		return false;
	}
	if (into_target) {
		if (Container_game_object* c = target->to_container()) {
			if (!cheat_movement() && !avatar_reaches(c)) {
				drag_state_refuse(pointer_far);
				return false;
			}
			if (c->add(piece, false, true)) {
				possible_theft = gump_at_start == nullptr;
				return true;
			}
		}
	}
	if (target->accept_dropped(piece)) {
		possible_theft = true;
		return true;
	}
	Actor* a = avatar();
	const Tile_pos t = target->get_tile_pos();
	const int on_top = t.z + target->get_info().get_3d_height();
	const int roof = std::min(gwin->get_roof_lift(), gwin->get_skip_lift());
	bool placed = false;
	if (on_top <= (a != nullptr ? a->get_lift() : 0) + 5 && on_top < roof) {
		// Reverses the step from screen to tile, because drop_object_on_map takes a window point.
		// A tile 10 from the scroll position at lift 3 gives 80 - 12 + 5 = 73. Adding the world
		// size first handles a view across the edge: tile 2 with scroll 3070 is 4 tiles in.
		const int sx = ((t.x - gwin->get_scrolltx() + drag_state_world_tiles) % drag_state_world_tiles) * 8 - 4 * on_top + 5;
		const int sy = ((t.y - gwin->get_scrollty() + drag_state_world_tiles) % drag_state_world_tiles) * 8 - 4 * on_top + 5;
		placed = gwin->drop_object_on_map(piece, sx, sy, on_top) == 1;
	}
	if (!placed) {
		const Tile_pos spot =
		    World_chunk::find_free_spot(t, 2, piece->get_shapenum(), piece->get_framenum(), 0);
		// A negative x means that no spot was free.
		if (spot.x >= 0 && (cheat_movement() || a == nullptr || a->can_reach_tile(spot))) {
			piece->move_to_tile(spot);
			trigger_eggs_at(piece, spot.x, spot.y, spot.z, spot.x, spot.y);
			placed = true;
		}
	}
	if (!placed) {
		drag_state_refuse(pointer_far);
		return false;
	}
	note_distance(piece);
	return true;
}

// Finishes a move without the mouse: into destination, or beside the Avatar when it is null. An
// amount of 0 or less, or more than the stack has, means all of it. Here a failure puts the object
// back itself, where drop_at leaves that to its caller.
bool Drag_state::drop_into(Game_object* destination, int spot, int amount) {
	Game_window* gwin = drag_state_window();
	if (gwin == nullptr || !object) {
		return false;
	}
	if (amount > 0 && amount < quantity) {
		quantity = amount;
	}
	Game_object_shared piece = object;
	const bool whole = quantity >= object->get_quantity();
	if (!whole) {
		piece = make_movable_object(object->get_shapenum(), object->get_framenum());
		if (!piece) {
			put_back();
			return false;
		}
		piece->change_quantity(quantity - 1);
		if (object->get_flag(drag_state_flag_okay_to_take)) {
			piece->set_flag(drag_state_flag_okay_to_take);
		}
		if (object->get_flag(drag_state_flag_temporary)) {
			piece->set_flag(drag_state_flag_temporary);
		}
	}
	bool placed = false;
	// Stays negative unless the piece goes onto the map, and so tells later whether there are eggs
	// to trigger at the new place.
	Tile_pos near{-1, -1, -1};
	if (destination == nullptr) {
		Actor* a = avatar();
		if (a != nullptr) {
			near = World_chunk::find_free_spot(a->get_tile_pos(), 2, piece->get_shapenum(), piece->get_framenum(), 0);
		}
		if (near.x < 0) {
			flash(pointer_no_room);
		} else {
			piece->move_to_tile(near);
			placed = true;
		}
	} else if (!check_weight(piece.get(), destination)) {
		gwin->set_drop_failure_message(too_heavy_message);
	} else {
		// A spot only makes sense on an actor; one given for any other destination ends as not
		// taken.
		if (destination->to_actor() != nullptr && spot >= 0) {
			placed = destination->add_to_spot(piece.get(), spot);
		} else if (spot < 0) {
			placed = destination->add(piece.get(), false, true);
		}
		if (!placed) {
			flash(pointer_not_taken);
			gwin->set_drop_failure_message(not_taken_message);
		}
	}
	if (!placed) {
		keep_what_stacks_took(piece.get());
		put_back();
		return false;
	}
	request_move_item(piece.get(), quantity, destination, whole);
	play_sound(sound_dropped);
	if (began_on_map()) {
		trigger_eggs_at(object.get(), old_x, old_y, old_lift, old_x, old_y);
	}
	if (near.x >= 0) {
		trigger_eggs_at(piece.get(), near.x, near.y, near.z, near.x, near.y);
	}
	if (Barge_object* barge = gwin->get_moving_barge()) {
		barge->clear_gathered();
	}
	if (!object->get_flag(drag_state_flag_okay_to_take) && !cheat_movement() && possible_theft &&
	    gwin->get_dungeon_level() == 0) {
		gwin->report_theft(controlled_companion());
	}
	// The rest of a split stack goes home from here, and the result is still true: 3 moved out of
	// 10 leave 7 to put back.
	if (!whole) {
		object->change_quantity(-quantity);
		put_back();
	} else if (old_footprint.w > 0) {
		apply_gravity_in_area(old_footprint, old_lift + object->get_info().get_3d_height());
	}
	gwin->set_all_dirty();
	return true;
}

// Returns the object to where it came from and lets go of it. The places are tried in the order
// gump, owner, map, because a move out of a gump also has old_x set, which is then not a map tile.
void Drag_state::put_back() {
	cancel_pick_up_request(object.get());
	if (!object) {
		return;
	}
	if (object_gone) {
		object.reset();
		return;
	}
	if (object->get_chunk() != nullptr || object->get_owner() != nullptr) {
		object.reset();
		return;  // it never left (a refused programmatic move)
	}
	if ((gump_at_start != nullptr && !start_gump_open()) || old_owner_gone) {
		// The gump or the owner it came from has gone: it is kept beside
		// the Avatar.
		Actor* a = avatar();
		const Tile_pos spot = a != nullptr ? World_chunk::find_free_spot(a->get_tile_pos(), 3, object->get_shapenum(),
		                                                                 object->get_framenum(), 5)
		                                   : Tile_pos(-1, -1, -1);
		// If no tile near the Avatar is free, the object goes to the Avatar itself.
		if (spot.x >= 0) {
			object->move_to_tile(spot);
		} else if (a != nullptr) {
			a->add(object.get(), true);
		}
	} else if (gump_at_start != nullptr) {
		if (!gump_at_start->add(object.get(), -2, -2, -2, -2, false, false)) {
			gump_at_start->add(object.get(), -2, -2, -2, -2, true, false);
		}
		// If neither attempt gave the object a place, the gump's container takes it, so that it is
		// not left outside the world.
		if (object->get_owner() == nullptr && object->get_chunk() == nullptr) {
			if (Game_object* c = gump_at_start->get_container()) {
				c->add(object.get(), true);
			}
		}
	} else if (old_owner != nullptr) {
		// Something the actor had in a certain spot returns to that spot and not just into the
		// pack.
		if (old_owner->to_actor() != nullptr && old_spot >= 0) {
			old_owner->add_to_spot(object.get(), old_spot, true);
		} else {
			old_owner->add(object.get(), true);
		}
	} else if (no_home) {
		if (object->get_chunk() != nullptr) {
			const Game_object_shared going = object;
			going->remove_self();
		}
	} else if (old_x >= 0) {
		object->move(old_x, old_y, std::max(old_lift, 0));
	}
	object.reset();
}
