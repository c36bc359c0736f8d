// The plain click wait on the synthetic game: the object it waits for is
// painted over the game while it waits.
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/paintable.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "support/synthetic_game.h"
#include "friend/friend_session.h"
#include "input/game_controller.h"
#include "objs/game_object.h"
#include "actors/actor.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>

using namespace test_support;

namespace {
// A block of one colour in the top-left corner of the game area.
class Block : public Paintable {
public:
	void paint() override {
		++paints;
		if (Image_buffer8* buffer = current_paint_buffer()) {
			buffer->fill8_rect(colour, 4, 4, 8, 8);
		}
	}
	static constexpr uint8_t colour = 77;
	int paints = 0;
};

class Wait_for_click : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		quit_state = 0;
		game.reset();
		clock.reset();
	}
	void push_button(int gx, int gy, bool down) {
		int wx = 0;
		int wy = 0;
		game->window().get_win()->game_to_screen(gx, gy, false, wx, wy);
		SDL_Event e{};
		e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.windowID = SDL_GetWindowID(game->window().get_win()->get_window());
		e.button.button = SDL_BUTTON_LEFT;
		e.button.down = down;
		e.button.x = static_cast<float>(wx);
		e.button.y = static_cast<float>(wy);
		SDL_PushEvent(&e);
	}
	void push_click(int gx, int gy) {
		push_button(gx, gy, true);
		push_button(gx, gy, false);
	}

	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

TEST_F(Wait_for_click, TheObjectWaitedForIsPaintedOverTheGame) {
	Game_window& gwin = game->window();
	gwin.paint_all();
	Image_buffer8* buffer = gwin.get_win()->get_ib8();
	ASSERT_NE(buffer, nullptr);
	ASSERT_NE(buffer->get_pixel8(9, 9), Block::colour) << "not there before the wait";
	Block block;
	push_click(100, 60);
	int x = -1;
	int y = -1;
	EXPECT_TRUE(wait_for_click(x, y, 0, &block));
	EXPECT_EQ(x, 100);
	EXPECT_EQ(y, 60);
	EXPECT_GE(block.paints, 1);
	EXPECT_EQ(buffer->get_pixel8(9, 9), Block::colour) << "painted over what the pass painted";

	// Without an object nothing is painted over the game.
	gwin.paint_all();
	ASSERT_NE(buffer->get_pixel8(9, 9), Block::colour);
	push_click(10, 10);
	EXPECT_TRUE(wait_for_click(x, y, 0, nullptr));
	EXPECT_NE(buffer->get_pixel8(9, 9), Block::colour);
}

namespace {
int shape_seen = -1;
bool time_held = false;
void look_at_the_wait() {
	shape_seen = Pointer_cursor::current() != nullptr ? Pointer_cursor::current()->get_shape() : -1;
	time_held = Game_window::get_instance()->get_tqueue()->is_paused();
}
} // namespace

TEST_F(Wait_for_click, TheFullWaitShowsItsPointerAndHoldsTheTime) {
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(0);
	wait_for_click_observer = look_at_the_wait;
	struct Case {
		int shape;
		int seen;
	};
	for (const Case& c : {Case{2, 2}, Case{1000, 0}}) {
		shape_seen = -1;
		push_click(30, 40);
		int x = -1;
		int y = -1;
		char key = 'q';
		EXPECT_TRUE(wait_for_click(x, y, c.shape, &key, false, nullptr, true));
		EXPECT_EQ(key, 0) << "a click";
		EXPECT_EQ(x, 30);
		EXPECT_EQ(shape_seen, c.seen) << c.shape;
		EXPECT_TRUE(time_held) << "no Friend Mode session: the time waits";
		EXPECT_EQ(pointer.get_shape(), 0) << "the pointer's own shape back";
	}
	wait_for_click_observer = nullptr;
}

TEST_F(Wait_for_click, APointerTwoWaitLetsTheTimeRunOnlyInAFriendModeSession) {
	wait_for_click_observer = look_at_the_wait;
	struct Case {
		int role;
		int shape;
		bool held;
	};
	const Case cases[] = {{0, 2, true}, {1, 2, false}, {2, 2, false}, {1, 0, true}, {1, 1000, true}};
	for (const Case& c : cases) {
		friend_session().set_role(c.role);
		time_held = !c.held;
		push_click(30, 40);
		int x = -1;
		int y = -1;
		EXPECT_TRUE(wait_for_click(x, y, c.shape, nullptr, false, nullptr, false));
		EXPECT_EQ(time_held, c.held) << "role " << c.role << ", pointer " << c.shape;
		EXPECT_FALSE(game->window().get_tqueue()->is_paused()) << "running again afterwards";
	}
	friend_session().set_role(0);
	wait_for_click_observer = nullptr;
}

