// Recorded input on the synthetic games through the program's own main
// loop: in Serpent Isle a double click on the Avatar opens its paper doll,
// and the ring dragged out of the bag the Avatar carries onto the figure is
// readied in the nearest empty spot; in Black Gate the same ring, worn, shows
// in the actor gump; the spell book, double-clicked in the bag, opens on its
// bookmark's page, a corner click turns the page, and a double click on a
// spell the Avatar has the reagents for casts it (mana and reagents taken,
// every gump closed). The frames at the marks match the pictures kept beside
// this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/screen_points.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/actor_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/jawbone_gump.h"
#include "gumps/paperdoll_gump.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_window8.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/jawbone_object.h"
#include "objs/spellbook_object.h"
#include "shapes/shape_library.h"
#include "support/gump_art.h"
#include "support/input_replay.h"
#include "support/shape_data_fixtures.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;
namespace sp = test_support::synthetic_paperdoll;

namespace {
// The bag is readied away from the ring's spot.
constexpr int bag_spot = 2;
// The book: spells 9 (circle 1) and 17 (circle 2), bookmarked at 9.
constexpr int marked_spell = 9;
constexpr int cast_spell = 17;
constexpr int start_mana = 30;
// Where the bag's gump is moved, so that what it holds shows clear of the
// Avatar and of the gumps the replays open.
constexpr int bag_gump_x = 200;
constexpr int bag_gump_y = 14;

// The side of the actor gump's square picture.
constexpr int actor_gump_side = 150;

// Objects made by the set-up, kept alive by the world once placed.
struct Kept {
	std::vector<Game_object_shared> made;
	Game_object* bag = nullptr;
	Game_object* ring = nullptr;
	Spellbook_object* book = nullptr;
};
Kept kept;
// What the set-up found wrong with a recorded point; the check fails on it.
std::string misplaced;

Gump_handler& handler(Game_window& gwin) {
	return *gwin.get_gump_handler();
}

template <class Kind> Kind* open_gump(Game_window& gwin) {
	for (const Gump_handler::Node& node : handler(gwin).get_open_gumps()) {
		if (auto* found = dynamic_cast<Kind*>(node.get())) {
			return found;
		}
	}
	return nullptr;
}

// The window point of the replay's n-th mouse event of the type (a press,
// a release).
std::pair<int, int> button_point(const std::vector<Replay_step>& steps, uint32_t type, int n) {
	for (const Replay_step& step : steps) {
		if (step.event.type == type && n-- == 0) {
			return {static_cast<int>(step.event.button.x), static_cast<int>(step.event.button.y)};
		}
	}
	return {-1, -1};
}
std::pair<int, int> press_point(const std::vector<Replay_step>& steps, int n) {
	return button_point(steps, SDL_EVENT_MOUSE_BUTTON_DOWN, n);
}
std::pair<int, int> release_point(const std::vector<Replay_step>& steps, int n) {
	return button_point(steps, SDL_EVENT_MOUSE_BUTTON_UP, n);
}

// The gump under a window point and the point in the gump's own
// coordinates, as a click there reaches it.
Gump* gump_at_window_point(Game_window& gwin, std::pair<int, int> at, int& gx, int& gy) {
	int x = 0;
	int y = 0;
	window_point_to_game(static_cast<float>(at.first), static_cast<float>(at.second), x, y);
	Gump* gump = handler(gwin).find_gump_at(x, y, true);
	if (gump != nullptr) {
		handler(gwin).translate_point(gump, x, y, gx, gy);
	} else {
		gx = x;
		gy = y;
	}
	return gump;
}

// What a double click at the window point uses: the object under it in the
// gump there, else in the world.
Game_object* object_at_window_point(Game_window& gwin, std::pair<int, int> at) {
	int x = 0;
	int y = 0;
	if (Gump* gump = gump_at_window_point(gwin, at, x, y)) {
		return gump->find_object(x, y);
	}
	return gwin.object_at_screen_point(x, y);
}

std::pair<int, int> window_point_of(Game_window& gwin, const Gump& gump, int x, int y);
std::string point_text(std::pair<int, int> at);

void expect_at(Game_window& gwin, std::pair<int, int> at, const Game_object* obj, const std::string& what) {
	gwin.paint_all();
	const Game_object* found = object_at_window_point(gwin, at);
	if (found == obj) {
		return;
	}
	misplaced += "the recorded point " + point_text(at) + " does not find " + what + " but " +
	             (found != nullptr ? "shape " + std::to_string(found->get_shapenum()) : "nothing");
	for (const Gump_handler::Node& node : handler(gwin).get_open_gumps()) {
		if (node->get_container() != nullptr && node->get_container() == obj->get_owner()) {
			const Gump::Rect r = node->get_object_rect(obj);
			misplaced +=
			    ", and it shows at " + point_text(window_point_of(gwin, *node.get(), r.x + r.w / 2, r.y + r.h / 2));
		}
	}
	misplaced += "\n";
}

// The window point where the gump shows its own point (x, y).
std::pair<int, int> window_point_of(Game_window& gwin, const Gump& gump, int x, int y) {
	const Gump::Layer_slot& slot = gump.layer_slot(0);
	int wx = -1;
	int wy = -1;
	gwin.get_win()->layer_to_screen(slot.layer, x - slot.origin_x, y - slot.origin_y, wx, wy);
	return {wx, wy};
}

std::string point_text(std::pair<int, int> at) {
	return "(" + std::to_string(at.first) + ", " + std::to_string(at.second) + ")";
}

// The recorded point reaches the button of the gump.
void expect_button_at(Game_window& gwin, std::pair<int, int> at, const Gump& gump, const Gump_button* button,
                      const std::string& what) {
	int x = 0;
	int y = 0;
	if (button == nullptr) {
		misplaced += "no " + what + "\n";
		return;
	}
	if (gump_at_window_point(gwin, at, x, y) != &gump ||
	    gump_at_window_point(gwin, at, x, y)->on_button(x, y) != button) {
		const Gump_widget::Rect r = button->get_rect();
		misplaced += "the recorded point " + point_text(at) + " does not reach " + what + ", which shows at " +
		             point_text(window_point_of(gwin, gump, r.x + r.w / 2, r.y + r.h / 2)) + "\n";
	}
}

int misplaced_points() {
	if (misplaced.empty()) {
		return 0;
	}
	std::cout << misplaced;
	return 5;
}

void empty_spots(Actor& avatar) {
	for (int spot = 0; spot < Actor::num_spots; ++spot) {
		if (Game_object* held = avatar.object_in_spot(spot)) {
			avatar.remove(held);
		}
	}
}

Game_object* make(Game_object_shared obj) {
	kept.made.push_back(obj);
	return obj.get();
}

// The Avatar free to act: the synthetic Black Gate Avatar starts held still
// by its record, and the mouse acts only for a free one.
void free_avatar(Actor& avatar) {
	avatar.clear_flag(Actor::bg_dont_move);
}

// The bag, readied by the Avatar, its gump open where the replays expect it.
void carry_open_bag(Game_window& gwin) {
	Actor& avatar = *gwin.get_main_actor();
	kept.bag = make(Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0));
	if (!avatar.add_readied(kept.bag, bag_spot, true, true)) {
		misplaced += "the Avatar does not take the bag\n";
	}
	handler(gwin).add_object_gump(kept.bag, game_shape("gumps/bag"));
	if (Gump* gump = handler(gwin).find_gump(kept.bag, game_shape("gumps/bag"))) {
		gump->set_pos(bag_gump_x, bag_gump_y);
	}
	gwin.set_all_dirty();
}

