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
	void push_click(int gx, int gy) {
		int wx = 0;
		int wy = 0;
		game->window().get_win()->game_to_screen(gx, gy, false, wx, wy);
		for (const bool down : {true, false}) {
			SDL_Event e{};
			e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
			e.button.windowID = SDL_GetWindowID(game->window().get_win()->get_window());
			e.button.button = SDL_BUTTON_LEFT;
			e.button.down = down;
			e.button.x = static_cast<float>(wx);
			e.button.y = static_cast<float>(wy);
			SDL_PushEvent(&e);
		}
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
