/*
 * Keeps the list of open gumps and runs their life from opening to deletion, along with the game
 * clock they pause, keyboard focus, hit tests and painting. The list owns its gumps except the
 * borrowed ones, and its order counts: later entries lie on top and win a hit test. While
 * event_depth is above zero, a closed gump leaves the list but waits in closed, so that code still
 * running inside it keeps a live object. Painting gives many gumps a scaled window layer, and
 * translate_point turns game-buffer points back into gump coordinates through the same layer
 * slots.
 */
#include "gumps/gump_handler.h"
#include "gumps/gump_objects.h"

#include "actors/npc_proximity.h"
#include "app/drag_state.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/container_gump.h"
#include "gumps/cstats_gump.h"
#include "gumps/face_stats.h"
#include "gumps/stats_gump.h"
#include "gumps/dynamic_container_gump.h"
#include "gumps/gump_button.h"
#include "gumps/modal_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/slider_gump.h"
#include "gumps/spellbook_gump.h"
#include "gumps/actor_gump.h"
#include "gumps/jawbone_gump.h"
#include "gumps/paperdoll_gump.h"
#include "objs/jawbone_object.h"
#include "gumps/text_gump.h"
#include "gumps/touchui.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <typeinfo>

bool container_sort_enabled = true;

namespace {
constexpr char right_click_key[] = "config/gameplay/right_click_closes_gumps";
constexpr char dont_pause_key[] = "config/gameplay/gumps_dont_pause_game";

Timer_queue* game_time() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_tqueue() : nullptr;
}

void pause_time() {
	if (Timer_queue* queue = game_time()) {
		queue->pause(Ticks::now_ms());
	}
}

// Paired with pause_time through the paused flag of a list node: a gump that stopped the clock
// gives back its own pause and no other.
void resume_time() {
	if (Timer_queue* queue = game_time()) {
		if (queue->is_paused()) {
			queue->resume(Ticks::now_ms());
		}
	}
}

Image_window8* image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_win() : nullptr;
}

void paint_all() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
	}
}

bool is_text_gump(const Gump* gump) {
	return dynamic_cast<const Text_gump*>(gump) != nullptr;
}

bool is_hud_gump(const Gump* gump) {
	return gump->is_persistent() || gump->is_hud();
}

// The order of the tests matters: a text gump that is also persistent or a HUD gump lands in group
// 4, not 5, and a modal text gump in 5, not 6.
int layer_group_of(const Gump* gump) {
	if (is_hud_gump(gump)) {
		return 4;
	}
	if (is_text_gump(gump)) {
		return 5;
	}
	return gump->is_modal() ? 6 : 3;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(float v) {
	return static_cast<int>(std::lround(v));
}
} // namespace

Gump_handler::Gump_handler() {
	if (config == nullptr) {
		return;
	}
	std::string right_click;
	config->get_string(right_click_key, right_click, "yes");
	// The two settings read odd values differently: here anything but "no" turns the feature on,
	// while the pause setting below needs an exact "yes". Both are written back, so that a config
	// without them gains the defaults.
	right_click_closes = right_click != "no";
	config->set_string(right_click_key, right_click.c_str(), true);
	std::string dont_pause;
	config->get_string(dont_pause_key, dont_pause, "no");
	dont_pause_game = dont_pause == "yes";
	config->set_string(dont_pause_key, dont_pause_game ? "yes" : "no", true);
}

Gump_handler::~Gump_handler() {
	// The gumps' destructors may still ask the handler for its list.
	while (!open_gumps.empty()) {
		// Taken off the list before it is destroyed, so that a destructor looking at the list does
		// not meet a half-destroyed gump. Borrowed gumps are let go without deletion, as somebody
		// else owns them.
		std::unique_ptr<Gump> last = std::move(open_gumps.back().gump);
		const bool borrowed = open_gumps.back().borrowed;
		open_gumps.pop_back();
		if (borrowed) {
			static_cast<void>(last.release());
		}
		last.reset();
	}
	closed.clear();
}

// Destroying a gump may put further gumps into closed. The batch is therefore moved out first, and
// the loop goes on until nothing new has arrived.
void Gump_handler::release_closed() {
	while (!closed.empty()) {
		std::vector<std::unique_ptr<Gump>> batch = std::move(closed);
		closed.clear();
		batch.clear();
	}
}

void Gump_handler::add_gump(std::unique_ptr<Gump> gump) {
	link(std::move(gump), false);
}

