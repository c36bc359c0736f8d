#ifndef LNTF_GAMEMGR_NEW_GAME_SCREEN_H
#define LNTF_GAMEMGR_NEW_GAME_SCREEN_H

#include <string>

struct Skin_data;
union SDL_Event;

// What the character-creation screen holds and how its events change it,
// apart from the drawing: the name, the focused field, the skin, whether
// it still runs and what it ends with.
class Avatar_creation {
public:
	enum Field { name_field = 0, skin_field = 1, accept_field = 2, cancel_field = 3 };
	static constexpr size_t longest_name = 16;

	// si_shapes: the skins whose bodies come from Serpent Isle may be chosen.
	Avatar_creation(const Skin_data* skin, bool si_shapes) : skin(skin), si_shapes(si_shapes) {}

	// The field whose 130 x 16 box holds the point (tested in field order);
	// -1 for none. (ox, oy) is the picture's corner, cx the centre x.
	static int field_at(int x, int y, int ox, int oy, int cx);

	// One event: keys, text input and buttons (at_field: the field under the
	// point, -1 for none). With text input on, the typed characters (and
	// the space) come as text-input events only.
	void key_down(unsigned key);
	void text_input(const char* text);
	void button(bool pressed, int at_field);

	void next_skin(bool backwards);
	// The name as drawn: with the cursor "_" while it has the focus.
	std::string shown_name() const;

	std::string name;
	int selection = name_field;
	const Skin_data* skin;
	bool si_shapes;
	bool text_input_on = false;
	bool running = true;
	bool result = true;
	bool repaint = true;
};

#endif
