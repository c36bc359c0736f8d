#ifndef LNTF_GUMPS_GUMP_HANDLER_H
#define LNTF_GUMPS_GUMP_HANDLER_H

#include "objs/world_leave_watch.h"

#include <SDL3/SDL_events.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Actor;
class Font;
class Game_object;
class Gump;
class Modal_gump;
class Paintable;

// Whether container gumps lay out their sort button; the keyboard-targeting
// settings keep it equal to their sort-key switch.
extern bool container_sort_enabled;

// The game window's open gumps, in stacking order (the last is on top and
// painted last). The handler owns them from add_gump until they close,
// pauses game time while ordinary gumps are open, finds the gump under a
// point through its render layer, and routes double clicks, wheel steps and
// raw keys to gumps.
//
// A gump closed while its own code runs (a check mark's activate, a close
// from an event) is unlinked at once but deleted only once the outermost
// event or pass of the handler (or an Event_scope of its caller) has
// returned, so that the code still running on it never touches freed
// memory.
//
// The gumps of an object close when the object leaves the world, whoever
// still owns it (the handler watches the world's leave notice).
class Gump_handler : private World_leave_watch {
public:
	// One open gump; paused tells whether adding it paused game time. A
	// modal gump that a run shows stays its caller's (borrowed): the handler
	// never deletes it.
	struct Node {
		std::unique_ptr<Gump> gump;
		bool paused = false;
		bool borrowed = false;
		Gump* get() const { return gump.get(); }
		Gump* operator->() const { return gump.get(); }
	};

	// Reads and writes back config/gameplay/right_click_closes_gumps and
	// config/gameplay/gumps_dont_pause_game.
	Gump_handler();
	~Gump_handler();
	Gump_handler(const Gump_handler&) = delete;
	Gump_handler& operator=(const Gump_handler&) = delete;

	// Held by code that sends an event into gumps: gumps closed meanwhile
	// are deleted when the outermost scope ends.
	class Event_scope {
	public:
		explicit Event_scope(Gump_handler& handler) : handler(handler) { ++handler.event_depth; }
		~Event_scope() {
			if (--handler.event_depth == 0) {
				handler.release_closed();
			}
		}
		Event_scope(const Event_scope&) = delete;
		Event_scope& operator=(const Event_scope&) = delete;

	private:
		Gump_handler& handler;
	};

	void add_gump(std::unique_ptr<Gump> gump);
	// Unlinks the gump and gives it back; empty when it is not open, or when
	// a modal run shows it (its caller keeps it).
	std::unique_ptr<Gump> remove_gump(Gump* gump);
	// Unlinks and deletes the gump; ends a drag of it. A gump that a modal
	// run shows is told to close instead, which ends the run.
	void close_gump(Gump* gump);
	// Closes every gump that is not modal; persistent ones stay unless
	// forced.
	void close_all_gumps(bool force = false);
	// An object leaves the world (null: every object does): the gumps that
	// show it forget it and close, so that none outlives it holding its
	// address; a closed gump not yet deleted forgets it too.
	void container_gone(const Game_object* obj);
	// Opens the gump of that shape for the object, or brings the open one to
	// the front.
	void add_object_gump(Game_object* obj, int shapenum, bool actor_gump = false);
	// The keyboard target: the gump when it handles the keyboard, else none.
	void set_kbd_gump(Gump* gump);
	Gump* get_kbd_gump() const { return kbd_gump; }
	// The keyboard target as the targeting code names it; set as given.
	Gump* get_focus_gump() const { return kbd_gump; }
	void set_focus_gump(Gump* gump) { kbd_gump = gump; }
	// The first gump showing the container with that shape (-359: any).
	Gump* find_gump(const Game_object* container, int shapenum) const;
	// The gump that shows the object's owner, or the object itself when it
	// has none.
	Gump* find_gump_for_object(const Game_object* obj) const;
	bool gumps_open() const { return !open_gumps.empty(); }
	// With ignore_persistent, the bars do not count.
	bool gumps_open(bool ignore_persistent) const;
	// The topmost open gump shown at the game point; persistent gumps count
	// only when asked.
	Gump* find_gump_at(int x, int y, bool include_persistent) const;
	// The game point in the gump's own coordinates, through its render
	// layer when it has one shown; false when the layer does not hold it.
	bool translate_point(const Gump* gump, int x, int y, int& gx, int& gy) const;
	// A double click on a gump: its object (obj), else its button.
	bool double_clicked(int x, int y, Game_object*& obj);
	bool forward_event(const SDL_Event& event);
	bool mouse_wheel(float dy, int x, int y);
	// The party member whose portrait lies at the game point (persistent
	// gumps included); the portraits come with the in-game gumps, so none
	// is found yet.
	Actor* portrait_actor_at(int x, int y) const;
	void update_gumps();

