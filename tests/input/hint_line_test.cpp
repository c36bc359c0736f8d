// The hint line on the manual clock: the notice queue, the target line and
// its upkeep, the two-press confirmation, the spellbook's hint, and the
// "Target hint" layer's size, pixels and placement.
#include "input/hint_line.h"

#include "actors/main_actor.h"
#include "app/chat_lines.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "input/keyboard_target.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/controller_config.h"
#include "support/font_fixtures.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Palette colours the glyphs must find: the disc and the A button.
constexpr uint8_t disc_colour = 20;
constexpr uint8_t a_colour = 21;
// The index expected wherever the layer's buffer has nothing drawn. Index 0 is the outline, so the
// two must not be confused.
constexpr uint8_t key_colour = 255;

// The hint line, the queues, the layer records and the friend session are global objects, so each
// test starts by assigning fresh ones. The tests then queue lines, advance the clock and call
// update_hint_overlays, which ages the lines and draws the layers.
class Hint_overlays : public testing::Test {
protected:
	void SetUp() override {
		world = std::make_unique<Synthetic_world>(320, 200);
		register_ascii_font("MENU_FONT", fonts.str());
		clock = std::make_unique<Ticks::Manual_clock>(100000);
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		chat_log_queue() = Chat_log();
		chat_input() = Chat_input();
		// A fresh record has a negative id until its layer is first drawn, which several tests
		// rely on.
		notices_layer() = Line_layer{"Notices"};
		chat_log_layer() = Line_layer{"Chat log"};
		target_hint_layer() = Line_layer{"Target hint"};
		clear_keyboard_target();
		friend_session().set_role(0);
		// 256 colours of three bytes, all the same grey except the three set below. The glyph
		// colours therefore have one clear match each, and the pixel tests can name the exact
		// index.
		std::vector<uint8_t> pal(768, 32);
		const auto set = [&pal](int index, int r, int g, int b) {
			pal[3 * index] = static_cast<uint8_t>(r);
			pal[3 * index + 1] = static_cast<uint8_t>(g);
			pal[3 * index + 2] = static_cast<uint8_t>(b);
		};
		set(0, 0, 0, 0);
		set(disc_colour, 12, 12, 14);
		set(a_colour, 26, 56, 22);
		ASSERT_NE(gwin().get_pal(), nullptr);
		gwin().get_pal()->set_from_bytes(pal.data());
		// Short texts with their placeholders, so the expected lines can be written out in full. A
		// spell's name is at 5120 plus its number, here spell 3.
		Message_table::set_message(4096, "Target: %1");
		Message_table::set_message(4040, "No bookmark");
		Message_table::set_message(5040, "%1 cast %2 ring");
		Message_table::set_message(5041, "Leaf through");
		Message_table::set_message(5120 + 3, "Light");
	}
	void TearDown() override {
		// The target is cleared and the font removed while the world still stands; the clock goes
		// last.
		clear_keyboard_target();
		Font_registry::remove_font("MENU_FONT");
		world.reset();
		clock.reset();
	}

	Game_window& gwin() { return world->window(); }
	Image_window8& win() { return *gwin().get_win(); }
	std::shared_ptr<Font> font() { return Font_registry::get_font("MENU_FONT"); }
	// The texts from front to back, which is from oldest to newest as lines are added at the end.
	static std::vector<std::string> texts() {
		std::vector<std::string> out;
		for (const Notice_entry& e : notice_queue().entries) {
			out.push_back(e.text);
		}
		return out;
	}
	// The layer must have been drawn once before; until then its id is no valid one.
	Image_buffer8* hint_buffer() { return win().get_layer_buffer(target_hint_layer().id); }
	bool hint_shown() {
		const int id = target_hint_layer().id;
		// The id is tested first so that a layer not yet made is not asked about.
		return id >= 0 && win().is_layer_visible(id);
	}

