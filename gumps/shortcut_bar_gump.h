#ifndef LNTF_GUMPS_SHORTCUT_BAR_GUMP_H
#define LNTF_GUMPS_SHORTCUT_BAR_GUMP_H

#include "gumps/gump.h"
#include "shapes/shapeid.h"

#include <array>
#include <cstdint>
#include <string>

class Game_object;
union SDL_Event;

// The bar of shortcut icons along the top of the game picture: a persistent
// gump on shape 19 of the engine's archive, shown in a layer of the HUD with
// the shape library's shortcut-bar colours. Each slot is one icon record of
// the gump_info data, with the action a click runs; a single click waits
// half a second so that a double click can run another.
class ShortcutBar_gump : public Gump {
public:
	static constexpr int bar_shape = 19;
	static constexpr int max_slots = 10;
	static constexpr int bar_height = 25;
	static constexpr int bar_width = 320;
	static constexpr uint32_t click_delay_ms = 500;
	// The code of the event the single-click timer pushes ("SBUE").
	static constexpr int32_t timer_code = 0x53425545;

	struct Slot {
		ShapeID image;
		Rect rect;
		int draw_x = 0;
		int draw_y = 0;
		int id = 0;
		int arg = -1;
	};

	// The slots are built here and again at the first update. The caller
	// puts the bar among the open gumps.
	explicit ShortcutBar_gump(int x = 0, int y = 0);
	~ShortcutBar_gump() override;

	void paint() override;
	void update_gump() override;
	bool is_draggable() const override { return false; }
	bool is_persistent() const override { return true; }
	bool is_pointer_transparent() const override { return true; }
	bool uses_ui_layer() const override { return true; }
	bool has_point(int sx, int sy) const override;
	Rect get_shape_rect() const override;
	Rect get_rect() const override { return get_shape_rect(); }

	// The bar, or null while there is none.
	static inline ShortcutBar_gump* self = nullptr;
	// The SDL event type of the single-click timer's event; -1 until the
	// first bar registers it.
	static inline int event_type = -1;
	// Clear while the notebook or a check mark has the mouse: the next
	// press or release only sets it again.
	static inline bool ready = true;

	// The bar made at (x, y) and put among the open gumps; it becomes self.
	static ShortcutBar_gump* create(int x = 0, int y = 0);
	// Closes and deletes the bar, also a hidden one.
	static void remove_gump();
	// Out of the open gumps (its layers freed) and back; whether it exists
	// and is open.
	static void hide();
	static void show();
	static bool is_shown();

	// The first item of the shape, frame and quality (-359 any) that the
	// Avatar or a party member carries; null when none does.
	static Game_object* find_party_item(int shapenum, int framenum, int quality);
	// An object of the shape entered or left a container: the bar rebuilds
	// when one of its icons stands for items of that shape.
	void note_item_shape(int shapenum);
	// A mouse press or release, before anything else sees it: true when the
	// bar took it.
	virtual bool handle_event(const SDL_Event& event);
	// The single-click timer's event: the slot's action runs.
	void handle_timer_event(const SDL_Event& event);
	// "activate_item(N)", "activate_item" (the slot's item, arg) or a key
	// action by name.
	static void run_action(const std::string& action, int arg);

	bool needs_rebuild = false;

	int get_slot_count() const { return slot_count; }
	const Slot& get_slot(int i) const { return slots[static_cast<size_t>(i)]; }
	bool has_pending_timer() const { return timer != 0; }

private:
	void build_slots();
	void free_slots();
	void remove_timer();
	void run_double_action(int index);
	static bool overlay_mode();

	int left = 0;
	int top = 0;
	int buffer_width = 0;
	int buffer_height = 0;
	int game_width = 0;
	int game_height = 0;
	std::array<Slot, max_slots> slots{};
	int slot_count = 0;
	uint32_t timer = 0;
	int offset_x = 0;
	int offset_y = 0;
	int width = 0;
	int height = bar_height;
	int serial = 0;
};

#endif
