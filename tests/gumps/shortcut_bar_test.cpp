// The shortcut bar on the synthetic game: its slots from the icon records
// (count, widths, the ten-slot limit, items the party lacks, a bad frame),
// the texts run_action takes, when it takes the mouse, and its single-click
// timer on the engine clock (the hand-stepped clock runs it when read) and on SDL's
// timer thread (the ...Threads suite).
#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "objs/container_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "support/captured_output.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The bag's usecode function (22) sets this flag when the bag is used.
constexpr int bag_used_flag = 100;

// Source 1 takes the picture from the shapes file and source 2 from the gumps file, as the checks
// on get_shapefile below show.
Shortcutbar_icon_variant image(int source, int shape, int frame) {
	Shortcutbar_icon_variant v;
	v.present = true;
	v.file_code = source;
	v.shape = shape;
	v.frame = frame;
	return v;
}

// Fills the first variant alone; the others keep their defaults.
Shortcutbar_icon_info icon(Shortcutbar_icon_variant normal) {
	Shortcutbar_icon_info info;
	info.variants[0] = normal;
	return info;
}

// The second text is the double-click action. Left empty, the entry has a single-click action
// only.
Shortcutbar_action_entry action(const std::string& text, const std::string& double_text = "") {
	Shortcutbar_action_entry entry;
	entry.action = text;
	entry.alt_action = double_text;
	entry.present = true;
	return entry;
}

class Shortcut_bar : public testing::Test {
protected:
	// SDL counts subsystem starts, so this one is paired with the quit below. The event queue
	// outlives each test in the suite, which is why TearDown flushes it.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
		game->start();
		// Clears away whatever gumps the start of the game left open. The ready flag is static and
		// the notebook test turns it off, so it is set again for each test.
		gumps().close_all_gumps(true);
		ShortcutBar_gump::ready = true;
		cheat.enabled = false;
	}
	void TearDown() override {
		// The bar goes while the game window still exists, and the bag is released before the
		// game. The flush comes last so that a timer event left by this test cannot reach the next
		// one.
		ShortcutBar_gump::remove_gump();
		gumps().close_all_gumps(true);
		clear_shortcutbar_tables();
		bag.reset();
		game.reset();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	bool bag_used() { return gwin().get_usecode()->global_flag(bag_used_flag); }
	void clear_bag_flag() {
		std::vector<uint8_t>& flags = gwin().get_usecode()->global_flags();
		// A vector of 100 entries or fewer has no flag 100 to clear, and writing to it would run
		// past its end.
		if (flags.size() > bag_used_flag) {
			flags[bag_used_flag] = 0;
		}
	}
	void carry_bag() {
		bag = Game_object::create<Container_game_object>(world_shape::bag, 0, 0, 0);
		// The fixture keeps its own reference in bag. A failed assertion returns from this helper
		// only, not from the test.
		ASSERT_TRUE(avatar().add(bag.get(), true));
	}
	// The gumps file's check mark (7 x 5) as a slot picture.
	static Shortcutbar_icon_variant tick() { return image(2, 2, 0); }
	// Calls update_gump directly so that the slots are laid out before the test looks at them. The
	// reference is borrowed: it dangles after remove_gump or a forced close of the gumps.
	ShortcutBar_gump& make_bar() {
		ShortcutBar_gump* bar = ShortcutBar_gump::create(0, 0);
		bar->update_gump();
		return *bar;
	}
	// A mouse release of the left button over a game point (the window is
	// at scale 2).
	static SDL_Event mouse(Uint32 type, int gx, int gy, int clicks) {
		SDL_Event e{};
		e.type = type;
		e.button.button = SDL_BUTTON_LEFT;
		// Game point 20, 10 becomes window point 41, 21, the middle of the 2 x 2 block that starts
		// at 40, 20.
		e.button.x = static_cast<float>(2 * gx + 1);
		e.button.y = static_cast<float>(2 * gy + 1);
		e.button.clicks = static_cast<Uint8>(clicks);
		return e;
	}
	// The bar's pending timer events, once the clock has been read (a timer
	// of the hand-stepped clock runs then).
	static std::vector<SDL_Event> timer_events() {
		static_cast<void>(Ticks::now_ms());
		std::vector<SDL_Event> out;
		SDL_Event e;
		const auto type = static_cast<Uint32>(ShortcutBar_gump::event_type);
		// With the same type as both ends of the range, other events stay in the queue. The loop
		// ends when no bar event is left.
		while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, type, type) == 1) {
			out.push_back(e);
		}
		return out;
	}

	std::unique_ptr<Synthetic_game> game;
	Game_object_shared bag;
};