bool Gump_handler::is_borrowed(const Gump* gump) const {
	return std::any_of(open_gumps.begin(), open_gumps.end(),
	                   [gump](const Node& n) { return n.gump.get() == gump && n.borrowed; });
}

// Puts the gump on top of the list and settles focus, count and clock. A borrowed gump sits in a
// unique_ptr like the others, so whoever takes the node off the list has to release the pointer
// instead of letting it delete.
void Gump_handler::link(std::unique_ptr<Gump> gump, bool borrowed) {
	if (!gump) {
		return;
	}
	Gump* added = gump.get();
	open_gumps.push_back(Node{std::move(gump), false, borrowed});
	// The newest gump decides the focus: one that does not handle the keyboard takes it away from
	// the gump before it.
	kbd_gump = added->get_handles_kbd() ? added : nullptr;
	if (added->is_persistent()) {
		return;
	}
	++open_count;
	if (!dont_pause_game && !friend_mode_active()) {
		pause_time();
		// Remembered per gump, because the setting or friend mode may change before it closes. A
		// gump opened while time ran on must not resume a pause that belongs to another.
		open_gumps.back().paused = true;
	}
}

// Takes the gump off the list without destroying it and hands ownership to the caller. The
// keyboard focus is dropped first, as kbd_gump is a plain pointer that would outlive the gump.
std::unique_ptr<Gump> Gump_handler::remove_gump(Gump* gump) {
	if (gump == nullptr) {
		return nullptr;
	}
	if (kbd_gump == gump) {
		kbd_gump = nullptr;
	}
	const auto it = std::find_if(open_gumps.begin(), open_gumps.end(),
	                             [gump](const Node& n) { return n.gump.get() == gump; });
	if (it == open_gumps.end()) {
		return nullptr;
	}
	std::unique_ptr<Gump> taken = std::move(it->gump);
	const bool paused = it->paused;
	const bool borrowed = it->borrowed;
	open_gumps.erase(it);
	if (!taken->is_persistent()) {
		// Held at 0 because close_all_gumps zeroes the count even when modal or borrowed gumps
		// stay listed; removing one of those later would otherwise give -1.
		open_count = std::max(0, open_count - 1);
		if (paused) {
			resume_time();
		}
	}
	if (borrowed) {
		// Its caller owns it.
		static_cast<void>(taken.release());
	}
	// Null for a borrowed gump too, since release emptied the pointer. A null result thus does not
	// prove that the gump was not on the list.
	return taken;
}

void Gump_handler::close_gump(Gump* gump) {
	if (gump != nullptr && is_borrowed(gump)) {
		// A modal run shows it: the run ends and its caller deletes it.
		if (auto* modal = dynamic_cast<Modal_gump*>(gump)) {
			modal->set_done(true);
		}
		return;
	}
	std::unique_ptr<Gump> taken = remove_gump(gump);
	if (!taken) {
		return;
	}
	if (Game_window* gwin = Game_window::get_instance(); gwin && gwin->dragged_gump() == gump) {
		// The drag of a gump that is gone ends, dropping nothing.
		gwin->free_drag();
	}
	// Inside an event the gump's own method may be what asked for the close, and it still has to
	// return through a live object.
	if (event_depth > 0) {
		closed.push_back(std::move(taken));
	} else {
		taken.reset();
	}
	if (open_count == 0 && touchui != nullptr) {
		touchui->gumps_closed();
	}
}

// Modal and borrowed gumps stay, since a modal run or another owner still uses them; persistent
// ones go only when forced. With a HUD bar, a backpack and a modal slider open, an unforced call
// closes the backpack alone.
void Gump_handler::close_all_gumps(bool force) {
	bool any = false;
	for (auto it = open_gumps.begin(); it != open_gumps.end();) {
		Gump* gump = it->gump.get();
		if (gump->is_modal() || it->borrowed || (!force && gump->is_persistent())) {
			++it;
			continue;
		}
		std::unique_ptr<Gump> taken = std::move(it->gump);
		// Read before the erase, which destroys the node that holds the flag.
		const bool paused = it->paused;
		it = open_gumps.erase(it);
		if (paused) {
			resume_time();
		}
		if (event_depth > 0) {
			closed.push_back(std::move(taken));
		} else {
			taken.reset();
		}
		any = true;
	}
	open_count = 0;
	kbd_gump = nullptr;
	Game_window* gwin = Game_window::get_instance();
	if (gwin) {
		// A gump held by a drag is off the list meanwhile; it closes as well
		// rather than come back at the drop.
		if (const Gump* dragged = gwin->dragged_gump();
		    dragged != nullptr && !dragged->is_modal() && (force || !dragged->is_persistent())) {
			gwin->free_drag();
			any = true;
		}
		if (Npc_proximity_handler* proximity = gwin->get_proximity()) {
			proximity->pause_for_seconds(4);
		}
		if (any) {
			gwin->paint_all();
		}
	}
	if (touchui != nullptr && open_count == 0 && !(gwin && gwin->is_game_menu_running())) {
		touchui->gumps_closed();
	}
}

