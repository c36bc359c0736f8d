#ifndef LNTF_INPUT_RING_MENU_H
#define LNTF_INPUT_RING_MENU_H

#include <functional>
#include <string>
#include <vector>

class Font;
class Image_buffer8;

// The controller's radial menu: entries on an ellipse around the centre of
// the game view, one of them picked by pointing the left stick. It lives on
// a render layer of its own ("Radial menu", 320 x 120) in the interface's
// layer group.

// The icon painter of an entry: into the buffer, centred on the point.
using Ring_picture = std::function<void(Image_buffer8* buffer, int centre_x, int centre_y)>;

struct Controller_ring_entry {
	std::string label;
	Ring_picture picture;
	std::string corner_text;
	// A disabled entry is only drawn dimmed; choosing it still runs its
	// action (which then says why it does nothing).
	bool enabled = true;
	std::function<void()> action;
	// 0 an icon on a disc, 1 an icon framed when selected, 2 a text box.
	int kind = 0;
};

using Ring_refresh = std::function<std::vector<Controller_ring_entry>()>;

struct Ring_menu_state {
	bool open = false;
	std::string title;
	std::vector<Controller_ring_entry> entries;
	Ring_refresh refresh;
	int selected = -1;
	int layer = -1;
	// What the layer shows; an equal key skips the redraw.
	std::string drawn_key;
	int place_x = 0;
	int place_y = 0;
	int place_w = 0;
	int place_h = 0;
	// How many times the layer's pixels were drawn.
	int redraws = 0;
};
Ring_menu_state& ring_menu_state();

void open_ring_menu(const std::string& title, std::vector<Controller_ring_entry> entries, Ring_refresh refresh);
// Once a main-loop pass, with the centre of the game view in window pixels.
void update_ring_menu(int centre_x, int centre_y);
// Closes the ring and runs the selected entry's action (from a copy, so the
// action may open another ring).
void close_ring_menu();
// Closes without running anything.
void cancel_ring_menu();
// While true the left stick does not walk.
bool ring_menu_open();

// The ring's geometry, in radians from up, clockwise.
constexpr int ring_layer_width = 320;
constexpr int ring_layer_height = 120;
double ring_entry_angle(int j, int n);
// The entry the stick (axes scaled to -1 .. 1) points at among n, -1 for
// none: the nearest centre within the catch, the later one on a tie.
int ring_stick_selection(double x, double y, int n);
// From the widest text box's width (label + 10; 0 when there is none).
int ring_horizontal_radius(int widest_box);
// The description of what the layer would show.
std::string ring_menu_key(int selected, const std::vector<Controller_ring_entry>& entries);

// The one-line caption under a window while a controller is in use ("Window
// note"); an empty text hides it.
void show_window_note(const std::string& text, int centre_x, int top_y);
struct Window_note_state {
	int layer = -1;
	std::string text;
	int width = 0;
	int height = 0;
	bool placed = false;
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
};
Window_note_state& window_note_state();

// The text with a black outline one pixel wide, word by word.
void draw_outlined_text(Image_buffer8& buffer, const Font& font, const std::string& text, int x, int y);

#endif