TEST_F(Shortcut_bar, SlotsShareTheBarsWidth) {
	std::map<int, Shortcutbar_icon_info> icons;
	for (const int id : {4, 9, 12}) {
		icons[id] = icon(tick());
	}
	set_shortcutbar_tables(icons, {});
	ShortcutBar_gump& bar = make_bar();
	ASSERT_EQ(bar.get_slot_count(), 3);
	// Three slots share 320 pixels: 320 / 3 rounds down to 106. The bar is then 318 wide and the
	// last two columns lie outside it, as the has_point checks confirm.
	const int xs[] = {0, 106, 212};
	for (int k = 0; k < 3; ++k) {
		const ShortcutBar_gump::Slot& slot = bar.get_slot(k);
		EXPECT_EQ(slot.rect.x, xs[k]);
		EXPECT_EQ(slot.rect.w, 106);
		EXPECT_EQ(slot.rect.h, 25);
		EXPECT_EQ(slot.rect.y, 0);
		// The 7 x 5 tick in the middle of its slot.
		EXPECT_EQ(slot.draw_x, xs[k] + (106 - 7) / 2);
		EXPECT_EQ(slot.draw_y, (25 - 5) / 2);
		// An icon that tracks no item has -1 as its argument.
		EXPECT_EQ(slot.arg, -1);
	}
	EXPECT_EQ(bar.get_slot(1).id, 9) << "in ascending id";
	const Gump::Rect r = bar.get_shape_rect();
	EXPECT_EQ(r.w, 318);
	EXPECT_TRUE(bar.has_point(317, 24));
	EXPECT_FALSE(bar.has_point(318, 24)) << "the right edge is outside";
	EXPECT_FALSE(bar.has_point(10, 25));

	std::map<int, Shortcutbar_icon_info> eleven;
	for (int id = 0; id < 11; ++id) {
		eleven[id] = icon(tick());
	}
	set_shortcutbar_tables(eleven, {});
	// Set by hand so that update_gump lays out the slots again from the new tables.
	bar.needs_rebuild = true;
	bar.update_gump();
	EXPECT_EQ(bar.get_slot_count(), 10) << "only the ten lowest ids";
	EXPECT_EQ(bar.get_slot(9).id, 9);
	// Ten slots are 32 wide each, so the last starts at 288; id 10 gets no slot.
	EXPECT_EQ(bar.get_slot(9).rect.x, 9 * 32);
}

TEST_F(Shortcut_bar, ItemsThePartyLacksAreHiddenOrReplaced) {
	// A picture tied to the bag's shape. The party has no bag yet, so both slots built from it
	// start out as missing.
	const auto lacking = [] {
		Shortcutbar_icon_variant v = image(1, world_shape::bag, 0);
		v.tracks_item = true;
		return v;
	};
	std::map<int, Shortcutbar_icon_info> icons;
	icons[1] = icon(tick());
	icons[2] = icon(lacking());
	Shortcutbar_icon_variant replaced = lacking();
	replaced.fallback_file_code = 2;
	replaced.fallback_shape = 2;
	replaced.fallback_frame = 1;
	icons[3] = icon(replaced);
	set_shortcutbar_tables(icons, {});
	ShortcutBar_gump& bar = make_bar();
	// The missing bag's slot is hidden when the setting says so (the others
	// widen), else it keeps its own picture.
	const bool hide = gwin().get_hide_missing_items();
	// Icon 2 has no fallback, so it is the one the setting can hide. Icons 1 and 3 then share the
	// bar at 320 / 2 = 160 each, and icon 3 moves from index 2 to index 1.
	ASSERT_EQ(bar.get_slot_count(), hide ? 2 : 3);
	const ShortcutBar_gump::Slot& missing = bar.get_slot(hide ? 1 : 2);
	EXPECT_EQ(bar.get_slot(0).rect.w, hide ? 160 : 106);
	EXPECT_EQ(missing.id, 3);
	EXPECT_EQ(missing.image.get_shapefile(), shape_file_gumps) << "the missing picture";
	EXPECT_EQ(missing.image.get_framenum(), 1);
	EXPECT_EQ(missing.arg, -1);

	// Carried, the bag's own picture shows, and a bare activate_item uses it.
	carry_bag();
	// Reporting a tracked shape only marks the bar as stale; the slots change at the next
	// update_gump.
	bar.note_item_shape(world_shape::bag);
	EXPECT_TRUE(bar.needs_rebuild);
	bar.update_gump();
	ASSERT_EQ(bar.get_slot_count(), 3);
	EXPECT_EQ(bar.get_slot(1).image.get_shapefile(), shape_file_shapes);
	EXPECT_EQ(bar.get_slot(1).arg, world_shape::bag);
	// Cleared by hand so that the next check shows whether the stone sets it again.
	bar.needs_rebuild = false;
	bar.note_item_shape(world_shape::stone);
	EXPECT_FALSE(bar.needs_rebuild) << "no icon counts stones";
}

