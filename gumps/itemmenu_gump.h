#ifndef LNTF_GUMPS_ITEMMENU_GUMP_H
#define LNTF_GUMPS_ITEMMENU_GUMP_H

#include "gumps/modal_gump.h"
#include "gumps/paintable.h"

#include <memory>
#include <utility>
#include <vector>

class Game_object;
class Gump_button;

// The small menu a click on a heap of objects opens at the pointer: first
// one entry per object (its name) and a cancel entry, then, for the object
// picked, what can be done with it (show its inventory, use, take, move,
// cancel). The objects offered are outlined in the view while it is open.
// The opener runs it modally and then calls carry_out_action, which for a
// list menu opens the action menu of the object picked.
class Itemmenu_gump : public Modal_gump {
public:
	using Point = std::pair<int, int>;
	// Objects with the screen point each lies at, in the order shown.
	using Object_list = std::vector<std::pair<Game_object*, Point>>;

	enum Action { open_actions = 0, no_action = 1, use = 2, take = 3, move = 4, show_inventory = 5 };

	static constexpr int menu_shape = 19;
	static constexpr int entry_x = 10;
	static constexpr int entry_width = 59;
	static constexpr int entry_height = 20;
	static constexpr int entry_step = 22;
	// Message numbers of the texts.
	static constexpr int list_cancel_message = 407;
	static constexpr int inventory_message = 592;
	static constexpr int talk_message = 593;
	static constexpr int open_message = 594;
	static constexpr int use_message = 595;
	static constexpr int take_message = 596;
	static constexpr int move_message = 597;
	static constexpr int cancel_message = 598;
	static constexpr int outline_colour = 4;
	static constexpr int chosen_outline_colour = 2;

	// Paints the outlines of the menu's objects behind it.
	class Outline_painter : public Paintable {
	public:
		explicit Outline_painter(Itemmenu_gump* menu) : menu(menu) {}
		void paint() override;

	private:
		Itemmenu_gump* menu;
	};

	// The list menu at (x, y): one entry per named object, while the entries
	// fit above the game height less 44, then the cancel entry.
	Itemmenu_gump(const Object_list& objects, int x, int y);
	// The action menu for one object lying at the screen point.
	Itemmenu_gump(Game_object* obj, Point point, int x, int y);
	~Itemmenu_gump() override;

	// Builds the list menu for the objects, runs it and carries out what
	// was chosen; nothing without objects.
	static void run_for(const Object_list& objects, int x, int y);
	// What was chosen, done once the modal run is over; only the first call
	// acts.
	void carry_out_action();

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	void close() override { done = true; }
	void paint() override;
	Rect get_shape_rect() const override;

	const Object_list& get_objects() const { return objects; }
	Game_object* get_chosen() const { return chosen; }
	Point get_chosen_point() const { return chosen_point; }
	int get_action() const { return action; }
	const std::vector<std::unique_ptr<Gump_button>>& get_buttons() const { return buttons; }
	Outline_painter* get_outline_painter() { return &outline_painter; }

	// The entries' actions.
	void pick_object(Game_object* obj);
	void cancel();
	void choose_inventory() { choose(show_inventory); }
	void choose_use() { choose(use); }
	void choose_take() { choose(take); }
	void choose_move() { choose(move); }

private:
	void choose(int what);
	void add_entry(std::unique_ptr<Gump_button> entry);
	int next_entry_y() const { return static_cast<int>(buttons.size()) * entry_step; }
	void fit_to_screen();
	// Drags the chosen object from where it lies to the point.
	void drag_chosen_to(int x, int y);

	std::vector<std::unique_ptr<Gump_button>> buttons;
	Object_list objects;
	Game_object* chosen = nullptr;
	Point chosen_point{-1, -1};
	int action = open_actions;
	Outline_painter outline_painter{this};
	Gump_button* pressed = nullptr;
	bool acted = false;
};

#endif
