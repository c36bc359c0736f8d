// The map displays of a running synthetic game on the dummy driver: the
// map sprite in its own layer while the wait for a click holds usecode,
// the Avatar's cross only with a sextant carried outdoors, and the layer
// gone afterwards.
#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "audio/midi_drivers/midi_driver.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "objs/object_sfx.h"
#include "support/archive_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/render_layer.h"
#include "input/wait_for_click.h"
#include "objs/ireg_game_object.h"
#include "shapes/palette.h"
#include "support/captured_output.h"
#include "support/scene_fixtures.h"
#include "support/golden_picture.h"
#include "world/timer_queue.h"
#include "world/world_map.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"
#include "support/usecode_assembler.h"
#include "actors/party_roster.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "usecode/map_painters.h"
#include "usecode/ucinternal.h"

#include <SDL3/SDL.h>
#include "files/ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace test_support;

namespace {
// Ends in a slash because the tests append a bare file name such as map_with_cross.png to it.
const std::string map_display_golden_dir = std::string(Engine_data::source_root) + "/tests/usecode/golden/";
constexpr int map_sprite = 22; // "sprites/map" of the games' tables
constexpr int map_size = 200;
constexpr int sextant = 650;
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);

// Sprites 0 .. 60, each a map of map_size pixels square: colour 12 with a
// border of colour 3.
Bytes map_sprites() {
	// A 'c' in the art is colour 12 and a '3' is colour 3. The loop writes all four edges in one
	// pass, so the corners are set twice with the same value.
	Art art(map_size, std::string(map_size, 'c'));
	for (int i = 0; i < map_size; i++) {
		art[0][static_cast<size_t>(i)] = '3';
		art[map_size - 1][static_cast<size_t>(i)] = '3';
		art[static_cast<size_t>(i)][0] = '3';
		art[static_cast<size_t>(i)][map_size - 1] = '3';
	}
	const Bytes entry = rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)});
	// All 61 entries are the same picture. A test can therefore tell that a map was shown, but not
	// which one, from its pixels.
	return shape_archive(std::vector<Bytes>(61, entry));
}

// These numbers must agree with the function headers in the script text below, which spells its
// values out as literals. The same holds for the sextant's 650 and the slider's field 3.
constexpr int quest_start = 0x500;
constexpr int quest_return = 0x501;
constexpr int map_display_orrery_shape = 765;
constexpr int map_display_planet_shape = 988;
constexpr int slider_field = 3;

// The quest, Black Gate's slots: the first part hires NPC 4, gives the
// party a sextant, shows the map and saves the Avatar's place; the second
// brings the party back to it, sets the orrery at the item's place to
// state 4 and puts the item's gump slider at 42.
std::string quest_usecode() {
	// Arguments are pushed last first: before calli 0xe1 the pushes 42, 3, itemref give the item,
	// field 3 and the value 42. The result of callis 0x18 stays on the stack, above the 4 pushed
	// earlier, and so becomes the first argument of calli 0x63.
	return R"(function 0x500
  args 1
  code
    pushi -4
    calli 0x1e 1
    pushi 0
    pushi 0
    pushi -359
    pushi 650
    pushi 1
    calli 0x2c 5
    calli 0x48 0
    pushi -356
    calli 0xba 1
    ret
end
function 0x501
  args 1
  code
    pushi 1
    pushi -356
    calli 0xbb 2
    pushi 4
    push itemref
    callis 0x18 1
    calli 0x63 2
    pushi 42
    pushi 3
    push itemref
    calli 0xe1 3
    ret
end
)";
}

// The least gump that can carry a slider for an item. It is tied to the object it shows, which is
// how the script's slider call, given just the item, can reach it.
class Quest_gump : public Gump {
public:
	explicit Quest_gump(Game_object* shown) : Gump(shown, 0) {}
};