// Cuts the ties between gumps and an object that is going away. Gumps waiting in closed are still
// alive and may point to it, so they have to forget it as well.
void Gump_handler::container_gone(const Game_object* obj) {
	for (const std::unique_ptr<Gump>& gump : closed) {
		if (gump->shows_object(obj)) {
			gump->forget_objects();
		}
	}
	// Collected first and closed afterwards, because close_gump erases from open_gumps and would
	// upset the loop over it. By then the gumps have forgotten the object, so closing them does
	// not reach for it.
	std::vector<Gump*> showing;
	for (const Node& node : open_gumps) {
		if (node->shows_object(obj)) {
			node->forget_objects();
			showing.push_back(node.get());
		}
	}
	for (Gump* gump : showing) {
		close_gump(gump);
	}
}

void Gump_handler::set_kbd_gump(Gump* gump) {
	kbd_gump = gump != nullptr && gump->get_handles_kbd() ? gump : nullptr;
}

// Applies the new setting to gumps that are already open, not just to later ones. Each node
// changes at most once: two open gumps that both paused the clock give two resumes, and turning
// the flag back off gives two pauses. Friend mode keeps time running whatever the flag says. The
// config is not written here.
void Gump_handler::set_gumps_dont_pause_game(bool flag) {
	if (flag == dont_pause_game) {
		return;
	}
	dont_pause_game = flag;
	const bool running = dont_pause_game || friend_mode_active();
	for (Node& node : open_gumps) {
		if (node.gump->is_persistent()) {
			continue;
		}
		if (running && node.paused) {
			resume_time();
			node.paused = false;
		} else if (!running && !node.paused) {
			pause_time();
			node.paused = true;
		}
	}
}

// Asks for a number through number_chooser when one is set, and through a modal slider otherwise.
// A value comes back even after a cancel, so a caller who must tell the two apart has to pass
// cancelled.
int Gump_handler::prompt_for_number(int minval, int maxval, int step, int defval, Paintable* paintable,
                                    bool* cancelled) {
	if (cancelled != nullptr) {
		*cancelled = false;
	}
	if (number_chooser) {
		bool backed_out = false;
		const int chosen = number_chooser(minval, maxval, step, defval, backed_out);
		if (cancelled != nullptr) {
			*cancelled = backed_out;
		}
		return chosen;
	}
	// The slider lives on the stack: it must not be deleted by the handler, and its value is read
	// before it goes out of scope.
	Slider_gump slider(minval, maxval, step, defval, cancelled != nullptr);
	const bool ok = do_modal_gump(&slider, 0, paintable);
	if (cancelled != nullptr) {
		*cancelled = !ok;
	}
	return slider.get_value();
}