void put_in_bag(Game_object* obj) {
	if (!kept.bag->add(obj, true)) {
		misplaced += "the bag does not take shape " + std::to_string(obj->get_shapenum()) + "\n";
	}
}

std::vector<Replay_step> replay(const std::string& name) {
	return parse_replay(read_text(std::string(Engine_data::source_root) + "/tests/gumps/replays/" + name + ".txt"));
}

std::string inventory_replay_golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden";
}

// The game of the inventory scene, the party standing still.
Replay_options scene_options(int game) {
	Replay_options options;
	options.game = game;
	options.party_follows = false;
	options.grow = [](Synthetic_game& scene) { scene.add_inventory_scene(); };
	return options;
}

Game_object* make_ring() {
	kept.ring = make(Game_object::create<Ireg_game_object>(ws::coins, sp::ring_frame, 0, 0, 0));
	return kept.ring;
}

TEST(Inventory_replay, TheRingDraggedOntoThePaperDollIsReadiedInTheNearestEmptySpot) {
	const std::vector<Replay_step> steps = replay("paperdoll_ring");
	Temp_dir dir;
	Replay_options options = scene_options(SERPENT_ISLE);
	options.prepare = [&steps](Game_window& gwin) {
		Actor& avatar = *gwin.get_main_actor();
		empty_spots(avatar);
		carry_open_bag(gwin);
		put_in_bag(make_ring());
		expect_at(gwin, press_point(steps, 0), &avatar, "the Avatar");
		expect_at(gwin, press_point(steps, 2), kept.ring, "the ring in the bag");
	};
	// Once the doll is open: the drop point of the drag is nearest the
	// ring's spot.
	options.at_mark = [&steps](Game_window& gwin, const std::string& mark) {
		const auto* doll = open_gump<Paperdoll_gump>(gwin);
		if (mark != "paperdoll_open") {
			return;
		}
		if (doll == nullptr) {
			misplaced += "no paper doll at paperdoll_open\n";
			return;
		}
		int x = 0;
		int y = 0;
		const std::pair<int, int> drop = release_point(steps, 2);
		if (gump_at_window_point(gwin, drop, x, y) != doll || doll->find_closest(x, y, true) != sp::ring_spot) {
			int dx = 0;
			int dy = 0;
			Paperdoll_gump::drop_point(sp::ring_spot, dx, dy);
			misplaced += "the recorded drop point " + point_text(drop) +
			             " is not nearest the ring's spot, which lies at " +
			             point_text(window_point_of(gwin, *doll, doll->get_x() + dx, doll->get_y() + dy)) + "\n";
		}
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		Actor& avatar = *gwin.get_main_actor();
		if (misplaced_points() != 0) {
			return 5;
		}
		if (open_gump<Paperdoll_gump>(gwin) == nullptr) {
			std::cout << "no paper doll open" << std::endl;
			return 3;
		}
		for (int spot = 0; spot < Actor::num_spots; ++spot) {
			if (const Game_object* held = avatar.object_in_spot(spot)) {
				std::cout << "spot " << spot << ": shape " << held->get_shapenum() << std::endl;
			}
		}
		if (avatar.object_in_spot(sp::ring_spot) != kept.ring) {
			return 4;
		}
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, dir.str() + "/shots", inventory_replay_golden_dir());
}