// What the wait saw: the map layer's pixels and the composed frame.
struct Seen {
	// Must point at the running game's window before a wait can call take(), which uses it
	// unchecked. The members are static because the observer is a lambda without captures, and so
	// they also outlast a single test.
	static inline Image_window8* win = nullptr;
	static inline int waits = 0;
	static inline bool layer_shown = false;
	static inline std::vector<std::pair<int, int>> cross;
	static inline Picture frame;
	static void take() {
		// The count adds up over a test, while the other members are overwritten and describe the
		// latest wait alone.
		waits++;
		frame = composed_frame(*win);
		// Cleared before the layers are looked at, so that a wait without a map layer reports an
		// empty cross and no layer rather than what the previous wait saw.
		cross.clear();
		layer_shown = false;
		for (int i = 0; i < 64; i++) {
			const Render_layer* layer = win->get_layer(i);
			if (layer == nullptr || layer->name != "map" || layer->buffer == nullptr) {
				continue;
			}
			layer_shown = layer->visible;
			for (int y = 0; y < layer->height; y++) {
				for (int x = 0; x < layer->width; x++) {
					// Works as long as the cross colour is neither 12 nor 3, the two colours of
					// the sprites. The scan goes row by row, so the pixels are collected ordered
					// by y and then by x.
					if (layer->buffer->get_pixel8(x, y) == Paint_map::cross_colour) {
						cross.emplace_back(x, y);
					}
				}
			}
		}
	}
};

// Starts a synthetic game and hooks the wait for a click, so that a display intrinsic called
// straight from a test returns without a player and leaves what was on screen in Seen.
class Map_display : public testing::Test {
protected:
	explicit Map_display(bool with_quest = false) : g(BLACK_GATE, Synthetic_view::shown) {
		// The files and the townsperson are put in place before g.start(), so that the game finds
		// them when it starts.
		g.world().folders().write_static("sprites.vga", map_sprites());
		if (with_quest) {
			g.add_townsperson(3, 3);
			g.world().folders().write_patch("usecode", assemble_usecode(quest_usecode()));
		}
		g.window().get_pal()->set_fades_enabled(false);
		g.start();
		g.window().get_pal()->fade(0, true, -1);
		SDL_PumpEvents();
		// Events left in the queue could end a wait early, so it is emptied before the first
		// display.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Seen::win = g.window().get_win();
		// Seen outlives the fixture, so the count of an earlier test in the same process has to be
		// reset here.
		Seen::waits = 0;
		wait_for_click_observer = [] { Seen::take(); };
		// No event comes: each wait ends by itself.
		wait_for_click_idle_limit_ms = 50;
	}
	// The observer and the idle limit are globals. They are put back here, while g still exists;
	// an observer left in place would later read a window pointer from a game that is gone.
	~Map_display() override {
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	Usecode_internal& machine() { return *static_cast<Usecode_internal*>(g.window().get_usecode()); }
	// Calls a handler directly, without running a usecode function. At most 13 arguments fit; the
	// slots not given keep default values, and the count passed on tells the handler how many were
	// given.
	void call(Uc_value (Usecode_internal::*h)(Uc_value*, int), std::vector<Uc_value> args = {}) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		(machine().*h)(parms, static_cast<int>(args.size()));
	}
	int call_int(Uc_value (Usecode_internal::*h)(Uc_value*, int), std::vector<Uc_value> args = {}) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine().*h)(parms, static_cast<int>(args.size())).to_int();
	}
	// Looks the layer up by name in the same 64 slots that take() scans. Called after a display
	// has returned, it shows whether the map's layer was taken down again.
	bool map_layer_left() const {
		for (int i = 0; i < 64; i++) {
			const Render_layer* layer = Seen::win->get_layer(i);
			if (layer != nullptr && layer->name == "map") {
				return true;
			}
		}
		return false;
	}

	Synthetic_game g;
};