// Opens the gump for an object, or brings it to the front when the same object and shape are
// already open. New gumps are placed in a cascade and pulled into the window, then the object and
// shape choose the class. Nothing happens while the matching gump is being dragged, as it is off
// the list and a second one would appear.
void Gump_handler::add_object_gump(Game_object* obj, int shapenum, bool actor_gump) {
	Game_window* gwin = Game_window::get_instance();
	const Shape_library* shapes = Shape_library::get_instance();
	const bool paperdoll = actor_gump && shapes && shapes->are_paperdolls_available() &&
	                       shapes->are_paperdolls_enabled();
	if (gwin) {
		if (const Gump* dragged = gwin->dragged_gump();
		    dragged && dragged->get_owner() == obj && dragged->get_shapenum() == shapenum) {
			return;
		}
	}
	if (Gump* open = find_gump(obj, shapenum); open && (gwin == nullptr || open != gwin->dragged_gump())) {
		if (open != open_gumps.back().get() && !is_borrowed(open)) {
			// Removing and adding again moves the gump to the end of the list, which is the top. A
			// borrowed gump keeps its place, because remove_gump would return null for it.
			add_gump(remove_gump(open));
		} else {
			set_kbd_gump(open);
		}
		paint_all();
		return;
	}
	const int area_w = gwin ? gwin->get_game_width() : 0;
	const int area_h = gwin ? gwin->get_game_height() : 0;
	// Steps of a tenth of the game area: with a width of 320 and cascade at 2, x is 3 * 320 / 10 =
	// 96.
	int x = (cascade + 1) * area_w / 10;
	int y = (cascade + 1) * area_h / 10;
	// The gump is pulled in where its picture, at the scale of its layer,
	// would stick out of the window; the cascade then begins again.
	const ShapeID probe(shapenum, 0, paperdoll ? shape_file_paperdolls : shape_file_gumps);
	Image_window8* win = image_window();
	if (const Shape_frame* frame = probe.lookup_frame().frame; frame && win) {
		const int w = frame->get_width();
		const int h = frame->get_height();
		int wx = 0;
		int wy = 0;
		// The centre of the picture is what gets compared, since the layer is later scaled about
		// its centre. xleft and yabove lead from the gump's position to the picture's corner.
		win->game_to_screen(x - frame->get_xleft() + w / 2, y - frame->get_yabove() + h / 2, false, wx, wy);
		// Group 3 is the one layer_group_of gives a plain gump, neither HUD, text nor modal.
		const float s = win->layer_group_scale(3);
		const auto clamp = [](int v, float half, int size) {
			// A picture larger than the window cannot fit, so it is centred.
			if (half * 2 > static_cast<float>(size)) {
				return size / 2;
			}
			const int lo = rounded(half);
			const int hi = size - rounded(half);
			// Rounding can push lo past hi, which std::clamp does not allow: with size 201 and
			// half 100.5, lo is 101 and hi is 100, so hi is raised to 101.
			return std::clamp(v, lo, std::max(lo, hi));
		};
		const int cx = clamp(wx, static_cast<float>(w) * s / 2, win->get_width());
		const int cy = clamp(wy, static_cast<float>(h) * s / 2, win->get_height());
		if (cx != wx || cy != wy) {
			int gx0 = 0;
			int gy0 = 0;
			int gx1 = 0;
			int gy1 = 0;
			// The shift is measured in window pixels but x and y are game pixels. Converting both
			// points and taking the difference gives the move: at two window pixels to one game
			// pixel, a pull from 600 to 540 takes 30 off x.
			win->screen_to_game(wx, wy, false, gx0, gy0);
			win->screen_to_game(cx, cy, false, gx1, gy1);
			x += gx1 - gx0;
			y += gy1 - gy0;
			cascade = 0;
		}
	}
	std::unique_ptr<Gump> made;
	Actor* const actor = obj != nullptr ? obj->to_actor() : nullptr;
	// The first case that fits wins, so the special gumps have to be tried before the container
	// ones, which accept whatever object has a container.
	if (actor != nullptr && paperdoll) {
		made = std::make_unique<Paperdoll_gump>(actor, x, y);
	} else if (actor != nullptr && actor_gump) {
		made = std::make_unique<Actor_gump>(actor, x, y, shapenum);
	} else if (shapenum == game_shape("gumps/statsdisplay") && (made = Stats_gump::create(obj, x, y)) != nullptr) {
		// An object that is no actor has no statistics: the rows below
		// open its container instead.
	} else if (obj != nullptr && shapenum == game_shape("gumps/spellbook")) {
		made = std::make_unique<Spellbook_gump>(obj);
	} else if (obj != nullptr && shapenum == game_shape("gumps/jawbone") &&
	           dynamic_cast<Jawbone_object*>(obj) != nullptr) {
		made = std::make_unique<Jawbone_gump>(dynamic_cast<Jawbone_object*>(obj), x, y);
	} else if (obj != nullptr && shapenum == game_shape("gumps/spell_scroll")) {
		made = std::make_unique<Spellscroll_gump>(obj);
	} else if (obj != nullptr && obj->to_container() != nullptr && is_dynamic_gump_shape(shapenum)) {
		// Tried before the plain container case, whose test would accept this object too.
		made = std::make_unique<Dynamic_container_gump>(obj, x, y, shapenum, false);
	} else if (obj != nullptr && obj->to_container() != nullptr) {
		made = std::make_unique<Container_gump>(obj, x, y, shapenum);
	} else if (obj == nullptr && game_type == SERPENT_ISLE && shapenum >= game_shape("gumps/cstats/1") &&
	           shapenum <= game_shape("gumps/cstats/6")) {
		made = std::make_unique<CombatStats_gump>(x, y);
	}
	// When no case fits, nothing is opened, and the cascade does not move on.
	if (!made) {
		return;
	}
	// Taken before the move below, which empties made; the gump itself stays at the same address.
	Gump* const dynamic = dynamic_cast<Dynamic_container_gump*>(made.get());
	add_gump(std::move(made));
	if (dynamic != nullptr) {
		// The gump shape's usecode fills the widgets in. It may close the
		// gump: the gump is then kept until the call is over, and not
		// touched after it.
		dynamic->recenter();
		Usecode_machine* uc = gwin != nullptr ? gwin->get_usecode() : nullptr;
		if (uc != nullptr) {
			const Event_scope scope(*this);
			const int function = uc->shape_function_id(shapenum);
			if (function >= 0) {
				uc->run_function(function, obj, 1);
			}
		}
	}
	if (touchui != nullptr && !dont_pause_game && !friend_mode_active()) {
		touchui->gump_opened();
	}
	// Runs from 0 to 7, so that gumps start between one and eight tenths of the area. After a
	// pull-in the reset to 0 becomes 1 here.
	cascade = cascade == 7 ? 0 : cascade + 1;
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect(translate_sound_effect(open_sound), AUDIO_MAX_VOLUME);
	}
	paint_all();
}