	// Paints the open gumps of that kind.
	void paint(bool modal);
	// Paints the gump into its render layer or layers, at that z-order.
	void paint_gump_layers(Gump* gump, int z);
	// Painted under the modal gumps while a modal run shows one.
	void set_background(Paintable* p) { background = p; }
	Paintable* get_background() const { return background; }

	// The "config/gameplay/gumps_dont_pause_game" setting: open gumps let
	// game time run.
	bool gumps_dont_pause_game() const { return dont_pause_game; }
	void set_gumps_dont_pause_game(bool flag);
	bool right_click_closes_gumps() const { return right_click_closes; }
	void set_right_click_closes_gumps(bool on) { right_click_closes = on; }
	int get_open_count() const { return open_count; }
	int get_modal_depth() const { return modal_depth; }
	void set_modal_depth(int depth) { modal_depth = depth; }
	const std::vector<Node>& get_open_gumps() const { return open_gumps; }
	// Where the next opened gump goes, 0 to 7.
	int get_cascade() const { return cascade; }
	bool is_borrowed(const Gump* gump) const;

	// Runs the modal gump in an event loop of its own until it is done (true,
	// also when the program is quitting) or cancelled (false: Escape it did
	// not take, a confirmed quit, a right click when right clicks close
	// gumps). Game time waits unless the caller asked for a live run;
	// pointer_shape 1000 keeps the pointer. A BackgroundPaintable is painted
	// under the modal gumps meanwhile, any other paintable over each full
	// repaint. The gump stays the caller's.
	bool do_modal_gump(Modal_gump* gump, int pointer_shape, Paintable* paintable = nullptr);
	// One event of a modal run: false ends the run cancelled.
	bool handle_modal_event(Modal_gump* gump, const SDL_Event& event);
	// Asks whether to quit unless the question is open already; yes sets
	// the quit state to 1.
	bool okay_to_quit(Paintable* paintable = nullptr);
	// The number in the font of the slot (font 2 when it is empty) so that
	// it ends at right_x.
	void paint_num(int value, int right_x, int y, std::shared_ptr<Font>& font_slot);

	// A modal slider for a number from minval to maxval, over the paintable
	// (none: the game); cancelled, when asked for, tells whether the player
	// backed out with Escape, which only then ends the prompt. A cancelled
	// prompt returns the slider's value all the same. An installed chooser
	// (a front end without widgets, or a test) answers instead.
	using Number_chooser = std::function<int(int minval, int maxval, int step, int defval, bool& cancelled)>;
	int prompt_for_number(int minval, int maxval, int step, int defval, Paintable* paintable, bool* cancelled);
	int prompt_for_number(int minval, int maxval, int step, int defval, bool& cancelled) {
		return prompt_for_number(minval, maxval, step, defval, nullptr, &cancelled);
	}
	void set_number_chooser(Number_chooser chooser) { number_chooser = std::move(chooser); }

	// The opening sound of gumps.
	static constexpr int open_sound = 14;
	// The quit question.
	static constexpr int quit_message = 413;

private:
	void object_leaving(const Game_object* obj) override { container_gone(obj); }
	void link(std::unique_ptr<Gump> gump, bool borrowed);
	void release_closed();
	void paint_layer(Gump* gump, int i, int z);

	std::vector<Node> open_gumps;
	Gump* kbd_gump = nullptr;
	int open_count = 0;
	int modal_depth = 0;
	bool right_click_closes = true;
	bool dont_pause_game = false;
	Paintable* background = nullptr;
	int cascade = 0;
	int event_depth = 0;
	std::vector<std::unique_ptr<Gump>> closed;
	Number_chooser number_chooser;
};

// Puts the quit question (over the paintable): true when the player said
// yes, which sets the quit state to 1, or when the program is quitting
// anyway.
bool ask_quit(Paintable* paintable);

#endif