namespace {
Ticks::Manual_clock* pass_clock = nullptr;
int passes_left = 0;
// Each pass of the wait moves the clock on by a quarter second; after the
// last the click comes.
void pass_with_time() {
	pass_clock->advance(250);
	if (--passes_left == 0) {
		SDL_Event e{};
		e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
		e.button.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
		e.button.button = SDL_BUTTON_LEFT;
		e.button.down = true;
		SDL_PushEvent(&e);
	}
}
} // namespace

TEST_F(Wait_for_click, DISABLED_ThePaletteCyclesOnlyWhenTheWaitAsks) {
	Image_window8* win = game->window().get_win();
	pass_clock = clock.get();
	controller_tick_hook = pass_with_time;
	for (const bool cycle : {false, true}) {
		const std::vector<uint8_t> before(win->get_palette(), win->get_palette() + 768);
		passes_left = 4;
		int x = -1;
		int y = -1;
		EXPECT_TRUE(wait_for_click(x, y, 0, nullptr, false, nullptr, cycle));
		const std::vector<uint8_t> after(win->get_palette(), win->get_palette() + 768);
		// Only the cycling ranges (224 and up) ever turn.
		EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * 224, after.begin())) << cycle;
		EXPECT_EQ(before != after, cycle) << (cycle ? "the cycling colours turned" : "nothing turned");
	}
	controller_tick_hook = nullptr;
	pass_clock = nullptr;
}

TEST(Wait_for_click_tracking, AnObjectDraggedDuringTheWaitMovesAndTheWaitGoesOnUntilAClick) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		Ticks::Manual_clock clock(100000);
		Synthetic_game g(DEV_GAME, 320, 200);
		g.start();
		Game_window& gwin = g.window();
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Game_object_vector found;
		gwin.get_main_actor()->search_nearby(found, world_shape::coins, 14, 0);
		ASSERT_FALSE(found.empty());
		Game_object* coins = found.front();
		const Tile_pos before = coins->get_tile_pos();
		const Game_window::Rect r = gwin.object_screen_rect(coins);
		const int cx = r.x + r.w / 2;
		const int cy = r.y + r.h / 2;
		const SDL_WindowID window = SDL_GetWindowID(gwin.get_win()->get_window());
		const auto push = [&](Uint32 type, int gx, int gy) {
			int wx = 0;
			int wy = 0;
			gwin.get_win()->game_to_screen(gx, gy, false, wx, wy);
			SDL_Event e{};
			e.type = type;
			if (type == SDL_EVENT_MOUSE_MOTION) {
				e.motion.windowID = window;
				e.motion.state = SDL_BUTTON_LMASK;
				e.motion.x = static_cast<float>(wx);
				e.motion.y = static_cast<float>(wy);
			} else {
				e.button.windowID = window;
				e.button.button = SDL_BUTTON_LEFT;
				e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
				e.button.x = static_cast<float>(wx);
				e.button.y = static_cast<float>(wy);
			}
			SDL_PushEvent(&e);
		};
		struct Case {
			bool tracking;
			bool moves;
			int x; // the point the wait gives
			int y;
		};
		for (const Case& c : {Case{true, true, 60, 50}, Case{false, false, cx, cy}}) {
			// The coins taken two tiles west, then a plain click elsewhere.
			push(SDL_EVENT_MOUSE_BUTTON_DOWN, cx, cy);
			push(SDL_EVENT_MOUSE_MOTION, cx - 4, cy);
			push(SDL_EVENT_MOUSE_MOTION, cx - 16, cy);
			push(SDL_EVENT_MOUSE_BUTTON_UP, cx - 16, cy);
			push(SDL_EVENT_MOUSE_BUTTON_DOWN, 60, 50);
			push(SDL_EVENT_MOUSE_BUTTON_UP, 60, 50);
			int x = -1;
			int y = -1;
			EXPECT_TRUE(wait_for_click(x, y, 2, nullptr, c.tracking, nullptr, false));
			EXPECT_EQ(x, c.x) << c.tracking;
			EXPECT_EQ(y, c.y) << c.tracking;
			const Tile_pos want = c.moves ? Tile_pos(before.x - 2, before.y, before.z) : before;
			EXPECT_EQ(coins->get_tile_pos(), want) << c.tracking;
			SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
			coins->move_to_tile(before);
		}
		// A wait ended while an object is held leaves it where it was.
		push(SDL_EVENT_MOUSE_BUTTON_DOWN, cx, cy);
		push(SDL_EVENT_MOUSE_MOTION, cx - 16, cy);
		SDL_Event esc{};
		esc.type = SDL_EVENT_KEY_DOWN;
		esc.key.windowID = window;
		esc.key.key = SDLK_ESCAPE;
		esc.key.down = true;
		SDL_PushEvent(&esc);
		int x = -1;
		int y = -1;
		EXPECT_FALSE(wait_for_click(x, y, 2, nullptr, true, nullptr, false));
		EXPECT_EQ(coins->get_tile_pos(), before);
		EXPECT_EQ(coins->get_owner(), nullptr);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