// Changes one condition at a time: outdoors without a sextant, indoors with one, then outdoors
// with one. Here a roof lift of 255 stands for the open sky and 20 for a roof overhead.
TEST_F(Map_display, TheAvatarsCrossNeedsASextantAndTheOpenSky) {
	Actor* avatar = g.window().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	g.window().set_roof_lift(255);
	call(&Usecode_internal::display_map);
	ASSERT_EQ(Seen::waits, 1);
	EXPECT_TRUE(Seen::layer_shown);
	EXPECT_TRUE(Seen::cross.empty()) << "no sextant";
	EXPECT_FALSE(map_layer_left());

	auto sextant_obj = Game_object::create<Ireg_game_object>(sextant, 0, 0, 0, 0);
	ASSERT_TRUE(avatar->add(sextant_obj.get(), true));
	g.window().set_roof_lift(20);
	call(&Usecode_internal::display_map);
	EXPECT_TRUE(Seen::cross.empty()) << "indoors";

	g.window().set_roof_lift(255);
	call(&Usecode_internal::display_map);
	// One wait for each of the three display_map calls, including the two that drew no cross.
	ASSERT_EQ(Seen::waits, 3);
	const Tile_pos t = avatar->get_tile_pos();
	const auto [px, py] = Paint_map::place_pixel(t.x, t.y);
	std::vector<std::pair<int, int>> want;
	for (int y = py - 2; y <= py + 2; y++) {
		want.emplace_back(px, y);
	}
	// The centre is already in the list from the vertical bar, so it is skipped here: 5 + 5 - 1 =
	// 9 pixels.
	for (int x = px - 2; x <= px + 2; x++) {
		if (x != px) {
			want.emplace_back(x, py);
		}
	}
	// Puts the expected pixels into the scan order of take(), since the vectors are compared
	// element by element. With the centre at (100, 50) the order is (100, 48), (100, 49), (98, 50)
	// to (102, 50), (100, 51), (100, 52).
	std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
	EXPECT_EQ(Seen::cross, want);
	expect_golden(Seen::frame, map_display_golden_dir + "map_with_cross.png");
	EXPECT_FALSE(map_layer_left());

	// A map sprite by number shows its place only when asked.
	call(&Usecode_internal::display_map_ex, {Uc_value(map_sprite), Uc_value(0)});
	// The sextant is still carried and the sky still open, so it is the second argument, 0, that
	// keeps the cross away.
	EXPECT_TRUE(Seen::cross.empty());
	call(&Usecode_internal::display_map_ex, {Uc_value(map_sprite), Uc_value(1)});
	EXPECT_EQ(Seen::cross.size(), 9u);
	EXPECT_EQ(Seen::waits, 5);
}

class Quest : public Map_display {
protected:
	// The flag has to go through the base constructor, because the quest's usecode and the
	// townsperson must exist before the game starts there.
	Quest() : Map_display(true) {}
};