	// Declared first, so the directory with the font file is deleted only after the world and the
	// clock are gone.
	Temp_dir fonts;
	std::unique_ptr<Synthetic_world> world;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

// The queue keeps three lines. A line with a tag pushes out the older one of the same tag and goes
// to the end, while an empty tag replaces nothing: x, y, z with x and z tagged "t" leaves y, z.
TEST_F(Hint_overlays, TheNoticeQueue) {
	struct Case {
		const char* what;
		std::function<void()> steps;
		std::vector<std::string> lines;
	};
	const std::vector<Case> cases = {
	    {"four hints leave the last three, oldest first",
	     [] {
		     for (const char* t : {"a", "b", "c", "d"}) {
			     show_hint(t, false);
		     }
	     },
	     {"b", "c", "d"}},
	    {"the same text twice leaves one copy",
	     [] {
		     show_hint("a", false);
		     show_hint("b", false);
		     show_hint("b", false);
	     },
	     {"a", "b"}},
	    {"a message takes the target line's place",
	     [] {
		     show_hint("a", false);
		     show_target_hint("target", false);
		     show_message_hint("done");
	     },
	     {"a", "done"}},
	    {"a plain hint still removes the target line",
	     [] {
		     show_target_hint("target", false);
		     show_hint("plain", false);
	     },
	     {"plain"}},
	    {"a tagged notice replaces the one of its tag",
	     [] {
		     queue_notice("x", false, "t");
		     queue_notice("y", false, "");
		     queue_notice("z", false, "t");
	     },
	     {"y", "z"}},
	};
	for (const Case& c : cases) {
		// Both are renewed, since the hint line keeps state of its own beside the queue.
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		c.steps();
		EXPECT_EQ(texts(), c.lines) << c.what;
		// This flag asks for the layer to be redrawn; a change that left it unset would not reach
		// the screen.
		EXPECT_TRUE(notice_queue().dirty) << c.what;
	}
	show_hint("plain", false);
	EXPECT_EQ(notice_queue().entries.back().tag, "");
	show_target_hint("target", false);
	EXPECT_EQ(notice_queue().entries.back().tag, "target");
}

// Skill, message and target hints share one slot but differ in what else they set: a second line,
// its stamp, and whether the line lives with the target.
TEST_F(Hint_overlays, TheTargetSlotVariants) {
	show_skill_hint("skill", "what it does");
	EXPECT_EQ(hint_line().detail, "what it does");
	EXPECT_FALSE(hint_line().follows_target);
	show_message_hint("refused");
	EXPECT_TRUE(hint_line().detail.empty()) << "a message drops the second line at once";
	EXPECT_TRUE(hint_line().detail_changed);
	EXPECT_EQ(hint_line().detail_time, 100000u);
	show_target_hint("target", false);
	// Without the flag the line is an ordinary one that ages, even though it stands in the
	// target's slot.
	EXPECT_FALSE(hint_line().follows_target);
	show_target_hint("target", true);
	EXPECT_TRUE(hint_line().follows_target);
	EXPECT_EQ(hint_line().last_text, "target");
}

TEST_F(Hint_overlays, NoticesAgeFromTheFront) {
	show_hint("old", false);
	clock->advance(1000);
	show_hint("young", false);
	clock->advance(3000);
	// At this moment "old" is exactly 4000 ms old and "young" 3000. One more millisecond takes the
	// first away, so the limit itself still counts as showing.
	update_hint_overlays(true);
	EXPECT_EQ(texts(), (std::vector<std::string>{"old", "young"})) << "4000 ms old still shows";
	clock->advance(1);
	update_hint_overlays(true);
	EXPECT_EQ(texts(), (std::vector<std::string>{"young"}));

	notice_queue().entries.front().time = static_cast<uint32_t>(clock->now());
	// Only the front of the queue is examined. This entry is 9000 ms old and long due, but stays
	// until the younger one before it goes.
	notice_queue().entries.push_back({"older behind", static_cast<uint32_t>(clock->now() - 9000), false, ""});
	update_hint_overlays(true);
	EXPECT_EQ(texts().size(), 2u) << "a younger line in front keeps an older one behind it";

	chat_log_queue().entries.push_back({"hello", static_cast<uint32_t>(clock->now()), false, ""});
	// Chat lines live 20000 ms, again with the limit included. By then the two notices have run
	// out as well.
	clock->advance(20000);
	update_hint_overlays(true);
	EXPECT_EQ(chat_log_queue().entries.size(), 1u);
	clock->advance(1);
	update_hint_overlays(true);
	EXPECT_TRUE(chat_log_queue().entries.empty());
	EXPECT_TRUE(notice_queue().entries.empty());
}

// The first press asks and returns false; the same object and kind again within 3000 ms returns
// true. A confirmation uses up the question, and a press that does not match asks anew.
TEST_F(Hint_overlays, TheTwoPressConfirmation) {
	auto first = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	auto second = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	// The wait comes before the press, so after_ms is the distance from the press before it.
	struct Press {
		Game_object* obj;
		int kind;
		uint64_t after_ms;
		bool confirms;
	};
	struct Case {
		const char* what;
		std::vector<Press> presses;
	};
	// In "too late" the second press comes at 3000 ms and fails, but it is itself a new question,
	// so the third one confirms a millisecond later. At 2999 ms the second would still have
	// counted.
	const std::vector<Case> cases = {
	    {"repeat, then anew",
	     {{first.get(), 1, 0, false}, {first.get(), 1, 100, true}, {first.get(), 1, 100, false}}},
	    {"another kind between restarts",
	     {{first.get(), 1, 0, false}, {first.get(), 2, 10, false}, {first.get(), 1, 10, false},
	      {first.get(), 1, 10, true}}},
	    {"another object", {{first.get(), 1, 0, false}, {second.get(), 1, 10, false}, {second.get(), 1, 10, true}}},
	    {"no object matches no object", {{nullptr, 3, 0, false}, {nullptr, 3, 10, true}}},
	    {"the last moment counts", {{first.get(), 1, 0, false}, {first.get(), 1, 2999, true}}},
	    {"too late", {{first.get(), 1, 0, false}, {first.get(), 1, 3000, false}, {first.get(), 1, 1, true}}},
	};
	for (const Case& c : cases) {
		hint_line() = Hint_line();
		int n = 0;
		for (const Press& p : c.presses) {
			clock->advance(p.after_ms);
			EXPECT_EQ(show_action_hint(p.obj, p.kind, "Really?"), p.confirms) << c.what << ", press " << n++;
		}
	}
	EXPECT_EQ(texts().back(), "Really?");

	hint_line() = Hint_line();
	auto doomed = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	EXPECT_FALSE(show_action_hint(doomed.get(), 4, "Sure?"));
	// The hint line does not keep the object alive. Once it is destroyed, the remembered object is
	// the same as none, so the null pointer matches.
	doomed.reset();
	EXPECT_TRUE(show_action_hint(nullptr, 4, "Sure?")) << "a destroyed object counts as none";
}

TEST_F(Hint_overlays, TheConfirmationSurvivesTheTickCountWrapping) {
	clock->set(0xFFFFFC00ull); // 1024 ms before 2^32 ms of uptime
	auto obj = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	EXPECT_FALSE(show_action_hint(obj.get(), 1, "Sure?"));
	// The low 32 bits go from 0xFFFFFC00 to 976, since 2000 - 1024 = 976. Their unsigned
	// difference is still 2000, inside the limit of 3000; comparing the two stamps directly would
	// go wrong here.
	clock->advance(2000);
	EXPECT_TRUE(show_action_hint(obj.get(), 1, "Sure?"));
	// The confirmation above used up the question, so this press asks again, and the last one is
	// measured from here.
	EXPECT_FALSE(show_action_hint(obj.get(), 1, "Sure?"));
	clock->advance(3000);
	EXPECT_FALSE(show_action_hint(obj.get(), 1, "Sure?")) << "expired across the wrap";
}

TEST_F(Hint_overlays, TheTargetLineLivesAsLongAsTheTarget) {
	auto stone = world->place(ws::stone, 10, 10);
	set_keyboard_target(stone.get(), false);
	show_target_hint("Target: stone", true);
	// Six seconds are more than a notice's 4000 ms, but each update renews the stamp while the
	// target stands, so the line and its second line do not age.
	for (int i = 0; i < 6; ++i) {
		clock->advance(1000);
		update_hint_overlays(true);
	}
	EXPECT_EQ(texts(), (std::vector<std::string>{"Target: stone"})) << "kept young";
	EXPECT_EQ(hint_line().detail_time, static_cast<uint32_t>(clock->now()));
	clear_keyboard_target();
	// With the target gone, the line goes on the next update and does not wait for its age.
	update_hint_overlays(true);
	EXPECT_TRUE(texts().empty());
	EXPECT_FALSE(hint_line().follows_target);
	EXPECT_TRUE(hint_line().detail.empty());
}

TEST_F(Hint_overlays, APauseClearsTheLineAndTheTargetComesBack) {
	Message_table::set_item_name(ws::stone, "stone");
	auto stone = world->place(ws::stone, 10, 10);
	set_keyboard_target(stone.get(), false);
	show_hint("hello", false);
	update_hint_overlays(true);
	ASSERT_GE(notices_layer().id, 0);
	EXPECT_TRUE(win().is_layer_visible(notices_layer().id));
	// The usecode hold is what the hint line sees as a pause. The first update under it empties
	// the queue and hides the layer; paused_seen remembers this, so a line shown later in the
	// pause stays.
	gwin().set_usecode_hold(true);
	update_hint_overlays(true);
	EXPECT_TRUE(texts().empty());
	EXPECT_TRUE(hint_line().paused_seen);
	EXPECT_FALSE(win().is_layer_visible(notices_layer().id));
	show_hint("during", false);
	update_hint_overlays(true);
	EXPECT_EQ(texts(), (std::vector<std::string>{"during"})) << "cleared once, on the first paused frame";
	gwin().set_usecode_hold(false);
	// With false the rebuild is only noted. The flag must stay set until a pass with true makes
	// the line from the target's name.
	update_hint_overlays(false);
	EXPECT_TRUE(hint_line().rebuild_target_line) << "only the main loop's own pass rebuilds";
	update_hint_overlays(true);
	EXPECT_EQ(texts().back(), "Target: stone");
	EXPECT_TRUE(hint_line().follows_target);
	EXPECT_TRUE(win().is_layer_visible(notices_layer().id));
}

TEST_F(Hint_overlays, TheSecondLineWithoutGlyphs) {
	show_skill_hint("main", "ab cd");
	update_hint_overlays(true);
	ASSERT_TRUE(hint_shown());
	const int m = font()->text_height();
	const int space = font()->text_width(" ");
	const Render_layer* layer = win().get_layer(target_hint_layer().id);
	ASSERT_NE(layer, nullptr);
	EXPECT_EQ(layer->name, "Target hint");
	// Each word is measured by itself and followed by a space, the last one too, and 8 pixels are
	// added for the margins. The height is the text's plus 4.
	EXPECT_EQ(layer->width, 8 + font()->text_width("ab") + space + font()->text_width("cd") + space);
	EXPECT_EQ(layer->height, m + 4);
	EXPECT_EQ(layer->z_order, 0x50000);
	EXPECT_EQ(layer->group, 8);
	Image_buffer8* buffer = hint_buffer();
	EXPECT_NE(buffer->get_pixel8(2, 2), key_colour) << "the text starts at (2, 2)";
	EXPECT_NE(buffer->get_pixel8(2, 2), 0);
	EXPECT_EQ(buffer->get_pixel8(2, 1), 0) << "the outline above it";
	EXPECT_EQ(buffer->get_pixel8(1, 2), 0) << "and left of it";
	EXPECT_EQ(buffer->get_pixel8(0, 0), key_colour);
}

TEST_F(Hint_overlays, AButtonGlyphInItsCell) {
	// The glyph's cell is 11 pixels high. The text must be lower than that, or it and not the cell
	// would set the layer's height.
	ASSERT_LT(font()->text_height(), 11);
	// The byte 1 makes the letter after it a button glyph. The literal is split because A is a
	// hexadecimal digit and would otherwise become part of the escape.
	show_skill_hint("main", "\x01" "A abc");
	update_hint_overlays(true);
	ASSERT_TRUE(hint_shown());
	const int space = font()->text_width(" ");
	const Render_layer* layer = win().get_layer(target_hint_layer().id);
	EXPECT_EQ(layer->width, 8 + (11 + space) + (font()->text_width("abc") + space));
	EXPECT_EQ(layer->height, 15);
	Image_buffer8* buffer = hint_buffer();
	struct Pixel {
		int x;
		int y;
		uint8_t colour;
		const char* what;
	};
	// Coordinates are the layer's. The cell starts at (2, 2) and ends at (12, 12), so the layer is
	// 11 + 4 = 15 high.
	const std::vector<Pixel> pixels = {
	    {2, 2, key_colour, "the cell's corner"},    {3, 3, key_colour, "outside the disc's round corner"},
	    {4, 3, 0, "border left of the disc's top row"}, {5, 3, disc_colour, "the disc's top row"},
	    {2, 7, 0, "border on the cell's left edge"},  {3, 7, disc_colour, "the disc's left column"},
	    {5, 5, disc_colour, "the symbol's clear pixel"}, {6, 5, a_colour, "the symbol's top row"},
	    {5, 7, a_colour, "the symbol's middle bar"},   {9, 9, a_colour, "the symbol's lower right"},
	    {7, 11, disc_colour, "the disc's bottom row"}, {12, 12, key_colour, "the cell's far corner"},
	    {12, 7, 0, "border right of the disc"},
	};
	for (const Pixel& p : pixels) {
		EXPECT_EQ(buffer->get_pixel8(p.x, p.y), p.colour) << p.what << " at " << p.x << ", " << p.y;
	}
	// Centres the word in the cell: a text 7 high would start at (11 - 7) / 2 + 2 = 4.
	const int text_y = (11 - font()->text_height()) / 2 + 2;
	EXPECT_NE(buffer->get_pixel8(2 + 11 + space, text_y), key_colour) << "the word centred in the cell's height";
	EXPECT_EQ(buffer->get_pixel8(2 + 11 + space, text_y - 1), 0);
}

TEST_F(Hint_overlays, UnknownKeysAndATrailingEscapeDrawNothing) {
	const int space = font()->text_width(" ");
	// Q names no button. Its cell still takes up 11 pixels and a space, so the next word stands
	// where it would after a real glyph.
	show_skill_hint("main", "\x01Q x");
	update_hint_overlays(true);
	ASSERT_TRUE(hint_shown());
	EXPECT_EQ(win().get_layer(target_hint_layer().id)->width, 8 + (11 + space) + (font()->text_width("x") + space));
	Image_buffer8* buffer = hint_buffer();
	for (int y = 0; y < 15; ++y) {
		for (int x = 0; x < 2 + 11 + space - 1; ++x) { // up to the next word's outline
			ASSERT_EQ(buffer->get_pixel8(x, y), key_colour) << x << ", " << y;
		}
	}
	// Here no letter follows the escape within the word. It adds no width, yet the line still gets
	// the height of one with glyphs.
	show_skill_hint("main", "ab\x01 cd");
	update_hint_overlays(true);
	const Render_layer* layer = win().get_layer(target_hint_layer().id);
	EXPECT_EQ(layer->width, 8 + font()->text_width("ab") + space + font()->text_width("cd") + space);
	EXPECT_EQ(layer->height, 15);
}

TEST_F(Hint_overlays, TheSecondLineVanishesFourSecondsAfterItsStamp) {
	show_skill_hint("main", "detail");
	clock->advance(3999);
	update_hint_overlays(true);
	EXPECT_TRUE(hint_shown());
	// At exactly 4000 ms the second line is gone, while a notice of that age still shows.
	clock->advance(1);
	update_hint_overlays(true);
	EXPECT_FALSE(hint_shown());
}

TEST_F(Hint_overlays, IdleFramesRedrawNoLayer) {
	show_skill_hint("main", "\x01" "A act");
	update_hint_overlays(true);
	const int hints = target_hint_layer().redraws;
	const int notices = notices_layer().redraws;
	EXPECT_EQ(hints, 1);
	EXPECT_EQ(notices, 1);
	// Half a second in all, well under the lifetime of either line, so nothing has a reason to be
	// drawn again.
	for (int i = 0; i < 5; ++i) {
		clock->advance(100);
		update_hint_overlays(true);
	}
	EXPECT_EQ(target_hint_layer().redraws, hints);
	EXPECT_EQ(notices_layer().redraws, notices);
	show_hint("another", false);
	update_hint_overlays(true);
	EXPECT_EQ(notices_layer().redraws, notices + 1);
	EXPECT_EQ(target_hint_layer().redraws, hints) << "the second line did not change";
}

TEST_F(Hint_overlays, TheSecondLineSitsUnderTheNotices) {
	show_skill_hint("main", "detail");
	update_hint_overlays(true);
	const Line_layer& notices = notices_layer();
	const Line_layer& hint = target_hint_layer();
	ASSERT_GE(notices.id, 0);
	EXPECT_EQ(hint.y, notices.y + notices.h + 2);
	int x = 0;
	int y = 0;
	// The middle of the 320 wide view, 4 pixels from its top, put into screen coordinates.
	win().game_to_screen(160, 4, false, x, y);
	EXPECT_EQ(notices.y, y);
	EXPECT_EQ(hint.x, x - hint.w / 2);
	// Drawn at 0.8 of its group's scale and cut to whole pixels: a content width of 60 at scale 2
	// gives 96.
	EXPECT_EQ(hint.w, static_cast<int>(static_cast<float>(hint.content_w) * win().layer_group_scale(8) * 0.8f));
	notice_queue().entries.clear();
	// The queue was emptied by hand, so the change is marked by hand too.
	hint_line().detail_changed = true;
	update_hint_overlays(true);
	EXPECT_EQ(hint.y, y) << "at the notices' top while none is queued";
}

TEST_F(Hint_overlays, TheSpellbookHintRepeatsAndFollowsTheBookmark) {
	auto avatar = world->place_avatar(100, 100);
	gwin().set_controlled_actor(avatar.get());
	Gump_handler* gumps = gwin().get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	// A book of one spell (3), with no bookmark yet.
	std::array<unsigned char, 9> spells{};
	// One bit for each spell, eight to a byte, so spell 3 is bit 3 of the first byte.
	spells[0] = 1u << 3;
	auto spellbook = Game_object::create<Spellbook_object>(ws::bag, 0, 0, 0, 0, spells.data(), 255);
	auto book = std::make_unique<Spellbook_gump>(spellbook.get());
	// The handler takes over the window, so a plain pointer is kept for the focus and for the
	// removal at the end.
	Spellbook_gump* book_ptr = book.get();
	gumps->add_gump(std::move(book));
	gumps->set_focus_gump(book_ptr);
	update_spellbook_hint();
	EXPECT_TRUE(notice_queue().entries.empty()) << "no controller in use";
	const Playing_pad pad;
	update_spellbook_hint();
	EXPECT_EQ(texts(), (std::vector<std::string>{"No bookmark"}));
	EXPECT_EQ(hint_line().detail, "Leaf through");
	// Emptied so that a line in the queue can only come from a new call. The hint repeats 3000 ms
	// after it was shown, not before.
	notice_queue().entries.clear();
	clock->advance(2999);
	update_spellbook_hint();
	EXPECT_TRUE(notice_queue().entries.empty());
	clock->advance(1);
	update_spellbook_hint();
	EXPECT_EQ(texts(), (std::vector<std::string>{"No bookmark"})) << "shown again after 3000 ms";
	spellbook->set_bookmark(3);
	// Only 10 ms, far less than the repeat time, so it is the changed bookmark that brings the new
	// line.
	clock->advance(10);
	update_spellbook_hint();
	EXPECT_EQ(texts().back(), "Light") << "a new bookmark at once";
	EXPECT_EQ(hint_line().detail, "\x01" "A cast \x01" "X ring") << "the glyphs of the bound buttons";
	gumps->set_focus_gump(nullptr);
	update_spellbook_hint();
	// Without a focused book the last bookmark shown, 3, is forgotten.
	EXPECT_EQ(hint_line().spell_bookmark, -2);
	gumps->remove_gump(book_ptr);
}

TEST_F(Hint_overlays, AWindowOpenedOnACarriedContainerIsNamed) {
	Message_table::set_item_name(ws::bag, "bag");
	Message_table::set_message(4168, "someone");
	// The placeholders stand in reverse order: %1 is the owner and %2 the container, which gives
	// "bag of someone".
	Message_table::set_message(6173, "%2 of %1");
	auto avatar = world->place_avatar(100, 100);
	auto pack = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	ASSERT_TRUE(avatar->add(pack.get(), true));
	auto floor = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	Gump_handler* gumps = gwin().get_gump_handler();
	// Called once with no window open, so that the windows added after it are the new ones.
	announce_opened_container();
	gumps->add_gump(std::make_unique<Gump>(floor.get(), 0));
	announce_opened_container();
	EXPECT_TRUE(notice_queue().entries.empty()) << "a container on the floor is not announced";
	auto gump = std::make_unique<Gump>(pack.get(), 0);
	Gump* gump_ptr = gump.get();
	gumps->add_gump(std::move(gump));
	announce_opened_container();
	// The pack lies in the avatar's inventory, so it has an owner to name; the bag before it had
	// none.
	EXPECT_EQ(texts(), (std::vector<std::string>{"bag of someone"}));
	notice_queue().entries.clear();
	announce_opened_container();
	EXPECT_TRUE(notice_queue().entries.empty()) << "only once";
	gumps->remove_gump(gump_ptr);
}

TEST_F(Hint_overlays, TheChatLogShowsInASessionAboveTheChatLine) {
	chat_log_queue().entries.push_back({"Iolo: hello", static_cast<uint32_t>(clock->now()), false, ""});
	// The entry was put in directly, so the flag that asks for a redraw is set here.
	chat_log_queue().dirty = true;
	update_hint_overlays(true);
	EXPECT_LT(chat_log_layer().id, 0) << "no session, no chat log";
	friend_session().set_role(1);
	update_hint_overlays(true);
	// A reference, so the checks after the later updates read the new position.
	const Line_layer& log = chat_log_layer();
	ASSERT_GE(log.id, 0);
	EXPECT_TRUE(win().is_layer_visible(log.id));
	int x = 0;
	int y = 0;
	win().game_to_screen(6, 200 - 20, false, x, y);
	EXPECT_EQ(log.x, x) << "left at x 6";
	EXPECT_EQ(log.y + log.h, y) << "its bottom 20 pixels above the view's";
	chat_input().open = true;
	update_hint_overlays(true);
	// With the chat line open, the log's bottom moves up to 3 pixels above that line.
	win().game_to_screen(6, bottom_text_line_y() - 3, false, x, y);
	EXPECT_EQ(log.y + log.h, y) << "above the chat line";
	chat_log_queue().hidden = true;
	update_hint_overlays(true);
	EXPECT_FALSE(win().is_layer_visible(log.id));
	friend_session().set_role(0);
}
