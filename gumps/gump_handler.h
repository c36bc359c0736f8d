#ifndef LNTF_GUMPS_GUMP_HANDLER_H
#define LNTF_GUMPS_GUMP_HANDLER_H

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Game_object;
class Gump;

// The game window's open gumps, in stacking order (the last is on top).
// What a gump shows for its object, where it opens and how the open gumps
// pause the game come with the gump framework; here a gump is opened for an
// object and found again.
// Whether container gumps lay out their sort button; the keyboard-targeting
// settings keep it equal to their sort-key switch.
extern bool container_sort_enabled;

class Gump_handler {
public:
	Gump_handler();
	~Gump_handler();
	Gump_handler(const Gump_handler&) = delete;
	Gump_handler& operator=(const Gump_handler&) = delete;

	void add_gump(std::unique_ptr<Gump> gump);
	// Unlinks the gump and gives it back; empty when it is not open.
	std::unique_ptr<Gump> remove_gump(Gump* gump);
	// Opens the gump of that shape for the object, or brings the open one to
	// the front.
	void add_object_gump(Game_object* obj, int shapenum, bool actor_gump = false);
	// The first gump showing the container with that shape (-359: any).
	Gump* find_gump(const Game_object* container, int shapenum) const;
	// The gump that shows the object's owner, or the object itself when it
	// has none.
	Gump* find_gump_for_object(const Game_object* obj) const;
	bool gumps_open() const { return !open_gumps.empty(); }
	// With ignore_persistent, the bars do not count.
	bool gumps_open(bool ignore_persistent) const;
	// The topmost open gump whose picture covers the game point; persistent
	// gumps count only when asked.
	Gump* find_gump_at(int x, int y, bool persistent) const;
	// Paints the open gumps of that kind; gumps have no pictures yet.
	void paint(bool modal);
	// Closes every open gump that is not persistent.
	void close_all_gumps();
	// The "config/gameplay/gumps_dont_pause_game" setting: open gumps let
	// game time run. Off until the gump framework reads it.
	bool gumps_dont_pause_game() const { return dont_pause_game; }
	void set_gumps_dont_pause_game(bool on) { dont_pause_game = on; }
	const std::vector<std::unique_ptr<Gump>>& get_open_gumps() const { return open_gumps; }
	// The gump that takes the keyboard; none when no gump asked for it.
	Gump* get_focus_gump() const { return focus_gump; }
	void set_focus_gump(Gump* gump) { focus_gump = gump; }

	// A modal slider for a number from minval to maxval; cancelled tells
	// whether the player backed out. The slider comes with the widgets:
	// until then the prompt takes its default, or asks the installed
	// chooser (a front end without widgets, or a test, installs one).
	using Number_chooser = std::function<int(int minval, int maxval, int step, int defval, bool& cancelled)>;
	int prompt_for_number(int minval, int maxval, int step, int defval, bool& cancelled);
	void set_number_chooser(Number_chooser chooser) { number_chooser = std::move(chooser); }

private:
	std::vector<std::unique_ptr<Gump>> open_gumps;
	bool dont_pause_game = false;
	Gump* focus_gump = nullptr;
	Number_chooser number_chooser;
};

#endif
