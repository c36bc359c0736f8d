#ifndef LNTF_GUMPS_MODAL_GUMP_H
#define LNTF_GUMPS_MODAL_GUMP_H

#include "gumps/gump.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Font;
class Gump_button;
class Gump_widget;

// The dialog that the gump handler runs in an event loop of its own until it
// is done: its buttons press and activate, the whole dialog can be dragged
// under the process-wide policy, the arrow keys move a focus over the
// widgets the dialog lists, and instead of a gump shape it may draw a
// bevelled box of palette colours with a decoration at its bottom corners
// and a check mark on the left one.
class Modal_gump : public Gump {
public:
	// The drag policy, one for the process, read from
	// "config/gameplay/modal_gump_dragging" when first asked.
	enum Drag_policy { drag_unread = 0, drag_never = 1, drag_always = 2, drag_offscreen = 3 };

	// The shape of the engine's archive drawn at the background's corners.
	static constexpr int corner_shape_number = 27;
	static constexpr uint8_t default_border_colour = 0;
	static constexpr uint8_t default_fill_colour = 142;
	static constexpr uint8_t default_light_colour = 140;
	static constexpr uint8_t default_corner_colour = 138;
	static constexpr uint8_t default_dark_colour = 144;

	// At (x, y); an empty font takes "SMALL_BLACK_FONT".
	Modal_gump(Game_object* container, int px, int py, int shapenum, int shape_file, std::shared_ptr<Font> font);
	// Centred in the game area.
	Modal_gump(Game_object* container, int shapenum, int shape_file = shape_file_gumps,
	           std::shared_ptr<Font> font = nullptr);

	static int get_drag_policy();
	// Stores the policy and writes its setting back.
	static void set_drag_policy(int policy);
	// Forgets the policy read, so that the next ask reads the setting again.
	static void forget_drag_policy() { drag_policy = drag_unread; }

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_drag(int sx, int sy) override;
	// The focus keys move the focus; Return activates, Left and Right step
	// the focused toggle.
	bool key_down(int key, int chr) override;
	bool is_draggable() const override { return !no_dragging; }
	// The loop sees the flag and ends; the gump stays its caller's.
	void close() override { done = true; }
	// Clears a popup whose time has come; true when that needs a repaint.
	bool run() override;
	void paint() override;
	bool is_modal() const override { return true; }
	// The background box with its corner decorations, when there is one.
	Rect get_shape_rect() const override;
	// Appends the widgets the focus visits (nulls are left out); none here.
	virtual void list_focus_widgets(std::vector<Gump_widget*>& out);
	// Page Up and Page Down instead of Up and Down move the focus.
	virtual bool uses_page_keys() const { return false; }

	bool is_done() const { return done; }
	void set_done(bool on = true) { done = on; }
	bool is_dragging() const { return drag_start_x != INT32_MIN && drag_start_y != INT32_MIN; }
	// The drag goes on from this point, in game coordinates; only while one
	// is under way.
	void set_drag_anchor(int px, int py);
	// The focusable widgets in reading order: by row, then left to right.
	std::vector<Gump_widget*> sorted_focus_widgets();
	void paint_focus_frame();
	int get_focus_index() const { return focus_index; }
	void set_focus_index(int i) { focus_index = i; }
	void set_no_dragging(bool on) { no_dragging = on; }
	Gump_button* get_pushed_button() const { return pushed_button; }

	// A box drawn instead of the shape, r relative to the gump and grown by
	// 2 on every side; colour 0 .. 16 moves the decoration's colours onto
	// that range (-1 leaves them). The check mark goes to the bottom-left
	// decoration.
	void set_procedural_background(const Rect& r, int colour = -1, bool recentre = true);
	const Rect& get_background_rect() const { return background_rect; }
	const ShapeID& get_corner_shape() const { return corner_shape; }
	// The text above the box until the time has passed; a box at the top
	// of the drawing area has no room above it, and the text then lies over
	// the top of the box.
	void set_popup_message(const std::string& text, int milliseconds);
	const std::string& get_popup_message() const { return popup_message; }

	int padded_text_width(const std::string& text) const;
	// The background at least as wide as the text's widest line + 12,
	// recentred.
	void widen_for_text(const std::string& text);
	// Spreads the widgets across the background box, at least gap apart.
	void distribute_widgets(std::span<Gump_widget* const> widgets, int gap);
	void distribute_widgets(std::span<const std::unique_ptr<Gump_widget>> widgets, int gap);
	const std::shared_ptr<Font>& get_font() const { return font; }

	uint8_t box_border_colour = default_border_colour;
	uint8_t box_fill_colour = default_fill_colour;
	uint8_t box_light_colour = default_light_colour;
	uint8_t box_corner_colour = default_corner_colour;
	uint8_t box_dark_colour = default_dark_colour;

protected:
	// Repaints the dialog after a key changed it and asks for the frame to
	// be shown.
	void repaint_for_key();
	// Paints the popup again where it lies over the box, for dialogs that
	// paint their own rows after Modal_gump::paint: the text stays on top.
	void paint_popup_over_box();

	bool done = false;

private:
	void move_by_drag(int px, int py);
	void return_if_off_screen();
	// The box the popup is placed by, in the paint buffer's coordinates.
	Rect popup_anchor() const;
	// Where the popup's box begins: above the anchor, or at the top of the
	// buffer's clip when there is no room above (then true).
	bool popup_over_box(const Rect& anchor, int& box_y) const;
	void paint_popup(const Rect& anchor, int box_y);

	static inline int drag_policy = drag_unread;

	Gump_button* pushed_button = nullptr;
	std::shared_ptr<Font> font;
	int32_t focus_index = -1;
	int32_t drag_start_x = INT32_MIN;
	int32_t drag_start_y = INT32_MIN;
	int32_t last_good_x = 0;
	int32_t last_good_y = 0;
	bool no_dragging = false;
	Rect background_rect{};
	ShapeID corner_shape{-1, -1, shape_file_engine};
	std::string popup_message;
	uint64_t popup_deadline = 0; // the engine clock's ms
};

#endif
