#ifndef LNTF_APP_SCREEN_POINTS_H
#define LNTF_APP_SCREEN_POINTS_H

#include "objs/tile_pos.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Actor;
class Game_object;
class Gump;
class Spellbook_gump;

// Where objects show, the point keyboard targets are measured from, the
// gumps the action layer looks for, presenting the window and the leash
// that keeps a controlled companion near the Avatar. Main thread only.

// The point keyboard targets are measured from (game-buffer pixels), and
// whether one is in use.
struct Target_anchor {
	int x = 0;
	int y = 0;
	uint8_t anchored = 0;
};
struct Screen_point {
	int x = 0;
	int y = 0;
};
extern Target_anchor target_anchor;
// The pointer position at which the anchor was last taken from the pointer.
extern Screen_point last_pointer_pos;
// Set by the click wait while it steps through targets (step) or cycles
// them (cycle) for a key: the pointer is choosing a target.
extern uint8_t click_wait_step_flag;
extern uint8_t click_wait_cycle_flag;
// The tile the previous moved_since_last_check saw.
extern Tile_pos last_moved_check_pos;
// 0 near, 1 warned, 2 too far: how far the companion the player steers has
// strayed from the Avatar.
extern int leash_state;
// When the warning and the too-far message were last shown; 0 never.
extern uint32_t leash_warn_ticks;
extern uint32_t leash_far_ticks;

// The messages of the leash.
constexpr int leash_warning_message = 6152;
constexpr int leash_too_far_message = 6153;

// The object's hot spot on screen moved to the middle of its frame.
void shape_centre_on_screen(const Game_object* obj, int& x, int& y);
int64_t anchor_distance_sq(const Game_object* obj);
void window_point_to_game(float x, float y, int& gx, int& gy);
// A gump that is not persistent lies under the window point.
bool gump_at_window_point(float x, float y);
// Whether an anchor is in use; changed tells that it was taken now. An
// anchor of the pointer or the stick goes once the actor has moved.
bool keyboard_target_anchor(bool actor_moved, bool& changed);
bool moved_since_last_check(const Game_object* obj);

// The open gump of the actor's backpack.
Gump* find_owner_gump(Actor* actor);
// The topmost open container gump that is not persistent.
Gump* top_container_gump();
// The open gumps the player may close or step through, in list order.
std::vector<Gump*> list_closable_gumps();
// The spell book gump with the keyboard, while the Avatar acts.
Spellbook_gump* focused_spellbook_gump();

void present_whole_window();
void present_if_pending();
// The object's screen rectangle, grown by 5 pixels and clipped to the
// buffer, joins the dirty rectangle.
void add_object_dirty(const Game_object* obj);
// Updates leash_state for the companion the player steers (none or the
// Avatar: near) and shows the leash messages over it.
void companion_leash_check(Actor* companion);
// An arrow at the edge of the game area pointing from the first tile toward
// the second, the short way round the world.
void paint_edge_arrow(int x1, int y1, int x2, int y2);

// The picture of a ring-menu or list entry: a frame of a shape file, and a
// painter that draws it centred on a point (none: an empty picture). The
// painter answers whether it drew.
struct Shape_picture {
	int shape = -1;
	int frame = 0;
	int shape_file = 0;
	std::function<bool(int x, int y)> painter;
};
Shape_picture make_shape_picture_entry(int icon_id);
// The painter of the controller ring's skill entries: entry i of the skill
// bar drawn centred on the point, its spell's icon or its skill's icon of
// the current icon style, dimmed while the entry is not ready. False when
// nothing was drawn (no bar, no such entry, a hidden one, no icon).
bool paint_skill_entry_picture(int entry, int x, int y);

void clear_hint_line();
// The text's printable characters, after mapping to the fonts' codes, up to
// the target length of maximum.
void append_printable_text(std::string& target, const std::string& text, size_t maximum);

#endif