TEST(Inventory_replay, TheActorGumpOfBlackGateShowsTheWornRing) {
	const std::vector<Replay_step> steps = replay("actor_gump_ring");
	Temp_dir dir;
	Replay_options options = scene_options(BLACK_GATE);
	options.prepare = [&steps](Game_window& gwin) {
		Actor& avatar = *gwin.get_main_actor();
		// The actor gump's picture holds its twelve places and its buttons.
		set_solid_frames(shape_file_gumps, avatar.inventory_gump_shape(),
		                 {{actor_gump_side, actor_gump_side, 0, 0, 12}});
		free_avatar(avatar);
		empty_spots(avatar);
		if (!avatar.add_readied(make_ring(), sp::ring_spot, true, true)) {
			misplaced += "the ring is not worn\n";
		}
		expect_at(gwin, press_point(steps, 0), &avatar, "the Avatar");
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		if (misplaced_points() != 0) {
			return 5;
		}
		auto* gump = open_gump<Actor_gump>(gwin);
		if (gump == nullptr || open_gump<Paperdoll_gump>(gwin) != nullptr) {
			std::cout << "no actor gump open" << std::endl;
			return 3;
		}
		const Gump::Rect place = gump->get_object_rect(kept.ring);
		const Gump::Rect whole = gump->get_rect();
		std::cout << "the ring at " << place.x << "," << place.y << " " << place.w << "x" << place.h << "; the gump at "
		          << whole.x << "," << whole.y << " " << whole.w << "x" << whole.h << std::endl;
		// Within the gump's picture, and found there.
		const bool inside = place.x >= whole.x && place.y >= whole.y && place.x + place.w <= whole.x + whole.w &&
		                    place.y + place.h <= whole.y + whole.h;
		if (place.w <= 0 || !inside || gump->find_object(place.x + place.w / 2, place.y + place.h / 2) != kept.ring) {
			return 4;
		}
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, dir.str() + "/shots", inventory_replay_golden_dir());
}

