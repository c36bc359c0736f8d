// An object leaves the world while something holds it: one case per kind of
// holder (the gumps of a book, of a book's carrier, of a spell scroll, a
// container's gump held by a drag, a gump button held down, the map
// editor's open object, the hint line's two-press
// warning, the guest's shopping actor), each removal taken through the path
// the game takes it (usecode's remove, the map editor's delete and reload,
// a container removed from the world), then a full main-loop pass that
// paints. The holder must have let go: its gump closed, nothing put back,
// no record applied. Under the sanitizer build a holder that kept the
// address is a use after free.
#include "actors/actor.h"
#include "app/drag_state.h"
#include "app/main_loop.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/spellbook_gump.h"
#include "input/hint_line.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "objs/object_factory.h"
#include "objs/spellbook_object.h"
#include "support/editor_record_fixtures.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "usecode/ucinternal.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace world_leave_cases {
namespace ts = test_support;
namespace ws = test_support::world_shape;

class World_leave : public testing::Test {
public:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		game = std::make_unique<ts::Synthetic_game>(DEV_GAME, 320, 200);
		game->add_editor_world();
		game->add_container_gumps();
		game->start();
		cheat = Cheat_state{};
		cheat.init();
		cheat.enabled = true;
		main_loop_state() = Main_loop_state{};
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		gwin().free_drag();
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
		link.reset();
		cheat = Cheat_state{};
		main_loop_state() = Main_loop_state{};
		game.reset();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Tile_pos base(int dx = 0, int dy = 0) const {
		return Tile_pos(game->numbers().base_x + dx, game->numbers().base_y + dy, 0);
	}
	Game_object* find_near(int shape, const Tile_pos& at, int distance = 0) {
		Game_object_vector found;
		Game_object::search_nearby_at(found, at, shape, distance, 0);
		return found.empty() ? nullptr : found.front();
	}
	int count_near(int shape, const Tile_pos& at, int distance) {
		Game_object_vector found;
		return Game_object::search_nearby_at(found, at, shape, distance, 0);
	}
	// A full pass of the main loop, which paints the gumps.
	void pass() {
		clock.advance(20);
		gwin().set_all_dirty();
		main_loop_pass(true);
	}
	bool any_open(const std::function<bool(Gump*)>& match) {
		for (const Gump_handler::Node& node : gumps().get_open_gumps()) {
			if (match(node.get())) {
				return true;
			}
		}
		return false;
	}
	bool spellbook_open() {
		return any_open([](Gump* gp) { return gp->to_spellbook_gump() != nullptr; });
	}
	// A point of the gump (game coordinates) that the mouse finds it at, on
	// no button and no object; or on a button.
	bool point_on(Gump* gump, int& x, int& y) {
		const Gump::Rect r = gump->get_rect();
		for (int py = r.y; py < r.y + r.h; ++py) {
			for (int px = r.x; px < r.x + r.w; ++px) {
				int gx = px;
				int gy = py;
				if (gumps().find_gump_at(px, py, true) != gump || !gumps().translate_point(gump, px, py, gx, gy)) {
					continue;
				}
				if (gump->on_button(gx, gy) == nullptr && gump->find_object(gx, gy) == nullptr) {
					x = px;
					y = py;
					return true;
				}
			}
		}
		return false;
	}
	bool point_on_a_button(Gump* gump, int& x, int& y) {
		const Gump::Rect r = gump->get_rect();
		for (int py = r.y; py < r.y + r.h; ++py) {
			for (int px = r.x; px < r.x + r.w; ++px) {
				int gx = px;
				int gy = py;
				if (gumps().find_gump_at(px, py, true) == gump && gumps().translate_point(gump, px, py, gx, gy) &&
				    gump->on_button(gx, gy) != nullptr) {
					x = px;
					y = py;
					return true;
				}
			}
		}
		return false;
	}
	// A spell book with one spell lying on the ground beside the Avatar.
	Spellbook_object* lay_book(const Tile_pos& at) {
		std::array<unsigned char, 9> spells{};
		spells[0] = 1;
		auto book = Game_object::create<Spellbook_object>(ws::lamp, 0, 0, 0, 0, spells.data(), 255);
		book->move(at.x, at.y, 0);
		return book.get();
	}
	void usecode_removes(Game_object* obj) {
		auto* machine = dynamic_cast<Usecode_internal*>(gwin().get_usecode());
		ASSERT_NE(machine, nullptr);
		machine->remove_object(obj);
	}
	// The editor opens the object: it is selected and its record sent.
	void editor_opens(Game_object* obj) {
		link = std::make_unique<ts::Editor_link>();
		cheat.map_edit_mode = true;
		cheat.append_selected(obj);
		send(editor_msg_edit_selected, {1});
		for (auto f = link->receive(); f.first != -1; f = link->receive()) {
		}
	}
	// The editor opens the coins, the world lets go of them, then the editor
	// sends their record (moved): the record must find nothing being edited
	// and leave coins_left coins about the start.
	std::string editor_record_after(const std::function<void()>& leave, int coins_left, const char* fault) {
		Game_object* coins = find_near(world_shape::coins, base(-2, -2));
		if (coins == nullptr) {
			return "no coins";
		}
		editor_opens(coins);
		const uint64_t handle = editor_object_handle(coins);
		leave();
		pass();
		const std::string said = send(editor_msg_object_record,
		                              ts::editor_object_record({handle, base(3, 3).x, base(3, 3).y, 0,
		                                                        world_shape::coins, 0, 1, ""}));
		if (count_near(world_shape::coins, base(), 12) != coins_left) {
			return fault;
		}
		return said == "Obj from OrvanStudio is not being edited\n" ? "" : "the record said: " + said;
	}
	// The bag's gump, open.
	Gump* open_bag_gump() {
		Game_object* bag = find_near(world_shape::bag, base(-4, 4));
		return bag != nullptr && bag->open_gump() ? gumps().find_gump(bag, c_any_shapenum) : nullptr;
	}
	// The bag's gump opened and dragged by the mouse, still held: the drop
	// point, or the fault.
	std::string drag_bag_gump(Gump*& gump, int& x, int& y) {
		gump = open_bag_gump();
		if (gump == nullptr || !point_on(gump, x, y)) {
			return "no point on the bag's gump";
		}
		gwin().start_drag(x, y);
		x += 20;
		y += 10;
		gwin().drag_move(x, y);
		return gwin().dragged_gump() == gump ? "" : "the gump is not dragged";
	}
	std::string send(int type, const std::vector<uint8_t>& payload) {
		link->send(type, payload);
		testing::internal::CaptureStdout();
		editor_dispatch_message(&editor_client_state);
		return testing::internal::GetCapturedStdout();
	}