TEST_F(Shortcut_bar, AFrameOrShapeThatDoesNotExistHidesItsSlot) {
	// Frames count from 0, so the count itself is the first frame number that does not exist.
	const int frames = ShapeID(2, 0, shape_file_gumps).count_frames();
	std::map<int, Shortcutbar_icon_info> icons;
	icons[5] = icon(image(2, 2, frames));
	icons[6] = icon(image(2, 3000, 0));
	icons[7] = icon(tick());
	set_shortcutbar_tables(icons, {});
	// The capture has to start before make_bar, because the messages are printed while the slots
	// are being built.
	const Captured_stream out(std::cout);
	ShortcutBar_gump& bar = make_bar();
	EXPECT_EQ(bar.get_slot_count(), 1);
	EXPECT_NE(out.text().find("Shortcut bar: slot 5 hidden \u2014 frame " + std::to_string(frames) +
	                          " does not exist for shape 2\n"),
	          std::string::npos)
	    << out.text();
	EXPECT_NE(out.text().find("Shortcut bar: slot 6 hidden \u2014 shape 3000 does not exist\n"), std::string::npos)
	    << out.text();
}

TEST_F(Shortcut_bar, RunActionTexts) {
	// Without a carried bag no case could set the flag, and the cases that expect true would fail.
	carry_bag();
	struct Case {
		const char* text;
		int arg;
		bool used;
	};
	// A number in brackets names the shape itself, while the bare name takes it from arg, where -1
	// means none. The malformed texts must do nothing, including the twenty-digit number, which is
	// too large even for 64 bits.
	const Case cases[] = {
	    {"activate_item(22)", -1, true},
	    {"activate_item(", -1, false},
	    {"activate_item(22", -1, false},
	    {"activate_item(x22)", -1, false},
	    {"activate_item(22x)", -1, false},
	    {"activate_item()", -1, false},
	    {"activate_item(-22)", -1, false},
	    {"activate_item(99999999999999999999)", -1, false},
	    {"activate_item(761)", -1, false},
	    {"activate_item", 22, true},
	    {"activate_item", -1, false},
	    {"", 22, false},
	    {"NO_SUCH_ACTION", 22, false},
	};
	for (const Case& c : cases) {
		// Cleared before each case; otherwise the first success would make the later ones look
		// used.
		clear_bag_flag();
		ShortcutBar_gump::run_action(c.text, c.arg);
		EXPECT_EQ(bag_used(), c.used) << c.text << " " << c.arg;
	}
	const bool combat = gwin().in_combat();
	ShortcutBar_gump::run_action("TOGGLE_COMBAT", -1);
	EXPECT_NE(gwin().in_combat(), combat) << "a key action by name";
}