// The book's pictures: a double page of 180 x 110, the spell icons
// (8 x 8, one frame a circle), the corners, the bookmark and the turning
// page; its shape opens the book's gump.
void draw_spellbook_art() {
	const int book = game_shape("gumps/spellbook");
	set_solid_frames(shape_file_gumps, book, {{180, 110, 0, 0, 4}});
	for (int k = 0; k < 8; ++k) {
		std::vector<Solid_frame> circles(9, Solid_frame{8, 8, 0, 0, static_cast<uint8_t>(11 + k)});
		set_solid_frames(shape_file_gumps, 33 + k, circles);
	}
	set_solid_frames(shape_file_gumps, 41, std::vector<Solid_frame>(3, Solid_frame{40, 40, 0, 0, 6}));
	set_solid_frames(shape_file_gumps, 42, {{5, 12, 0, 0, 5}});
	set_solid_frames(shape_file_gumps, 44, {{10, 10, 0, 0, 2}});
	set_solid_frames(shape_file_gumps, 45, {{10, 10, 0, 0, 3}});
}

TEST(Inventory_replay, TheSpellBookOpensOnItsBookmarkTurnsAndCasts) {
	const std::vector<Replay_step> steps = replay("spellbook_cast");
	Temp_dir dir;
	Replay_options options = scene_options(BLACK_GATE);
	// The book's shape (the lamp's) opens the spell book's gump.
	options.grow = [](Synthetic_game& game) {
		game.add_inventory_scene();
		game.world().folders().write_patch(
		    "container.dat", binary_table({binary_record(ws::lamp, 4, {{2, static_cast<uint8_t>(43)}})}, 1));
	};
	static int reagents_before = 0;
	options.prepare = [&steps](Game_window& gwin) {
		draw_spellbook_art();
		Actor& avatar = *gwin.get_main_actor();
		free_avatar(avatar);
		empty_spots(avatar);
		avatar.set_property_value(Actor::mana, start_mana);
		// Enough experience for the third circle.
		avatar.set_property_value(Actor::exp, 100);
		carry_open_bag(gwin);
		std::array<unsigned char, 9> spells{};
		spells[static_cast<size_t>(marked_spell / 8)] |= static_cast<unsigned char>(1u << (marked_spell % 8));
		spells[static_cast<size_t>(cast_spell / 8)] |= static_cast<unsigned char>(1u << (cast_spell % 8));
		auto book = Game_object::create<Spellbook_object>(ws::lamp, 0, 0, 0, 0, spells.data(),
		                                                  static_cast<unsigned char>(marked_spell));
		kept.book = book.get();
		make(book);
		for (int frame = 0; frame < 11; ++frame) {
			put_in_bag(make(Game_object::create<Ireg_game_object>(Spellbook_object::reagent_shape, frame, 0, 0, 0)));
		}
		put_in_bag(kept.book);
		reagents_before = avatar.count_contents(Spellbook_object::reagent_shape, c_any_qual, c_any_framenum);
		expect_at(gwin, press_point(steps, 0), kept.book, "the book in the bag");
	};
	// At each mark, the page shown and where the next click lands.
	options.at_mark = [&steps](Game_window& gwin, const std::string& mark) {
		const auto* book = open_gump<Spellbook_gump>(gwin);
		if (mark == "spellbook_cast") {
			return;
		}
		const int page = mark == "spellbook_open" ? marked_spell / 8 : cast_spell / 8;
		if (book == nullptr || book->get_page() != page) {
			misplaced += "at " + mark + " the book is not open on page " + std::to_string(page) + "\n";
			return;
		}
		if (mark == "spellbook_open") {
			expect_button_at(gwin, press_point(steps, 2), *book, book->get_right_page(), "the right page's corner");
		} else {
			expect_button_at(gwin, press_point(steps, 3), *book, book->get_spell_button(cast_spell),
			                 "the spell's icon");
		}
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		if (misplaced_points() != 0) {
			return 5;
		}
		Actor& avatar = *gwin.get_main_actor();
		const int mana = avatar.property_value(Actor::mana);
		const int reagents = avatar.count_contents(Spellbook_object::reagent_shape, c_any_qual, c_any_framenum);
		const int used = __builtin_popcount(kept.book->reagent_mask(cast_spell));
		std::cout << "mana " << mana << ", reagents " << reagents << " of " << reagents_before << " (the spell uses "
		          << used << "); gumps open " << handler(gwin).get_open_gumps().size() << std::endl;
		if (handler(gwin).gumps_open(true)) {
			return 3;
		}
		if (mana != start_mana - cast_spell / 8 || used == 0 || reagents != reagents_before - used) {
			return 4;
		}
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, dir.str() + "/shots", inventory_replay_golden_dir());
}