	Ticks::Manual_clock clock{100000};
	std::unique_ptr<ts::Synthetic_game> game;
	std::unique_ptr<ts::Editor_link> link;
};

struct Holder_case {
	const char* name; // the test's name
	const char* holder;
	// Holds an object and makes it leave; answers what went wrong
	// afterwards, after a pass, empty when nothing did.
	std::function<std::string(World_leave&)> run;
};

const Holder_case holder_cases[] = {
	    {"BookGump", "the gump of a book on the ground, usecode removes the book",
	     [](World_leave& t) -> std::string {
		     Spellbook_object* book = t.lay_book(t.base(1, 1));
		     t.gumps().add_gump(std::make_unique<Spellbook_gump>(book));
		     t.pass();
		     t.usecode_removes(book);
		     t.pass();
		     return t.spellbook_open() ? "the book's gump is still open" : "";
	     }},
	    {"CarriedBookGump", "the gump of a book the Avatar carries, usecode removes the book",
	     [](World_leave& t) -> std::string {
		     Spellbook_object* book = t.lay_book(t.base(1, 1));
		     Game_object_shared keep;
		     book->remove_self(&keep);
		     if (!t.gwin().get_main_actor()->add(book, true)) {
			     return "the Avatar does not take the book";
		     }
		     t.gumps().add_gump(std::make_unique<Spellbook_gump>(book));
		     t.pass();
		     keep.reset();
		     t.usecode_removes(book);
		     t.pass();
		     return t.spellbook_open() ? "the book's gump is still open" : "";
	     }},
	    {"BookGumpOfABagsBook", "the gump of a book in a bag, the bag leaves the world",
	     [](World_leave& t) -> std::string {
		     Game_object* bag = t.find_near(ws::bag, t.base(-4, 4));
		     if (bag == nullptr) {
			     return "no bag";
		     }
		     Spellbook_object* book = t.lay_book(t.base(1, 1));
		     Game_object_shared keep;
		     book->remove_self(&keep);
		     if (!bag->add(book, true)) {
			     return "the bag does not take the book";
		     }
		     keep.reset();
		     t.gumps().add_gump(std::make_unique<Spellbook_gump>(book));
		     t.pass();
		     // Its contents go down where it lay; the bag itself is gone.
		     bag->remove_self();
		     t.pass();
		     return t.spellbook_open() ? "the book's gump is still open" : "";
	     }},
	    {"ScrollGump", "the gump of a spell scroll, usecode removes the scroll",
	     [](World_leave& t) -> std::string {
		     Game_object_shared made = make_movable_object(ws::lamp, 0);
		     made->set_quality(2);
		     made->move(t.base(2, 1).x, t.base(2, 1).y, 0);
		     Game_object* scroll = made.get();
		     made.reset();
		     t.gumps().add_gump(std::make_unique<Spellscroll_gump>(scroll));
		     t.pass();
		     t.usecode_removes(scroll);
		     t.pass();
		     return t.any_open([](Gump* gp) { return dynamic_cast<Spellscroll_gump*>(gp) != nullptr; })
		                ? "the scroll's gump is still open"
		                : "";
	     }},
	    {"GumpHeldByADrag", "a bag's gump held by a drag, the bag leaves the world",
	     [](World_leave& t) -> std::string {
		     Gump* gump = nullptr;
		     int x = 0;
		     int y = 0;
		     if (std::string fault = t.drag_bag_gump(gump, x, y); !fault.empty()) {
			     return fault;
		     }
		     Game_object* bag = gump->get_container();
		     t.usecode_removes(bag);
		     t.gwin().end_drag(x, y, true);
		     t.pass();
		     return t.gumps().find_gump(bag, c_any_shapenum) != nullptr ? "the bag's gump came back at the drop" : "";
	     }},
	    {"ButtonHeldDown", "a gump button held down, its bag leaves the world",
	     [](World_leave& t) -> std::string {
		     Gump* gump = t.open_bag_gump();
		     int x = 0;
		     int y = 0;
		     if (gump == nullptr || !t.point_on_a_button(gump, x, y)) {
			     return "no button on the bag's gump";
		     }
		     t.gwin().start_drag(x, y);
		     Game_object* bag = gump->get_container();
		     t.usecode_removes(bag);
		     t.gwin().end_drag(x, y, false);
		     t.pass();
		     return t.gumps().find_gump(bag, c_any_shapenum) != nullptr ? "the bag's gump is still open" : "";
	     }},
	    {"EditorObjectDeleted", "the map editor's open object, the map editor deletes it",
	     [](World_leave& t) {
		     return t.editor_record_after([] { cheat.delete_selected(); }, 0,
		                                  "the record brought the deleted coins back");
	     }},
	    {"EditorObjectReloaded", "the map editor's open object, the map editor reloads the world",
	     [](World_leave& t) {
		     return t.editor_record_after([&t] { t.send(editor_msg_reload_game, {}); }, 1,
		                                  "the old world's coins were put into the new one");
	     }},
	    {"HintLineWarning", "the hint line's two-press warning, usecode removes its object while another holder keeps it",
	     [](World_leave& t) -> std::string {
		     Game_object* coins = t.find_near(ws::coins, t.base(-2, -2));
		     if (coins == nullptr) {
			     return "no coins";
		     }
		     const Game_object_shared still_owned = coins->shared_from_this();
		     if (show_action_hint(coins, 1, "Again to confirm")) {
			     return "the first press confirmed";
		     }
		     t.usecode_removes(coins);
		     t.pass();
		     return show_action_hint(coins, 1, "Again to confirm") ? "the repeat confirmed on a removed object" : "";
	     }},
	    {"ConversationActor", "the guest's shopping actor of a conversation, usecode removes the actor",
	     [](World_leave& t) -> std::string {
		     Actor* npc = t.gwin().npc_by_number(1);
		     if (npc == nullptr || npc->get_chunk() == nullptr) {
			     return "no NPC in the world";
		     }
		     Usecode_machine* machine = t.gwin().get_usecode();
		     machine->guest_purchase_actor = npc;
		     t.usecode_removes(npc);
		     t.pass();
		     const bool kept = machine->guest_purchase_actor != nullptr;
		     machine->guest_purchase_actor = nullptr;
		     return kept ? "the conversation still holds the removed actor" : "";
	     }},
};

class World_leave_holders : public World_leave, public testing::WithParamInterface<Holder_case> {};

TEST_P(World_leave_holders, TheHolderLetsGoOfAnObjectThatLeavesTheWorld) {
	const Holder_case& c = GetParam();
	EXPECT_EQ(c.run(*this), "") << c.holder;
}

INSTANTIATE_TEST_SUITE_P(Every_holder, World_leave_holders, testing::ValuesIn(holder_cases),
                         [](const testing::TestParamInfo<Holder_case>& info) { return std::string(info.param.name); });

// A gump held by a drag is off the handler's list: closing every gump closes
// it too, rather than leave it to come back at the drop.
TEST_F(World_leave, AGumpHeldByADragClosesWithAllTheOthers) {
	Gump* gump = nullptr;
	int x = 0;
	int y = 0;
	ASSERT_EQ(drag_bag_gump(gump, x, y), "");
	const Game_object* bag = gump->get_container();
	gumps().close_all_gumps(false);
	gwin().end_drag(x, y, true);
	pass();
	EXPECT_EQ(gumps().find_gump(bag, c_any_shapenum), nullptr) << "the closed gump came back at the drop";
	EXPECT_FALSE(gumps().gumps_open(true));
}
} // namespace world_leave_cases