TEST_F(Quest, AQuestHiresGivesShowsTheMapAndBringsThePartyBack) {
	Game_window& gwin = g.window();
	Actor* avatar = gwin.get_main_actor();
	Actor* townsperson = gwin.npc_by_number(4);
	ASSERT_NE(avatar, nullptr);
	ASSERT_NE(townsperson, nullptr);
	gwin.set_roof_lift(255);
	const Tile_pos home = avatar->get_tile_pos();

	// No item is passed, as this function never uses itemref; the second one does and is given the
	// bag.
	machine().run_function(quest_start, nullptr, 1);
	// Hired: in the party, following.
	const std::vector<int> members = gwin.get_party_roster().numbers();
	EXPECT_NE(std::find(members.begin(), members.end(), 4), members.end());
	EXPECT_EQ(townsperson->get_schedule_type(), 31);
	// The sextant went to the party, and so the map shows the cross.
	int sextants = avatar->count_contents(sextant, c_any_qual, c_any_framenum);
	// Sums over the Avatar and the members, because it does not matter who was handed the sextant,
	// just that the party holds exactly one.
	for (int n : members) {
		sextants += gwin.npc_by_number(n)->count_contents(sextant, c_any_qual, c_any_framenum);
	}
	EXPECT_EQ(sextants, 1);
	ASSERT_EQ(Seen::waits, 1);
	EXPECT_EQ(Seen::cross.size(), 9u);
	expect_golden(Seen::frame, map_display_golden_dir + "quest_map.png");
	EXPECT_EQ(machine().get_saved_pos(), home);
	EXPECT_EQ(machine().get_saved_map(), 0);

	// Far away, the second part brings the party back.
	gwin.teleport_party(Tile_pos(home.x + 40, home.y + 30, 0), true, -1, true);
	// Without this check a teleport that did nothing would let the return below pass unnoticed.
	// The move of 40 and 30 tiles is also well over the 8 tiles allowed for the companion.
	ASSERT_NE(avatar->get_tile_pos(), home);
	auto bag = Game_object::create<Container_game_object>(world_shape::bag, 0, 0, 0, 0);
	const Tile_pos centre(home.x + 40, home.y + 30, 0);
	bag->move(centre.x, centre.y - 12, 0);
	auto orrery = Game_object::create<Ireg_game_object>(map_display_orrery_shape, 0, 0, 0, 0);
	// On the same tile as the bag, since the script takes the place for the planets from the bag
	// passed as its item.
	orrery->move(centre.x, centre.y - 12, 0);
	auto gump = std::make_unique<Quest_gump>(bag.get());
	Dynamic_slider_info range;
	range.field_id = slider_field;
	range.x = 10;
	range.y = 10;
	range.max = 100;
	// Starts away from 42, so that the final value can have come from the script alone.
	range.value = 5;
	range.usecode = -1;
	// The gump owns the slider and is itself moved into the handler on the next line. This plain
	// pointer is therefore good just until the gumps are closed at the end of the test.
	auto* slider = static_cast<Dynamic_slider*>(gump->add_elem(std::make_unique<Dynamic_slider>(gump.get(), range)));
	gwin.get_gump_handler()->add_gump(std::move(gump));

	machine().run_function(quest_return, bag.get(), 1);
	EXPECT_EQ(avatar->get_tile_pos(), home);
	EXPECT_LE(townsperson->distance_to(*avatar), 8) << "the new member came along";
	Game_object_vector planets;
	orrery->search_nearby(planets, map_display_planet_shape, 24, 0, c_any_qual, c_any_framenum);
	ASSERT_EQ(planets.size(), 8u);
	for (Game_object* p : planets) {
		// Of the eight planets the one with frame 0 has its tile checked: 2 less in x and 3 more
		// in y than the orrery.
		if (p->get_framenum() == 0) {
			EXPECT_EQ(p->get_tile_pos(), Tile_pos(centre.x - 2, centre.y - 12 + 3, 0));
		}
	}
	EXPECT_EQ(slider->get_value(), 42);
	// The gump goes before the bag it shows, and after the last use of the slider pointer.
	gwin.get_gump_handler()->close_all_gumps(true);
	for (Game_object* p : planets) {
		p->remove_self();
	}
	orrery->remove_self();
	bag->remove_self();
}

TEST_F(Map_display, SerpentIsleMapsAndDistantViews) {
	g.window().set_roof_lift(255);
	// The argument picks the map: 6 is refused without a wait, a text falls back to the main map,
	// and 3 is shown. The running count of waits tells a refusal from a display.
	call(&Usecode_internal::si_display_map, {Uc_value(6)});
	EXPECT_EQ(Seen::waits, 0) << "no sixth map";
	call(&Usecode_internal::si_display_map, {Uc_value("main")});
	EXPECT_EQ(Seen::waits, 1) << "a text shows the main map";
	call(&Usecode_internal::si_display_map, {Uc_value(3)});
	EXPECT_EQ(Seen::waits, 2);
	EXPECT_TRUE(Seen::layer_shown);
	EXPECT_FALSE(map_layer_left());

	Actor* avatar = g.window().get_main_actor();
	const Tile_pos t = avatar->get_tile_pos();
	call(&Usecode_internal::display_area, {Uc_value::make_ints({t.x, t.y})});
	EXPECT_EQ(Seen::waits, 2) << "a position needs three elements";
	test_support::Captured_stream err(std::cerr);
	// The fourth element names the map. Number 300 is reported on the error stream and shows
	// nothing, while the -1 further down is accepted and leaves the game on map 0.
	call(&Usecode_internal::display_area, {Uc_value::make_ints({t.x + 50, t.y, 0, 300})});
	EXPECT_EQ(Seen::waits, 2);
	EXPECT_NE(err.text().find("display_area: map 300 does not exist"), std::string::npos);
	call(&Usecode_internal::display_area, {Uc_value::make_ints({t.x + 50, t.y, 0, -1})});
	EXPECT_EQ(Seen::waits, 3);
	EXPECT_EQ(g.window().get_map()->get_num(), 0);
	// Afterwards the view is on the Avatar again.
	const int w = g.window().get_game_width() / c_tilesize;
	// The scroll position is the left edge of the view, so half the width in tiles is added to get
	// its middle: a view 40 tiles wide scrolled to 100 is centred on 120. One tile of slack allows
	// for rounding.
	EXPECT_NEAR(g.window().get_scrolltx() + w / 2, t.x, 1);
}