// Searches from the bottom of the list upwards, then tries the dragged gump, which is not on the
// list during the drag.
Gump* Gump_handler::find_gump(const Game_object* container, int shapenum) const {
	const auto matches = [container, shapenum](const Gump* gump) {
		return gump->get_owner() == container && (shapenum == c_any_shapenum || gump->get_shapenum() == shapenum);
	};
	for (const Node& node : open_gumps) {
		if (matches(node.get())) {
			return node.get();
		}
	}
	Game_window* gwin = Game_window::get_instance();
	Gump* dragged = gwin ? gwin->dragged_gump() : nullptr;
	return dragged && matches(dragged) ? dragged : nullptr;
}

// An object inside another is looked up by its owner, so the result is the gump it is shown in;
// one without an owner is looked up as a container itself. obj must not be null.
Gump* Gump_handler::find_gump_for_object(const Game_object* obj) const {
	const Game_object* owner = obj->get_owner();
	const Game_object* shown = owner != nullptr ? owner : obj;
	for (const Node& node : open_gumps) {
		if (node->get_container() == shown) {
			return node.get();
		}
	}
	Game_window* gwin = Game_window::get_instance();
	Gump* dragged = gwin ? gwin->dragged_gump() : nullptr;
	return dragged && dragged->get_container() == shown ? dragged : nullptr;
}

// Turns a game-buffer point into the gump's own coordinates. A gump on a scaled layer does not
// cover the game pixels its position suggests, so the point goes to the window, into the layer and
// back by the slot's origin: layer x 10 with origin_x 96 gives 106. Without a visible first layer
// the point stays as it is and counts as inside.
bool Gump_handler::translate_point(const Gump* gump, int x, int y, int& gx, int& gy) const {
	gx = x;
	gy = y;
	Image_window8* win = image_window();
	if (gump == nullptr || win == nullptr) {
		return true;
	}
	const Gump::Layer_slot& first = gump->layer_slot(0);
	if (first.layer < 0 || !win->is_layer_visible(first.layer)) {
		return true;
	}
	int wx = 0;
	int wy = 0;
	win->game_to_screen(x, y, false, wx, wy);
	int lx = 0;
	int ly = 0;
	const bool inside = win->screen_to_layer(first.layer, wx, wy, lx, ly);
	// Set even when the point is outside, so after a false result gx and gy hold the first layer's
	// mapping.
	gx = first.origin_x + lx;
	gy = first.origin_y + ly;
	if (inside) {
		return true;
	}
	const Gump::Layer_slot& second = gump->layer_slot(1);
	if (second.layer >= 0 && win->is_layer_visible(second.layer) &&
	    win->screen_to_layer(second.layer, wx, wy, lx, ly)) {
		gx = second.origin_x + lx;
		gy = second.origin_y + ly;
		return true;
	}
	return false;
}

