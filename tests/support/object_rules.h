#ifndef LNTF_TESTS_SUPPORT_OBJECT_RULES_H
#define LNTF_TESTS_SUPPORT_OBJECT_RULES_H

#include "support/usecode_recorder.h"
#include "support/world_shapes.h"

#include <memory>
#include <vector>

class Actor;
class Shape_info;

// A headless world for the rules of objects (names, use, damage,
// containers, amounts): the standard world shapes plus the test's own, a
// recording usecode machine, and the process-wide state these rules read
// (message texts, cheat switches, the map-editor link, the combat trace,
// the shortcut bar, the object being edited) cleared when it is made and
// when it goes.
namespace test_support {

class Rules_world {
public:
	explicit Rules_world(const std::vector<World_shape>& extra = {}, int game = BLACK_GATE);
	~Rules_world();
	Rules_world(const Rules_world&) = delete;
	Rules_world& operator=(const Rules_world&) = delete;

	World& world() { return *world_; }
	Game_window& window() { return world_->window(); }
	Usecode_recorder& usecode() { return usecode_; }
	// The shape's record, made when missing, for the test to give it data.
	Shape_info& info(int shape);

	// An actor of the person shape, numbered and stored in the window's NPC
	// table (the numbers below it are filled with unnamed actors first).
	std::shared_ptr<Actor> make_npc(int num, const char* name = "");
	// The Avatar, NPC 0, made the main actor.
	std::shared_ptr<Actor> make_avatar();

private:
	static void clear_globals();

	std::unique_ptr<World> world_;
	Usecode_recorder usecode_;
};

} // namespace test_support

#endif