TEST_F(Map_display, AnAvailableSceneRunsWithTheTimersHeld) {
	g.world().folders().write_patch("quest.flx", Bytes{0});
	g.world().folders().write_patch("quest_info.txt", std::string("% empty\n"));
	Timer_queue& queue = *g.window().get_tqueue();
	// Taken as the base line: a scene may pause the queue while it plays, but each pause has to be
	// matched by a resume before the call returns.
	const int pauses = queue.get_pause_count();
	// A scene played to its end holds the last picture half a second of the
	// engine clock: on a hand-stepped clock that shows it ran.
	Ticks::Manual_clock clock(1000);
	// The same scene is asked for with one, two and three arguments, and has to run in each form.
	for (const std::vector<Uc_value>& args : {std::vector<Uc_value>{Uc_value("quest")},
	                                          std::vector<Uc_value>{Uc_value("quest"), Uc_value(0)},
	                                          std::vector<Uc_value>{Uc_value("quest"), Uc_value(1), Uc_value(0)}}) {
		const uint64_t before = clock.now();
		call(&Usecode_internal::play_scene, args);
		EXPECT_GE(clock.now(), before + 500);
		EXPECT_EQ(queue.get_pause_count(), pauses);
		EXPECT_FALSE(g.window().get_pal()->is_faded_out());
	}
	const uint64_t before = clock.now();
	call(&Usecode_internal::play_scene, {Uc_value("missing")});
	call(&Usecode_internal::play_scene, {Uc_value(5)});
	// A scene that does not exist and an argument that is no text both return at once, without the
	// closing half second.
	EXPECT_EQ(clock.now(), before);
}

