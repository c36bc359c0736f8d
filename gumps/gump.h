#ifndef LNTF_GUMPS_GUMP_H
#define LNTF_GUMPS_GUMP_H

class Container_game_object;
class Game_object;

// A window of the game screen. For now it only knows the object whose
// contents it shows and its gump shape; painting, widgets and dragging come
// with the gump framework.
class Gump {
public:
	Gump(Game_object* container, int shapenum) : container(container), shapenum(shapenum) {}
	virtual ~Gump() = default;
	Gump(const Gump&) = delete;
	Gump& operator=(const Gump&) = delete;

	// The object shown: a container, an actor or a single object such as a
	// book or spell book.
	Game_object* get_container() const { return container; }
	Game_object* get_owner() const { return container; }
	int get_shapenum() const { return shapenum; }
	// Persistent gumps (the portrait and shortcut bars) stay open through a
	// close of all gumps and never pause the game.
	virtual bool is_persistent() const { return false; }

private:
	Game_object* container;
	int shapenum;
};

#endif
