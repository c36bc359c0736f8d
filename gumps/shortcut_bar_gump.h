#ifndef LNTF_GUMPS_SHORTCUT_BAR_GUMP_H
#define LNTF_GUMPS_SHORTCUT_BAR_GUMP_H

#include "gumps/gump.h"

#include <cstdint>

class Game_object;
union SDL_Event;

// The bar of shortcut icons at the top of the screen: a persistent gump on
// shape 19 of the engine's archive, shown in a layer of the HUD with the
// shape library's shortcut-bar colours. Its slots, painting and clicks come
// with the in-game gumps; here it keeps the flag that makes it rebuild its
// slots, which the world sets when things the bar counts move.
class ShortcutBar_gump : public Gump {
public:
	static constexpr int bar_shape = 19;

	ShortcutBar_gump() : Gump(nullptr, 0, 0, bar_shape, shape_file_engine) {}

	bool is_draggable() const override { return false; }
	bool is_persistent() const override { return true; }
	bool is_pointer_transparent() const override { return true; }
	bool uses_ui_layer() const override { return true; }

	// The first item of the shape, frame and quality (-359 any) that the
	// Avatar or a party member carries; null when none does.
	static Game_object* find_party_item(int shapenum, int framenum, int quality);

	// The bar, or null while there is none.
	static ShortcutBar_gump* self;

	bool needs_rebuild = false;

	// Whether the bar is open, and opening it again; until the bar is
	// made, only the wish is kept.
	static bool is_shown() { return shown; }
	static void show() { shown = true; }
	static void hide() { shown = false; }

	// An object of the shape entered or left a container: the bar rebuilds
	// when one of its icons stands for items of that shape.
	void note_item_shape(int shapenum);

	// The bar sees the mouse presses and releases first: true when it took
	// one. Its clicks come with its slots, so it takes none yet. Its own
	// timer event (a click that waited for a possible double click) has a
	// registered SDL event type; 0 while none is registered.
	virtual bool handle_event(const SDL_Event&) { return false; }
	void handle_timer_event(const SDL_Event&) {}
	static uint32_t event_type() { return registered_event; }

private:
	static inline bool shown = false;
	static inline uint32_t registered_event = 0;
};

#endif