TEST_F(Map_display, ASceneThatFailsIsReportedAndTheGameGoesOnWithItsTimeAndColours) {
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	test_support::Scene_writer damaged;
	// Two ways to fail: here entry 0 exists but holds text where an animation is wanted, and in
	// the second archive the scene asks for entry 7 of an archive that has a single one.
	damaged.text("not a flic");
	damaged.section("scene", {":flic/0"});
	damaged.write("nonflic", "<PATCH>");
	test_support::Scene_writer short_archive;
	short_archive.text("one entry");
	short_archive.section("scene", {":flic/7"});
	short_archive.write("pastend", "<PATCH>");
	Timer_queue& queue = *g.window().get_tqueue();
	const int pauses = queue.get_pause_count();
	Ticks::Manual_clock clock(1000);
	for (const char* name : {"nonflic", "pastend"}) {
		SCOPED_TRACE(name);
		test_support::Captured_stream err(std::cerr);
		// The failure has to be dealt with inside the intrinsic, because an exception passing
		// through it would skip the return to the game.
		EXPECT_NO_THROW(call(&Usecode_internal::play_scene, {Uc_value(name)}));
		EXPECT_EQ(queue.get_pause_count(), pauses) << "the game's time runs again";
		EXPECT_FALSE(g.window().get_pal()->is_faded_out()) << "the game's colours are back";
		const std::string said = err.text();
		EXPECT_NE(said.find(std::string("The scene '") + name + "' could not be played: "), std::string::npos) << said;
		// One newline means one line of report, so a failure is neither told twice nor spread over
		// several lines.
		EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
	}
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

TEST_F(Map_display, AnEndingThatFailsIsReportedAndTheGameGoesOn) {
	// The synthetic game holds no animation of the won game's ending.
	Timer_queue& queue = *g.window().get_tqueue();
	const int pauses = queue.get_pause_count();
	// A global that other tests share, so it is saved here and put back at the end. Setting it to
	// 0 before the call makes a change by the ending visible.
	const int32_t saved_quit = quit_state;
	Ticks::Manual_clock clock(1000);
	quit_state = 0;
	test_support::Captured_stream err(std::cerr);
	EXPECT_NO_THROW(call(&Usecode_internal::run_endgame, {Uc_value(1)}));
	EXPECT_EQ(quit_state, 0) << "the game goes on";
	EXPECT_EQ(queue.get_pause_count(), pauses);
	EXPECT_FALSE(g.window().get_pal()->is_faded_out());
	EXPECT_NE(err.text().find("The ending could not be played: "), std::string::npos) << err.text();
	quit_state = saved_quit;
}

TEST_F(Map_display, AFlashShowsItsPointerForSixHundredMillisecondsOfTheEngineClock) {
	std::unique_ptr<Pointer_cursor> own;
	// A pointer is made just when there is no current one; own then destroys it at the end of the
	// test, before the fixture's window goes.
	if (Pointer_cursor::current() == nullptr) {
		own = std::make_unique<Pointer_cursor>(&g.window());
	}
	Pointer_cursor* pointer = Pointer_cursor::current();
	ASSERT_NE(pointer, nullptr);
	Ticks::Manual_clock clock(5000);
	struct Case {
		Uc_value which;
		int shape;
	};
	// The values 2 to 7 have shapes of their own, that of 6 being 1. Numbers on either side of
	// that range, a negative one and a text all fall back to shape 1.
	const Case cases[] = {
	    {Uc_value(2), 4},  {Uc_value(3), 5},  {Uc_value(4), 3},   {Uc_value(5), 6},  {Uc_value(6), 1},
	    {Uc_value(7), 49}, {Uc_value(0), 1},  {Uc_value(1), 1},   {Uc_value(8), 1},  {Uc_value(-3), 1},
	    {Uc_value("x"), 1},
	};
	uint64_t now = clock.now();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.shape);
		// 18 is none of the expected shapes, so finding it again after the flash proves that it
		// was restored and not merely left by the flash.
		pointer->set_shape(18);
		call(&Usecode_internal::flash_mouse, {c.which});
		// The expected time is carried along rather than read anew, so a flash that is too long
		// fails as well as one too short. From 5000 the first ends at 5600 and the eleventh at
		// 11600.
		now += 600;
		EXPECT_EQ(clock.now(), now) << "one flash waits 600 ms of the engine clock";
		EXPECT_EQ(pointer->get_rendered_shape(), c.shape);
		EXPECT_EQ(pointer->get_shape(), 18) << "the shape before comes back";
		EXPECT_FALSE(pointer->is_visible());
	}
}

// Sound effects 0 .. 5 of a pack named in the settings.
void open_effect_pack(Synthetic_game& g) {
	std::vector<Bytes> entries;
	for (int i = 0; i < 6; i++) {
		entries.push_back(wav_file(1, 22050, 8, Bytes(400, uint8_t(100 + i))));
	}
	const std::string pack = g.world().folders().dir().write("data/effects.flx", flex_file(entries));
	// Set before the audio layer starts and the pack is opened, so that the opening finds this
	// file.
	config->set_string_value("config/disk/game/blackgate/waves", pack, false);
	testing::internal::CaptureStdout();
	Audio::start_up();
	Audio::get_ptr()->open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
}

