#ifndef LNTF_APP_POINTER_CURSOR_H
#define LNTF_APP_POINTER_CURSOR_H

#include "shapes/shape_file.h"

#include <cstdint>
#include <memory>

class Game_window;
class IDataSource;
class Image_window8;
class Shape_frame;

// Set by the layers that drive the pointer without a mouse: the game
// controller while it steers the pointer, its target choice while it waits
// for a target, and touch input (cleared when a real mouse moves). They hide
// some pointer shapes (Pointer_cursor::hides_shape).
extern uint8_t pointer_controller_mode;
extern uint8_t pointer_target_wait;
extern uint8_t pointer_touch_mode;

// The mouse pointer the engine draws itself: frame N of the pointer shape
// file is pointer shape N, painted into the 8-bit buffer of the render layer
// "mouse" above every other layer. The pointers made form a list whose head
// (current()) is the active one that the rest of the engine addresses; a
// pointer that goes leaves the list, so the one made before it is active
// again.
class Pointer_cursor : public Shape_file {
public:
	// Shapes the engine asks for.
	static constexpr int plain_shape = 0;
	static constexpr int refused_shape = 1;
	static constexpr int target_shape = 2;
	static constexpr int short_arrows = 8;
	static constexpr int medium_arrows = 16;
	static constexpr int long_arrows = 24;
	static constexpr int short_combat_arrows = 32;
	static constexpr int combat_arrows = 40;
	static constexpr int game_start_shape = 10;

	// The game's pointer: "<PATCH>/pointers.shp" when that alias is set and
	// the file exists, else "<STATIC>/pointers.shp"; at the mouse's place,
	// shape 10, and active. Without a game window it shows nowhere.
	explicit Pointer_cursor(Game_window* gwin = nullptr);
	// The same with the frames from a data source (the engine archive's
	// pointers of the menus), starting with shape 0.
	static std::unique_ptr<Pointer_cursor> Pointer_cursor_from_source(Game_window* gwin, IDataSource* source);
	~Pointer_cursor() override;
	Pointer_cursor(const Pointer_cursor&) = delete;
	Pointer_cursor& operator=(const Pointer_cursor&) = delete;

	// The head of the list; null while no pointer exists.
	static Pointer_cursor* current();
	// Puts the pointer at the head of the list.
	void make_active();

	// The hide rule over the three bytes above.
	static bool hides_shape(int shape);

	void show(const uint8_t* translation = nullptr);
	void hide();
	// Game-area coordinates; confinement may clamp them, and the caller's
	// values follow.
	void move(int& x, int& y);
	// The nearest existing frame at or below n; none leaves everything as
	// it was. Never shows the pointer.
	void set_shape(int n);
	// Shows shape n for 600 ms of the engine clock (the main thread waits),
	// then the shape before it.
	void flash_shape(int n);
	// The pointer for what lies under the mouse: plain over gumps and while
	// the Avatar cannot move, the speed arrows toward the mouse otherwise.
	// True when the shape changed.
	bool set_speed_cursor();
	// The render scale of layer group 2 (the pointer's group).
	void get_scale(float& fx, float& fy) const;

	// While the pointer is confined (a fullscreen window with the fast-mouse
	// option), window conversions add (resp. remove) how far confinement
	// has held the pointer back; otherwise the point stays as it is.
	void add_confine_offset(int& x, int& y) const;
	void remove_confine_offset(int& x, int& y) const;
	static void get_confine_offset(int& x, int& y);
	static void set_confine_offset(int x, int y);

	int get_shape() const { return shape; }
	// The shape of the last flash (-1 before any), and how many there were.
	int get_last_flashed() const { return last_flashed; }
	int get_flash_count() const { return flash_count; }
	// The frame drawn: -1 while no frame fits the asked shape.
	int get_frame_number() const { return frame_number; }
	bool is_visible() const { return visible; }
	int get_x() const { return x; }
	int get_y() const { return y; }
	// The step delay of mouse walking that goes with the current arrow.
	int get_walking_delay() const { return walking_delay; }
	int get_layer() const { return layer; }
	int get_image_width() const { return image_width; }
	int get_image_height() const { return image_height; }
	int get_hot_x() const { return hot_x; }
	int get_hot_y() const { return hot_y; }
	// The shape the image was last painted with; -1 while it must be.
	int get_rendered_shape() const { return rendered_shape; }

	void make_image_buffer();
	bool ensure_layer();
	void render_frame(const uint8_t* translation);
	void place_layer();

private:
	struct From_source {};
	Pointer_cursor(Game_window* gwin, IDataSource* source, From_source);
	void start(int first_shape);
	void leave_list();
	bool confined() const;
	Image_window8* window() const;
	// Shape and delay of the speed arrow (step 4 of the choice).
	int speed_arrow(int& delay) const;

	Game_window* gwin;
	int32_t x = 0;
	int32_t y = 0;
	int32_t shape = -1;
	int32_t frame_number = -1;
	bool visible = false;
	int32_t layer = -1;
	int32_t image_width = 0;
	int32_t image_height = 0;
	int32_t hot_x = 0;
	int32_t hot_y = 0;
	int32_t rendered_shape = -1;
	int32_t last_flashed = -1;
	int32_t flash_count = 0;
	const uint8_t* rendered_translation = nullptr;
	int32_t walking_delay = 0;
	Pointer_cursor* next = nullptr;
};

// Once per main-loop pass: the small arrow layer "Target arrow" over the
// keyboard (or controller) target, else over the player's combat target;
// hidden when there is neither.
void make_target_arrow_cursor();

#endif