TEST_F(Shortcut_bar, TheNotebookKeepsTheMouseAndClearsReady) {
	std::map<int, Shortcutbar_icon_info> icons;
	icons[0] = icon(tick());
	set_shortcutbar_tables(icons, {});
	ShortcutBar_gump& bar = make_bar();
	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 10, 1))) << "a press on a slot";
	EXPECT_FALSE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 60, 1))) << "below the bar";
	gumps().add_gump(Notebook_gump::open_notebook());
	ASSERT_NE(Notebook_gump::get_instance(), nullptr);
	// While the notebook is open the bar refuses the press and also clears ready, so the effect
	// lasts beyond the closing of the notebook.
	EXPECT_FALSE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 10, 1)));
	EXPECT_FALSE(ShortcutBar_gump::ready);
	gumps().close_gump(Notebook_gump::get_instance());
	ASSERT_EQ(Notebook_gump::get_instance(), nullptr);
	// The first event after the closing is refused too, but it sets ready again. The same press
	// sent once more is then taken.
	EXPECT_FALSE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 10, 1))) << "not ready: not taken";
	EXPECT_TRUE(ShortcutBar_gump::ready);
	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 20, 10, 1)));
}

TEST_F(Shortcut_bar, OneBarShownOnceAndGoneWithItsTimer) {
	// The clock has to be in place before the release below starts the timer, so that the timer
	// runs on hand-stepped time.
	Ticks::Manual_clock clock(1000);
	std::map<int, Shortcutbar_icon_info> icons;
	icons[0] = icon(tick());
	std::map<int, Shortcutbar_action_entry> actions;
	actions[0] = action("activate_item(22)");
	set_shortcutbar_tables(icons, actions);
	carry_bag();
	ShortcutBar_gump& bar = make_bar();
	EXPECT_EQ(ShortcutBar_gump::self, &bar);
	ShortcutBar_gump::show();
	int nodes = 0;
	// Counts how often this very bar is in the list of open gumps; a second show must not add it
	// again.
	for (const Gump_handler::Node& node : gumps().get_open_gumps()) {
		nodes += node.get() == &bar ? 1 : 0;
	}
	EXPECT_EQ(nodes, 1) << "showing an open bar does nothing";
	ShortcutBar_gump::hide();
	EXPECT_FALSE(ShortcutBar_gump::is_shown());
	ShortcutBar_gump::show();
	EXPECT_TRUE(ShortcutBar_gump::is_shown());

	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 1)));
	EXPECT_TRUE(bar.has_pending_timer());
	// A forced close deletes the bar with its timer pending.
	gumps().close_all_gumps(true);
	EXPECT_EQ(ShortcutBar_gump::self, nullptr);
	// Twice the timer's 500 ms, so a timer that had survived its bar would have sent its event by
	// now.
	clock.advance(1000);
	EXPECT_TRUE(timer_events().empty()) << "the timer went with its bar";
	EXPECT_FALSE(bag_used());
}

TEST_F(Shortcut_bar, TheEngineClockRunsTheSingleClickAndAnotherBarIgnoresItsEvent) {
	Ticks::Manual_clock clock(1000);
	std::map<int, Shortcutbar_icon_info> icons;
	icons[0] = icon(tick());
	std::map<int, Shortcutbar_action_entry> actions;
	actions[0] = action("activate_item(22)");
	set_shortcutbar_tables(icons, actions);
	carry_bag();
	ShortcutBar_gump* bar = &make_bar();
	EXPECT_TRUE(bar->handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 1)));
	// The release comes at 1000 and the timer is due 500 ms later: at 1499 there is no event yet,
	// at 1500 there is exactly one.
	clock.advance(499);
	EXPECT_TRUE(timer_events().empty());
	clock.advance(1);
	std::vector<SDL_Event> events = timer_events();
	ASSERT_EQ(events.size(), 1U);
	EXPECT_EQ(events[0].user.code, ShortcutBar_gump::timer_code);
	// The slot number travels in the data pointer, so slot 0 arrives as null.
	EXPECT_EQ(events[0].user.data1, nullptr) << "slot 0";
	// The timer only queues an event. The action runs when handle_timer_event receives it, which
	// also ends the pending state.
	EXPECT_FALSE(bag_used());
	bar->handle_timer_event(events[0]);
	EXPECT_TRUE(bag_used());
	EXPECT_FALSE(bar->has_pending_timer());

	// The event of a closed bar does nothing to the next one.
	clear_bag_flag();
	EXPECT_TRUE(bar->handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 1)));
	clock.advance(500);
	events = timer_events();
	ASSERT_EQ(events.size(), 1U);
	// The event is already out of the queue when its bar is removed, so it can be handed to the
	// successor. The old pointer is invalid until make_bar replaces it.
	ShortcutBar_gump::remove_gump();
	bar = &make_bar();
	bar->handle_timer_event(events[0]);
	EXPECT_FALSE(bag_used());
}