// Serpent Isle's jawbone in the bag, holding teeth 0, 8 and 9 (which
// overlap), opens at a double click with each tooth in its place.
TEST(Inventory_replay, TheJawboneInTheBagOpensWithItsTeeth) {
	namespace wf = world_files_shape;
	static constexpr std::array<int, 3> teeth{0, 8, 9};
	constexpr int jaw_side = 110;
	const std::vector<Replay_step> steps = replay("jawbone_teeth");
	Temp_dir dir;
	Replay_options options = scene_options(SERPENT_ISLE);
	options.grow = [](Synthetic_game& game) {
		game.add_inventory_scene();
		game.world().folders().write_patch(
		    "container.dat",
		    binary_table({binary_record(wf::jawbone, 4, {{2, static_cast<uint8_t>(game_shape("gumps/jawbone"))}})}, 1));
	};
	static Jawbone_object* jaw = nullptr;
	options.prepare = [&steps](Game_window& gwin) {
		// Each tooth's picture a square of its own colour.
		std::vector<Solid_frame> pictures;
		for (int n = 0; n < Jawbone_gump::num_places; ++n) {
			pictures.push_back({12, 12, 0, 0, static_cast<uint8_t>(100 + n)});
		}
		set_solid_frames(shape_file_gumps, game_shape("gumps/tooth"), pictures);
		// The jaw's picture holds every tooth's place.
		set_solid_frames(shape_file_gumps, game_shape("gumps/jawbone"), {{jaw_side, jaw_side, 0, 0, 12}});
		Actor& avatar = *gwin.get_main_actor();
		empty_spots(avatar);
		carry_open_bag(gwin);
		auto made = Game_object::create<Jawbone_object>(wf::jawbone, 0, 0, 0, 0);
		jaw = made.get();
		make(made);
		for (const int frame : teeth) {
			if (!jaw->add(make(Game_object::create<Ireg_game_object>(wf::tooth, frame, 0, 0, 0)), true)) {
				misplaced += "the jawbone does not take tooth " + std::to_string(frame) + "\n";
			}
		}
		put_in_bag(jaw);
		expect_at(gwin, press_point(steps, 0), jaw, "the jawbone in the bag");
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		if (misplaced_points() != 0) {
			return 5;
		}
		auto* gump = open_gump<Jawbone_gump>(gwin);
		if (gump == nullptr) {
			std::cout << "no jawbone gump open" << std::endl;
			return 3;
		}
		// Each tooth where its place says; of the overlapping pair, the later.
		for (const int frame : teeth) {
			int x = 0;
			int y = 0;
			Jawbone_gump::tooth_place(frame, x, y);
			const Game_object* found = gump->find_object(gump->get_x() + x + 1, gump->get_y() + y + 1);
			std::cout << "tooth " << frame << ": " << (found != nullptr ? found->get_framenum() : -1) << std::endl;
			if (found == nullptr || found != jaw->tooth_in_slot(frame)) {
				return 4;
			}
		}
		// Where 8 and 9 overlap, 9 lies on top and is found.
		int x9 = 0;
		int y9 = 0;
		Jawbone_gump::tooth_place(9, x9, y9);
		const Game_object* top = gump->find_object(gump->get_x() + x9, gump->get_y() + y9 + 1);
		return top == jaw->tooth_in_slot(9) ? 0 : 4;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, dir.str() + "/shots", inventory_replay_golden_dir());
}
} // namespace
