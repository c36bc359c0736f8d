#ifndef LNTF_GUMPS_YESNO_GUMP_H
#define LNTF_GUMPS_YESNO_GUMP_H

class Paintable;

// The modal box that puts a yes/no question to the player.
class Yesno_gump {
public:
	// Shows the text over the background (or the game) in the named font and
	// waits for the answer; false also when the box is closed otherwise.
	static bool ask(const char* text, Paintable* background = nullptr, const char* font = "SMALL_BLACK_FONT");
};

#endif