// The single-click timer on SDL's own timer thread.
class Shortcut_barThreads : public Shortcut_bar {
protected:
	// Waits for the bar's timer event as long as SDL takes to send it. The
	// window's own events are let go: left queued they would end every
	// wait at once, long before the timer's half second.
	static bool wait_for_timer_event(SDL_Event& out) {
		const auto type = static_cast<Uint32>(ShortcutBar_gump::event_type);
		// At most 200 waits of up to 100 ms each, about 20 seconds in all, so a timer that never
		// fires fails the test and does not hang it.
		for (int i = 0; i < 200; ++i) {
			// SDL_PeepEvents does not gather new events by itself, so they are pumped first.
			SDL_PumpEvents();
			if (SDL_PeepEvents(&out, 1, SDL_GETEVENT, type, type) == 1) {
				return true;
			}
			// The two flushes cover the types on either side of the bar's own. A timer event that
			// arrives between the peek and the flush is therefore kept for the next round.
			SDL_FlushEvents(SDL_EVENT_FIRST, type - 1);
			SDL_FlushEvents(type + 1, SDL_EVENT_LAST);
			// Called with a null pointer, it leaves the event it wakes for in the queue, where the
			// next peek finds it.
			SDL_WaitEventTimeout(nullptr, 100);
		}
		return false;
	}
};

// The same path as the engine-clock test above, on SDL's own timer.
TEST_F(Shortcut_barThreads, ALoneReleaseRunsItsActionWhenTheTimerFires) {
	std::map<int, Shortcutbar_icon_info> icons;
	icons[0] = icon(tick());
	std::map<int, Shortcutbar_action_entry> actions;
	// The two actions have separate effects, the bag's flag and the combat mode, so the checks can
	// tell which of them ran.
	actions[0] = action("activate_item(22)", "TOGGLE_COMBAT");
	set_shortcutbar_tables(icons, actions);
	carry_bag();
	ShortcutBar_gump& bar = make_bar();
	const bool combat = gwin().in_combat();
	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 1)));
	EXPECT_FALSE(bag_used()) << "not before the timer";
	SDL_Event e;
	ASSERT_TRUE(wait_for_timer_event(e));
	bar.handle_timer_event(e);
	EXPECT_TRUE(bag_used());
	EXPECT_EQ(gwin().in_combat(), combat) << "the double action did not run";
}

TEST_F(Shortcut_barThreads, ASecondReleaseWithTwoClicksRunsOnlyTheDoubleAction) {
	std::map<int, Shortcutbar_icon_info> icons;
	icons[0] = icon(tick());
	std::map<int, Shortcutbar_action_entry> actions;
	// The roles are swapped against the test above: a single click would toggle combat, a double
	// click uses the bag.
	actions[0] = action("TOGGLE_COMBAT", "activate_item(22)");
	set_shortcutbar_tables(icons, actions);
	carry_bag();
	ShortcutBar_gump& bar = make_bar();
	const bool combat = gwin().in_combat();
	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 1)));
	EXPECT_TRUE(bar.has_pending_timer());
	// A click count of 2 cancels the timer started by the first release and runs the second action
	// inside this call, with no wait.
	EXPECT_TRUE(bar.handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 20, 10, 2)));
	EXPECT_FALSE(bar.has_pending_timer()) << "the single click's timer is gone";
	EXPECT_TRUE(bag_used()) << "the double action ran at once";
	// Handles whatever the first release may already have queued, so that the combat check would
	// catch a single click that slipped through.
	for (const SDL_Event& e : timer_events()) {
		bar.handle_timer_event(e);
	}
	EXPECT_EQ(gwin().in_combat(), combat) << "the single action did not run";
}
} // namespace