Gump* Gump_handler::find_gump_at(int x, int y, bool include_persistent) const {
	Gump* found = nullptr;
	for (const Node& node : open_gumps) {
		Gump* gump = node.get();
		if (!include_persistent && gump->is_persistent()) {
			continue;
		}
		int gx = 0;
		int gy = 0;
		if (!translate_point(gump, x, y, gx, gy)) {
			continue;
		}
		if (gump->has_point(gx, gy)) {
			// The search goes on after a hit, so that of two overlapping gumps the later one,
			// which is on top, is returned.
			found = gump;
		}
	}
	return found;
}

bool Gump_handler::gumps_open(bool ignore_persistent) const {
	if (!ignore_persistent) {
		return gumps_open();
	}
	// The count alone is not enough: close_all_gumps sets it to 0 while modal gumps may still be
	// on the list.
	return open_count > 0 || std::any_of(open_gumps.begin(), open_gumps.end(),
	                                     [](const Node& n) { return !n->is_persistent(); });
}

// Tries the object under the pointer, then a button, then closing the gump if that setting is on.
// A true result means that a gump was hit, not that something was done; obj is null unless an
// object was found. When the controlled actor cannot act, closing is the one step left.
bool Gump_handler::double_clicked(int x, int y, Game_object*& obj) {
	const Event_scope scope(*this);
	Gump* gump = find_gump_at(x, y, true);
	if (gump == nullptr) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->controlled_actor_can_act()) {
		int gx = 0;
		int gy = 0;
		// The result can be ignored, because find_gump_at has already found the point to be inside
		// this gump.
		translate_point(gump, x, y, gx, gy);
		obj = gump->find_object(gx, gy);
		if (obj != nullptr) {
			return true;
		}
		if (Gump_button* button = gump->on_button(gx, gy)) {
			button->double_clicked(gx, gy);
			return true;
		}
	}
	if (gwin && gwin->get_double_click_closes_gumps()) {
		gump->close();
		gwin->paint_all();
	}
	return true;
}

bool Gump_handler::forward_event(const SDL_Event& event) {
	if (kbd_gump == nullptr) {
		return false;
	}
	// The gump may close itself while it handles the key, so the scope has to cover the whole
	// call.
	const Event_scope scope(*this);
	return kbd_gump->handle_kbd_event(event);
}

bool Gump_handler::mouse_wheel(float dy, int x, int y) {
	const Event_scope scope(*this);
	Gump* gump = find_gump_at(x, y, true);
	if (gump == nullptr) {
		return false;
	}
	int gx = 0;
	int gy = 0;
	translate_point(gump, x, y, gx, gy);
	// A dy of 0 moves nothing but still counts as handled, since the pointer is over a gump.
	if (dy > 0) {
		gump->mouse_wheel_up(gx, gy);
	} else if (dy < 0) {
		gump->mouse_wheel_down(gx, gy);
	}
	return true;
}

void Gump_handler::update_gumps() {
	const Event_scope scope(*this);
	// A gump closed by its own update leaves the list: walk a snapshot.
	std::vector<Gump*> gumps;
	gumps.reserve(open_gumps.size());
	for (const Node& node : open_gumps) {
		gumps.push_back(node.get());
	}
	for (Gump* gump : gumps) {
		// Compares addresses without touching the gump, since an earlier update may have taken it
		// off the list. Gumps opened during this pass are not in the snapshot and wait for the
		// next call.
		const bool still_open = std::any_of(open_gumps.begin(), open_gumps.end(),
		                                    [gump](const Node& n) { return n.get() == gump; });
		if (still_open) {
			gump->update_gump();
		}
	}
}

// Paints one half of the gumps per call, the modal or the others, from the bottom of the list up.
// The background goes under the modal ones and is painted even when the list is empty.
void Gump_handler::paint(bool modal) {
	if (open_gumps.empty() && !(modal && background)) {
		return;
	}
	const Event_scope scope(*this);
	if (modal && background) {
		background->paint();
	}
	for (size_t i = 0; i < open_gumps.size(); ++i) {
		Gump* gump = open_gumps[i].get();
		if (gump->is_modal() != modal) {
			continue;
		}
		if (gump->uses_ui_layer() || is_hud_gump(gump)) {
			// The bands put modal gumps over text gumps and those over the rest, whatever the list
			// order; the index orders gumps within a band. A text gump at index 2 gets 0x50002.
			const int band = gump->is_modal() ? 0x60000 : is_text_gump(gump) ? 0x50000 : 0x40000;
			paint_gump_layers(gump, band + static_cast<int>(i));
		} else {
			gump->paint();
		}
	}
}