void close_audio() {
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

// Needs the audio layer to be running. An effect with no entry in the table counts as 0, so
// callers can ask about numbers that never played.
size_t instances_of(int sfx) {
	const auto& playing = Audio::get_ptr()->get_playing_effects();
	const auto it = playing.find(sfx);
	return it == playing.end() ? 0 : it->second.size();
}

TEST_F(Map_display, SoundEffectsPlayInTheMixerAndFollowTheirObject) {
	// Without the audio layer nothing is asked and nothing breaks.
	call(&Usecode_internal::play_sound_effect, {Uc_value(2)});
	call(&Usecode_internal::play_sound_effect2, {Uc_value(2), Uc_value(-356)});
	EXPECT_EQ(Object_sfx::count_live(), 1) << "the sound still follows its object";
	// Clearing the timer queue also ends the follower just counted, so the cases below start from
	// none.
	g.window().get_tqueue()->clear();

	open_effect_pack(g);
	ASSERT_TRUE(Audio::get_ptr()->has_sound_effect_pack());
	Actor* avatar = g.window().get_main_actor();
	auto far = Game_object::create<Ireg_game_object>(sextant, 0, 0, 0, 0);
	const Tile_pos t = avatar->get_tile_pos();
	far->move(t.x + 100, t.y + 100, 0);
	struct Case {
		const char* what;
		Handler h;
		std::vector<Uc_value> args;
		int sfx;
		size_t played;
		int following;
	};
	// Sounding and following are counted apart: the object out of hearing starts no sound but is
	// still followed, whereas a missing object gives neither.
	const std::vector<Case> cases = {
	    {"plain", &Usecode_internal::play_sound_effect, {Uc_value(2)}, 2, 1, 0},
	    {"no such entry", &Usecode_internal::play_sound_effect, {Uc_value(40)}, 40, 0, 0},
	    {"at the Avatar", &Usecode_internal::play_sound_effect2, {Uc_value(3), Uc_value(-356)}, 3, 1, 1},
	    {"out of hearing", &Usecode_internal::play_sound_effect2, {Uc_value(4), Uc_value(far)}, 4, 0, 1},
	    {"no object", &Usecode_internal::play_sound_effect2, {Uc_value(5), Uc_value(0)}, 5, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Sounds and followers of the previous case would be counted again, so both are dropped
		// before the next call.
		Audio::get_ptr()->flush_sound_effects();
		g.window().get_tqueue()->clear();
		ASSERT_EQ(instances_of(c.sfx), 0u);
		call(c.h, c.args);
		EXPECT_EQ(instances_of(c.sfx), c.played);
		EXPECT_EQ(Object_sfx::count_live(), c.following);
	}
	g.window().get_tqueue()->clear();
	far->remove_self();
	close_audio();
}

TEST_F(Map_display, TheMusicTrackIsTheOneThatStillPlays) {
	EXPECT_EQ(call_int(&Usecode_internal::get_music_track), -1) << "no audio layer";
	// Static because the driver table is given its address, which must stay good for as long as
	// the table is in use.
	static const MidiDriverDescriptor fake{"Fake", [] {
		                                       return std::shared_ptr<MidiDriver>(Fake_midi_driver::make(false));
	                                       }};
	const auto old_table = MidiDriver::replaceDriverTable({&fake});
	std::vector<Bytes> tunes;
	for (int i = 0; i < 8; i++) {
		// The note is held for 120 * 60 ticks and the track is started as repeating, so that it
		// does not run out while the test is still asking for it.
		tunes.push_back(xmidi_file({Xmidi_track().program(0, 1).note(0, uint8_t(40 + i), 100, 120 * 60).end().bytes()}));
	}
	// Eight tunes, so that track 5 exists.
	g.world().folders().write_static("mt32mus.dat", flex_file(tunes));
	testing::internal::CaptureStdout();
	Audio::start_up();
	Music_player* player = Audio::get_ptr()->music_player();
	ASSERT_NE(player, nullptr);
	player->open_driver(true);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(call_int(&Usecode_internal::get_music_track), -1) << "nothing plays";
	ASSERT_TRUE(player->play_track(5, true, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
	// Starts as the answer for no track, so the loop asks at least once and a track that never
	// starts fails the check after it.
	int track = -1;
	// The driver's thread starts the track: up to ten seconds on a busy machine.
	for (int i = 0; i < 2000 && track != 5; i++) {
		track = call_int(&Usecode_internal::get_music_track);
		if (track != 5) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
	EXPECT_EQ(track, 5);
	player->stop_track(false);
	// Asked once without polling: unlike the start, the stop has to show by the time stop_track
	// returns.
	EXPECT_EQ(call_int(&Usecode_internal::get_music_track), -1) << "a stopped track is none";
	close_audio();
	// The real table comes back after the audio layer is closed, when the player no longer uses
	// the fake driver.
	MidiDriver::replaceDriverTable(old_table);
}

} // namespace
