#ifndef LNTF_GUMPS_SHORTCUT_BAR_GUMP_H
#define LNTF_GUMPS_SHORTCUT_BAR_GUMP_H

// The bar of shortcut icons at the top of the screen. Its slots, painting
// and clicks come with the in-game gumps; here it keeps the flag that makes
// it rebuild its slots, which the world sets when things the bar counts move.
class Game_object;

class ShortcutBar_gump {
public:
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

private:
	static inline bool shown = false;
};

#endif
