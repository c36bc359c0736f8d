/*
 * Builds a world for object rules and keeps process-wide switches from leaking between tests. The
 * globals are cleared before the world is made and again before it is destroyed. The window holds
 * a bare pointer to the usecode recorder, so the two are connected and separated explicitly.
 */
#include "support/object_rules.h"

#include "actors/actor.h"
#include "app/run_program.h"
#include "gumps/shortcut_bar_gump.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

namespace test_support {

namespace {
std::vector<World_shape> with_standard(const std::vector<World_shape>& extra) {
	std::vector<World_shape> shapes = standard_world_shapes();
	shapes.insert(shapes.end(), extra.begin(), extra.end());
	return shapes;
}
} // namespace

Rules_world::Rules_world(const std::vector<World_shape>& extra, int game) {
	clear_globals();
	world_ = std::make_unique<World>(with_standard(extra), game);
	world_->window().set_usecode(&usecode_);
}

// Members are destroyed in reverse order, which would take usecode_ before world_. Unhooking the
// recorder and resetting the world here means the window never outlives the machine it points to.
Rules_world::~Rules_world() {
	world_->window().set_usecode(nullptr);
	world_->window().set_main_actor(nullptr);
	clear_globals();
	world_.reset();
}

void Rules_world::clear_globals() {
	Message_table::clear();
	cheat.map_edit_mode = false;
	cheat.wizard_mode = false;
	cheat.pick_pocket = false;
	cheat.hack_mover = false;
	editor_client_state = -1;
	combat_trace_flag = false;
	ShortcutBar_gump::self = nullptr;
	studio_edit_object.reset();
	service_call_object.reset();
}

Shape_info& Rules_world::info(int shape) {
	return world_->library().get_or_create_info(shape);
}

std::shared_ptr<Actor> Rules_world::make_npc(int num, const char* name) {
	Game_window& gwin = world_->window();
	// On an empty table, num 3 first creates fillers 0, 1 and 2; with num already covered, no
	// filler is made.
	while (gwin.get_num_npcs() < num) {
		auto filler = Game_object::create<Actor>(world_shape::person, 0);
		filler->set_npc_num(gwin.get_num_npcs());
		gwin.set_npc(filler.get(), gwin.get_num_npcs());
	}
	auto npc = Game_object::create<Actor>(world_shape::person, 0);
	npc->set_npc_num(num);
	npc->assign_name(name);
	gwin.set_npc(npc.get(), num);
	return npc;
}

std::shared_ptr<Actor> Rules_world::make_avatar() {
	auto avatar = make_npc(0, "Avatar");
	world_->window().set_main_actor(avatar.get());
	return avatar;
}

} // namespace test_support