void Gump_handler::paint_gump_layers(Gump* gump, int z) {
	if (gump == nullptr) {
		return;
	}
	Image_window8* win = image_window();
	int painted = 0;
	if (is_hud_gump(gump)) {
		const int count = gump->get_layer_count();
		if (count <= 0) {
			if (win && gump->layer_slot(1).layer >= 0) {
				win->set_layer_visible(gump->layer_slot(1).layer, false);
			}
			return;
		}
		for (int i = 0; i < count; ++i) {
			paint_layer(gump, i, z);
		}
		painted = count;
	} else {
		paint_layer(gump, 0, z);
		painted = 1;
	}
	// A gump that had two parts earlier may now have one; without this the old second layer would
	// stay on screen.
	if (painted == 1 && win && gump->layer_slot(1).layer >= 0) {
		win->set_layer_visible(gump->layer_slot(1).layer, false);
	}
}

// Paints one part of a gump into its own layer and then places that layer in the window. The slot
// keeps the layer between frames, and its origin is what translate_point later uses to map the
// mouse back.
void Gump_handler::paint_layer(Gump* gump, int i, int z) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	Gump::Layer_slot& slot = gump->layer_slot(i == 0 ? 0 : 1);
	// Objects still without a place would stretch the layer to where their
	// old place bytes point; they get theirs first, once a frame (the first
	// layer is painted first). An actor's gumps place what it wears by its
	// spots as they paint, and are left to do so.
	const Game_object* shown_in_gump = gump->get_container();
	const bool placed_here = shown_in_gump == nullptr || shown_in_gump->to_actor_const() == nullptr;
	if (placed_here && i == 0) {
		place_gump_objects(*gump);
	}
	const Gump::Rect r = gump->get_layer_count() >= 2 ? gump->get_layer_rect(i) : gump->get_rect();
	if (r.w <= 0 || r.h <= 0) {
		if (slot.layer >= 0) {
			win->set_layer_visible(slot.layer, false);
		}
		return;
	}
	// A margin of 4 pixels runs round the picture: a part of 100 by 60 gets a layer of 108 by 68.
	const int tw = r.w + 8;
	const int th = r.h + 8;
	// A layer is created with its size, so a changed size means a new one; resetting the slot
	// leads to the creation below.
	if (slot.layer >= 0 && (slot.width != tw || slot.height != th)) {
		win->remove_layer(slot.layer);
		slot = Gump::Layer_slot{};
	}
	const bool hud = is_hud_gump(gump);
	if (slot.layer < 0) {
		std::string name = typeid(*gump).name();
		if (const Game_object* shown = gump->get_container()) {
			name += ":" + shown->get_name();
		}
		slot.layer = win->create_layer(name.c_str(), tw, th, 255, 0, z);
		if (slot.layer < 0) {
			slot = Gump::Layer_slot{};
			return;
		}
		win->set_layer_group(slot.layer, layer_group_of(gump));
	}
	slot.width = tw;
	slot.height = th;
	// The game coordinates of the layer's top left corner, margin included, which must match the
	// shift applied to the gump below.
	slot.origin_x = r.x - 4;
	slot.origin_y = r.y - 4;
	win->set_layer_z_order(slot.layer, z);

	Image_buffer8* buffer = win->get_layer_buffer(slot.layer);
	if (buffer == nullptr) {
		return;
	}
	buffer->clear_clip();
	buffer->fill8(255);
	Image_buffer8* previous = gwin->swap_paint_buffer(buffer);
	const int saved_x = gump->get_x();
	const int saved_y = gump->get_y();
	// Moves the gump so that the corner of its rectangle lands at 4, 4 in the layer. With the gump
	// at x 100 and r.x at 90 it goes to 14, and its left edge, 10 further left, to 4.
	gump->place(saved_x + 4 - r.x, saved_y + 4 - r.y);
	// Puts position and paint buffer back on leaving, also when painting throws. Until then the
	// gump stays shifted, so the placement below works from slot and r instead of its position.
	// placed is declared later and so ends first, while the gump is still shifted.
	struct Restore {
		Game_window* gwin;
		Gump* gump;
		Image_buffer8* previous;
		int x;
		int y;
		~Restore() {
			gump->place(x, y);
			gwin->set_paint_buffer(previous);
		}
	} restore{gwin, gump, previous, saved_x, saved_y};
	std::optional<Gump_objects_placed> placed;
	if (placed_here) {
		placed.emplace(*gump);
	}
	gump->paint();

	const float s = win->layer_group_scale(layer_group_of(gump));
	const int sw = rounded(static_cast<float>(tw) * s);
	const int sh = rounded(static_cast<float>(th) * s);
	const int window_w = win->get_width();
	const int window_h = win->get_height();
	int dx = 0;
	int dy = 0;
	if (!hud) {
		int cx = 0;
		int cy = 0;
		// The centre keeps its place and the scaling spreads evenly to both sides: a layer 108
		// wide at scale 2 is 216 wide, and with its centre at 400 it starts at 292.
		win->game_to_screen(slot.origin_x + tw / 2, slot.origin_y + th / 2, false, cx, cy);
		dx = cx - sw / 2;
		dy = cy - sh / 2;
	} else {
		const Image_buffer8* game_buffer = win->get_ibuf();
		const int off_x = game_buffer ? game_buffer->get_offset_x() : 0;
		const int off_y = game_buffer ? game_buffer->get_offset_y() : 0;
		const int buf_w = game_buffer ? game_buffer->get_width() : 0;
		const int buf_h = game_buffer ? game_buffer->get_height() : 0;
		// Pinned to an edge or the middle, or kept to the nearer side.
		const auto place_on = [s](int anchor, int pos, int extent, int off, int buf, int origin, int scaled,
		                          int window) {
			switch (anchor) {
			case 0:
				return 0;
			case 1:
				return (window - scaled) / 2;
			case 2:
				return window - scaled;
			default:
				break;
			}
			// Without a fixed anchor, the gaps to both edges of the game area are compared, and a
			// difference of up to 8 pixels counts as centred. Otherwise the distance to the nearer
			// edge is scaled, so the gump keeps to that edge at any window size.
			const int near_gap = pos + off;
			const int far_gap = (buf - off) - (pos + extent);
			if (std::abs(near_gap - far_gap) <= 8) {
				return (window - scaled) / 2;
			}
			if (near_gap < far_gap) {
				return rounded(static_cast<float>(off + origin) * s);
			}
			// Measured from the far edge: with buf 400, off 0, origin 296 and scale 2, the layer
			// starts 104 * 2 = 208 pixels before the window's end.
			return window - rounded(static_cast<float>(buf - off - origin) * s);
		};
		dx = place_on(gump->get_layer_anchor_x(i), r.x, r.w, off_x, buf_w, slot.origin_x, sw, window_w);
		dy = place_on(gump->get_layer_anchor_y(i), r.y, r.h, off_y, buf_h, slot.origin_y, sh, window_h);
	}
	// The player cannot drag such a gump back into view, so it is kept inside the window. One too
	// large is centred: 700 in a window of 640 starts at -30.
	if (gump->is_modal() && !gump->is_draggable()) {
		const auto keep_in = [](int pos, int scaled, int window) {
			if (scaled > window) {
				return (window - scaled) / 2;
			}
			return std::clamp(pos, 0, window - scaled);
		};
		dx = keep_in(dx, sw, window_w);
		dy = keep_in(dy, sh, window_h);
	}
	win->set_layer_dest_rect(slot.layer, dx, dy, sw, sh, false);
	win->set_layer_visible(slot.layer, true);
	// The shortcut bar has colours of its own once they are loaded; every
	// other layer shows with the window's palette.
	const uint32_t* colours = nullptr;
	if (dynamic_cast<const ShortcutBar_gump*>(gump) != nullptr) {
		// The palette is passed on as a bare pointer without a length, so a table with fewer than
		// 256 entries is not used and colours stays null.
		if (const Shape_library* shapes = Shape_library::get_instance();
		    shapes != nullptr && shapes->get_shortcutbar_palette().size() >= 256) {
			colours = shapes->get_shortcutbar_palette().data();
		}
	}
	win->set_layer_palette(slot.layer, colours);
	win->mark_layer_dirty(slot.layer);
}

Actor* Gump_handler::portrait_actor_at(int x, int y) const {
	Gump* gump = find_gump_at(x, y, true);
	if (auto* bar = dynamic_cast<Face_stats*>(gump)) {
		int gx = 0;
		int gy = 0;
		// This kind of bar is asked in its own gump coordinates, whereas the other kind below gets
		// the untranslated point.
		return translate_point(bar, x, y, gx, gy) ? bar->find_actor(gx, gy) : nullptr;
	}
	// A cast of null gives null, so a point over no gump ends here as well and yields no actor.
	const auto* other = dynamic_cast<const Portrait_bar*>(gump);
	return other != nullptr ? other->portrait_actor_at(x, y) : nullptr;
}
