// The spell book and the spell scroll on the synthetic games: counts from the
// reagents carried, labels and titles by game, the keys and the bookmark,
// page turns on a stepped engine clock, and casting, which closes the gumps
// first.
#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/spellbook_gump.h"
#include "objs/ireg_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/shape_library.h"
#include "support/gump_art.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Length of the page-turning shape that start() installs. At 50 ticks a frame one turn takes 150
// ticks, which the clock checks build on.
constexpr int turn_frames = 3;

// Each test begins in a fresh Black Gate game and may call start() again for another. Books and
// reagents made here are kept alive by `loose`, so the helpers can hand out plain pointers.
class Spellbook : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override { start(BLACK_GATE); }
	void TearDown() override { stop(); }
	// The order matters: gumps close while the objects they show are still alive, and the objects
	// go before the game does. The cheat flags outlive a game, so they are reset here. The check
	// on `game` covers the first call, made from SetUp before one exists.
	void stop() {
		cheat.map_edit_mode = false;
		cheat.wizard_mode = false;
		if (game) {
			gumps().close_all_gumps(true);
		}
		loose.clear();
		game.reset();
	}
	// Stopping first lets a test change games in its body. The Avatar gets 30 mana so that the
	// casting tests begin from a known amount.
	void start(int which) {
		stop();
		game = std::make_unique<Synthetic_game>(which, Synthetic_view::shown);
		game->start();
		const bool bg = which == BLACK_GATE;
		// The icons take eight shapes in a row from here, and the page-turning shape follows
		// directly: 33 + 8 = 41 in Black Gate, 28 + 8 = 36 in Serpent Isle.
		const int first_icon = bg ? 33 : 28;
		for (int k = 0; k < 8; ++k) {
			std::vector<Solid_frame> circles;
			for (int c = 0; c < 9; ++c) {
				circles.push_back({8, 8, 0, 0, static_cast<uint8_t>(100 + k)});
			}
			ASSERT_TRUE(set_solid_frames(shape_file_gumps, first_icon + k, circles));
		}
		// The number of frames fixes how long a page turn lasts, so it has to come from the same
		// constant that the tests multiply by.
		std::vector<Solid_frame> turning(turn_frames, Solid_frame{20, 20, 0, 0, 120});
		ASSERT_TRUE(set_solid_frames(shape_file_gumps, bg ? 41 : 36, turning));
		avatar().set_property_value(Actor::mana, 30);
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Actor& avatar() { return *gwin().get_main_actor(); }

	// A book with the spells given and a bookmark byte (255: none).
	Spellbook_object* make_book(const std::vector<int>& spells, int bookmark = 255) {
		// One bit for each spell, 9 * 8 = 72 in all. Spell 20 goes to byte 20 / 8 = 2, bit 20 % 8
		// = 4. There is no range check, so callers must pass 0 to 71.
		std::array<unsigned char, 9> bytes{};
		for (const int s : spells) {
			bytes[static_cast<size_t>(s / 8)] |= static_cast<unsigned char>(1u << (s % 8));
		}
		auto book = Game_object::create<Spellbook_object>(ws::lamp, 0, 0, 0, 0, bytes.data(),
		                                                   static_cast<unsigned char>(bookmark));
		loose.push_back(book);
		return book.get();
	}
	void carry(Game_object* obj) { ASSERT_TRUE(avatar().add(obj, true)); }
	// The frame picks the kind of reagent. Every unit is an object of its own, added to the Avatar
	// and also held in `loose`.
	void give_reagent(int frame, int count) {
		for (int i = 0; i < count; ++i) {
			loose.push_back(Game_object::create<Ireg_game_object>(Spellbook_object::reagent_shape, frame, 0, 0, 0));
			carry(loose.back().get());
		}
	}
	// Opens the book through the handler, which owns it.
	Spellbook_gump* open(Game_object* book) {
		gumps().add_object_gump(book, game_shape("gumps/spellbook"));
		for (const auto& node : gumps().get_open_gumps()) {
			if (auto* found = dynamic_cast<Spellbook_gump*>(node.get())) {
				return found;
			}
		}
		return nullptr;
	}
	// The result tells whether the gump took the key, not whether the key changed anything: Page
	// Up on page 0 also returns true.
	static bool key(Spellbook_gump& gump, SDL_Keycode code) {
		SDL_Event event{};
		event.type = SDL_EVENT_KEY_DOWN;
		event.key.key = code;
		event.key.down = true;
		return gump.handle_kbd_event(event);
	}
	// The label may lie in the local buffer, so it is copied into a string before the buffer goes
	// away.
	static std::string label(const Spellbook_gump& gump, int spell) {
		char buffer[16];
		return gump.spell_label(spell, buffer);
	}

	std::unique_ptr<Synthetic_game> game;
	std::vector<Game_object_shared> loose;
};

// A circle covers eight spells in a row, so circle 1 is spells 8 to 15. Returns -1 if no spell in
// the circle needs a reagent, which callers have to check before using the number.
int first_spell_with_reagents(const Spellbook_object& book, int circle) {
	for (int s = circle * 8; s < circle * 8 + 8; ++s) {
		if (book.reagent_mask(s) != 0) {
			return s;
		}
	}
	return -1;
}
} // namespace

TEST_F(Spellbook, CountsFromTheReagentsTheOwnerCarries) {
	std::vector<int> all;
	for (int s = 8; s < 24; ++s) {
		all.push_back(s);
	}
	// This book is never given to anyone. Without an owner there are no reagents to count, so each
	// spell comes to 0 and its label is blank until wizard mode is on.
	Spellbook_object* grounded = make_book(all);
	Spellbook_gump on_ground(grounded);
	for (int s = 0; s < Spellbook_gump::num_spells; ++s) {
		ASSERT_EQ(on_ground.get_avail(s), 0) << s;
	}
	EXPECT_EQ(label(on_ground, 9), "");
	cheat.wizard_mode = true;
	EXPECT_EQ(label(on_ground, 9), "999") << "the unlimited mark of Black Gate";
	cheat.wizard_mode = false;

	Spellbook_object* carried = make_book(all);
	carry(carried);
	const int needy = first_spell_with_reagents(*carried, 1);
	ASSERT_GE(needy, 0);
	{
		Spellbook_gump empty_pack(carried);
		EXPECT_EQ(empty_pack.get_avail(needy), 0) << "no reagents";
	}
	// Kind r gets r + 1 pieces, so no two kinds have the same count and the result shows which
	// kind set the limit.
	for (int r = 0; r < 11; ++r) {
		give_reagent(r, r + 1);
	}
	Spellbook_gump gump(carried);
	for (int s = 0; s < Spellbook_gump::num_spells; ++s) {
		const uint16_t mask = carried->reagent_mask(s);
		// A spell can be cast as often as its scarcest reagent allows. With bits 2 and 5 set the
		// counts are 3 and 6, so 3 is expected; with no bits the value stays unlimited.
		int expected = Spellbook_gump::unlimited;
		for (int r = 0; r < 11; ++r) {
			if ((mask & (1u << r)) != 0) {
				expected = std::min(expected, r + 1);
			}
		}
		EXPECT_EQ(gump.get_avail(s), expected) << s;
	}
	EXPECT_EQ(label(gump, needy), std::to_string(gump.get_avail(needy)));
	// Spell 0 has a count above zero, so the blank label that follows comes from the page and not
	// from a lack of reagents.
	EXPECT_GT(gump.get_avail(0), 0);
	EXPECT_EQ(label(gump, 0), "") << "Black Gate's first page has no counts";
}

TEST_F(Spellbook, SerpentIsleMarksAndEveryPageHasCounts) {
	start(SERPENT_ISLE);
	Spellbook_object* book = make_book({0, 1, 2, 3});
	carry(book);
	Spellbook_gump gump(book);
	for (int s = 0; s < 4; ++s) {
		// The Avatar is given no reagents here. A spell that needs none is unlimited and shows the
		// mark; one that needs some has a count of 0 and shows nothing.
		if (book->reagent_mask(s) == 0) {
			EXPECT_EQ(label(gump, s), "#") << s;
		} else {
			EXPECT_EQ(label(gump, s), "") << s;
		}
	}
	cheat.wizard_mode = true;
	EXPECT_EQ(label(gump, 0), "#");
}

TEST_F(Spellbook, MapEditingShowsEverySpellAndToggles) {
	cheat.map_edit_mode = true;
	Spellbook_object* book = make_book({3});
	carry(book);
	Spellbook_gump gump(book);
	for (int s = 0; s < Spellbook_gump::num_spells; ++s) {
		ASSERT_NE(gump.get_spell_button(s), nullptr) << s;
	}
	EXPECT_EQ(label(gump, 3), "remove");
	EXPECT_EQ(label(gump, 4), "add");
	// While map editing is on, casting flips the spell in the book instead: 4 is added and 3
	// removed, which leaves the book with 4 alone.
	gump.cast_spell_from(4);
	EXPECT_TRUE(book->has_spell(4));
	gump.cast_spell_from(3);
	EXPECT_FALSE(book->has_spell(3));
	cheat.map_edit_mode = false;
	// A gump built with editing off makes buttons only for the spells held, so the toggles above
	// show up as a missing button 3 and a present button 4.
	Spellbook_gump plain(book);
	EXPECT_EQ(plain.get_spell_button(3), nullptr);
	EXPECT_NE(plain.get_spell_button(4), nullptr);
	// Gives the spell behind a button, or -1 for a button that is not a spell and for null.
	EXPECT_EQ(spell_of_button(plain.get_spell_button(4)), 4);
	EXPECT_EQ(spell_of_button(plain.get_left_page()), -1);
	EXPECT_EQ(spell_of_button(nullptr), -1);
}

TEST_F(Spellbook, KeysMoveTheBookmark) {
	std::vector<int> all;
	for (int s = 0; s < Spellbook_gump::num_spells; ++s) {
		all.push_back(s);
	}
	// Bookmark 13 lies in circle 13 / 8 = 1, so the book opens on page 1.
	Spellbook_object* book = make_book(all, 13);
	carry(book);
	Spellbook_gump gump(book);
	EXPECT_EQ(gump.get_page(), 1) << "opens at the bookmark's circle";
	struct Step {
		SDL_Keycode key;
		int mark;
	};
	// A page has two columns of four: 8 to 11 on the left, 12 to 15 on the right. Left and Right
	// keep the row, so 13 goes to 9 and 8 to 12. Up stops at 8 and Down at 15, without running
	// into the other column or another page.
	const Step steps[] = {{SDLK_LEFT, 9}, {SDLK_UP, 8}, {SDLK_UP, 8}, {SDLK_RIGHT, 12},
	                      {SDLK_DOWN, 13}, {SDLK_DOWN, 14}, {SDLK_DOWN, 15}, {SDLK_DOWN, 15}};
	for (const Step& s : steps) {
		EXPECT_TRUE(key(gump, s.key));
		EXPECT_EQ(gump.get_bookmark(), s.mark) << SDL_GetKeyName(s.key);
	}
	SDL_Event other{};
	other.type = SDL_EVENT_KEY_DOWN;
	other.key.key = SDLK_A;
	EXPECT_FALSE(gump.handle_kbd_event(other));
	other.type = SDL_EVENT_KEY_UP;
	EXPECT_TRUE(gump.handle_kbd_event(other)) << "key-ups are taken";
	other.type = SDL_EVENT_MOUSE_MOTION;
	EXPECT_FALSE(gump.handle_kbd_event(other));

	// Without a bookmark the row counts as 3 and the column as the right.
	Spellbook_object* unmarked = make_book(all);
	carry(unmarked);
	Spellbook_gump fresh(unmarked);
	// The assumed starting place on page 0 is spell 7, bottom right. Down cannot go further and
	// sets no bookmark, while Up moves to 6.
	EXPECT_TRUE(key(fresh, SDLK_DOWN));
	EXPECT_EQ(fresh.get_bookmark(), -1);
	EXPECT_TRUE(key(fresh, SDLK_UP));
	EXPECT_EQ(fresh.get_bookmark(), 6);
	// The book before this has been given a bookmark by now, so an unmarked one is needed again.
	// Left from the assumed spell 7 keeps the row and lands on 3.
	Spellbook_object* unmarked2 = make_book(all);
	carry(unmarked2);
	Spellbook_gump left(unmarked2);
	EXPECT_TRUE(key(left, SDLK_LEFT));
	EXPECT_EQ(left.get_bookmark(), 3);
}

TEST_F(Spellbook, PageTurnsStepTheEngineClock) {
	// Time stands still unless the code under test steps this clock, so the ticks spent on a turn
	// can be compared exactly.
	Ticks::Manual_clock clock(1000);
	Spellbook_object* book = make_book({0, 8});
	carry(book);
	Spellbook_gump* gump = open(book);
	ASSERT_NE(gump, nullptr);
	EXPECT_TRUE(gump->get_handles_kbd());
	EXPECT_EQ(gumps().get_kbd_gump(), gump);
	EXPECT_TRUE(key(*gump, SDLK_PAGEUP)) << "page 0: nothing";
	EXPECT_EQ(clock.now(), 1000u);
	EXPECT_TRUE(key(*gump, SDLK_PAGEDOWN));
	EXPECT_EQ(gump->get_page(), 1);
	EXPECT_EQ(gump->get_turning(), 0) << "the animation ran out";
	// Three frames of 50 ticks bring the clock from 1000 to 1150. The repaint with step 0 below
	// takes the same 150 and ends at 1300.
	EXPECT_EQ(clock.now(), 1000u + turn_frames * 50);
	EXPECT_EQ(gump->get_turn_frames_shown(), turn_frames);
	// Step 0: the same timed repaint without a frame or a page change.
	gump->turn_page(0);
	EXPECT_EQ(gump->get_page(), 1);
	EXPECT_EQ(clock.now(), 1000u + 2 * turn_frames * 50);
	EXPECT_EQ(gump->get_turn_frames_shown(), turn_frames);
	// End goes to page 8 although the book holds spells only on pages 0 and 1: turning does not
	// depend on what a page contains.
	EXPECT_TRUE(key(*gump, SDLK_END));
	EXPECT_EQ(gump->get_page(), 8);
	// Read after End has finished, so that only ticks spent by the next key would show.
	const uint64_t at_end = clock.now();
	EXPECT_TRUE(key(*gump, SDLK_PAGEDOWN));
	EXPECT_EQ(clock.now(), at_end) << "page 8: nothing";
	EXPECT_TRUE(key(*gump, SDLK_HOME));
	EXPECT_EQ(gump->get_page(), 0);
	// Right and left corners.
	EXPECT_TRUE(gump->get_right_page()->activate(1));
	EXPECT_EQ(gump->get_page(), 1);
	EXPECT_TRUE(gump->get_left_page()->activate(1));
	EXPECT_EQ(gump->get_page(), 0);
}

TEST_F(Spellbook, ReturnTurnsAtOnceTheBookmarkPageByPage) {
	Ticks::Manual_clock clock(0);
	Spellbook_object* book = make_book({0, 20});
	carry(book);
	Spellbook_gump* gump = open(book);
	ASSERT_NE(gump, nullptr);
	// Marking a spell that the book does not hold is ignored, and the bookmark stays at none.
	gump->mark_spell(5);
	EXPECT_EQ(gump->get_bookmark(), -1) << "the book lacks spell 5";
	gump->mark_spell(20);
	EXPECT_EQ(gump->get_bookmark(), 20);
	EXPECT_EQ(gump->get_page(), 0) << "marking turns no page";
	EXPECT_TRUE(key(*gump, SDLK_RETURN));
	EXPECT_EQ(gump->get_page(), 2);
	EXPECT_EQ(clock.now(), static_cast<uint64_t>(turn_frames * 50)) << "one animation";
	EXPECT_TRUE(key(*gump, SDLK_HOME));
	// Home has just spent ticks of its own, so the clock goes back to 0 before the button is
	// timed.
	clock.set(0);
	// From page 0 to the bookmark on page 2 the button makes two turns and then a repaint with
	// step 0, 3 * 150 = 450 ticks, where Return needed 150.
	EXPECT_TRUE(gump->get_bookmark_button()->activate(1));
	EXPECT_EQ(gump->get_page(), 2);
	EXPECT_EQ(clock.now(), static_cast<uint64_t>(3 * turn_frames * 50)) << "two pages, then the repaint";
	clock.set(0);
	EXPECT_TRUE(gump->get_bookmark_button()->activate(1));
	EXPECT_EQ(clock.now(), 0u) << "already there";
}

TEST_F(Spellbook, BookmarksOutsideTheSpellsCountAsNone) {
	Ticks::Manual_clock clock(0);
	// Spells run from 0 to 71, so 72 is the first value past the end and 200 lies well beyond it.
	// Both must read as no bookmark, and neither Return nor the button may start turning towards a
	// page that does not exist.
	for (const int mark : {72, 200}) {
		Spellbook_object* book = make_book({0, 1, 70});
		book->set_bookmark(mark);
		carry(book);
		Spellbook_gump gump(book);
		EXPECT_EQ(gump.get_page(), 0) << mark;
		EXPECT_EQ(gump.get_bookmark(), -1);
		EXPECT_TRUE(key(gump, SDLK_RETURN));
		EXPECT_TRUE(gump.get_bookmark_button()->activate(1));
		EXPECT_EQ(gump.get_page(), 0);
		EXPECT_EQ(clock.now(), 0u) << "no turning towards it";
	}
	Spellbook_object* negative = make_book({0});
	negative->set_bookmark(-7);
	Spellbook_gump gump(negative);
	EXPECT_EQ(gump.get_bookmark(), -1);
	// A gump without a book must still be constructible and report no bookmark.
	EXPECT_EQ(Spellbook_gump(nullptr).get_bookmark(), -1);
}

TEST_F(Spellbook, CastingClosesTheGumpsFirst) {
	Ticks::Manual_clock clock(0);
	Spellbook_object* book = make_book({0, 1});
	carry(book);
	// Two of each kind make spell 1 castable whatever reagents it asks for, 22 pieces in all.
	for (int r = 0; r < 11; ++r) {
		give_reagent(r, 2);
	}
	Spellbook_gump* gump = open(book);
	ASSERT_NE(gump, nullptr);
	// A second gump, so that the check after the cast shows that all gumps close and not just the
	// book.
	gumps().add_object_gump(&avatar(), game_shape("gumps/backpack"));
	ASSERT_EQ(gumps().get_open_gumps().size(), 2u);
	const int mana = avatar().property_value(Actor::mana);
	const int reagents = avatar().count_contents(Spellbook_object::reagent_shape, c_any_qual, c_any_framenum);
	// The cast uses up one piece for each bit of the mask: a spell with three bits would take the
	// 22 down to 19.
	const int mask_bits = __builtin_popcount(book->reagent_mask(1));
	// The cast closes the gump and the handler owns it, so `gump` must not be used after this
	// call. What the checks compare against is read beforehand.
	gump->cast_spell_from(1);
	EXPECT_FALSE(gumps().gumps_open(true)) << "the book and every other gump closed";
	EXPECT_EQ(avatar().property_value(Actor::mana), mana - 0 - 0) << "circle 0 costs no mana in Black Gate";
	EXPECT_EQ(avatar().count_contents(Spellbook_object::reagent_shape, c_any_qual, c_any_framenum),
	          reagents - mask_bits);

	// A spell the Avatar cannot cast flashes the refusal and keeps it open.
	Pointer_cursor pointer(&gwin());
	Spellbook_object* other = make_book({40});
	carry(other);
	Spellbook_gump* refused = open(other);
	ASSERT_NE(refused, nullptr);
	// Taken just before the cast, so that exactly one more flash can be put down to the refusal.
	const int flashes = pointer.get_flash_count();
	refused->cast_spell_from(40);
	EXPECT_EQ(pointer.get_flash_count(), flashes + 1);
	EXPECT_EQ(pointer.get_last_flashed(), Pointer_cursor::refused_shape);
	EXPECT_TRUE(gumps().gumps_open(true));
}

TEST_F(Spellbook, ScrollsCastTheirSpellAndAreUsedUp) {
	const int scroll_shape = ws::stone;
	auto high = Game_object::create<Ireg_game_object>(scroll_shape, 0, 0, 0, 0);
	// A scroll's quality is the number of its spell. 72 is one past the last, so the gump has no
	// button, and casting from it must get through without one.
	high->set_quality(72);
	loose.push_back(high);
	Spellscroll_gump none(high.get());
	EXPECT_EQ(none.get_spell_button(), nullptr) << "quality above 71: no icon";
	none.cast_spell_from(72);

	auto scroll = Game_object::create<Ireg_game_object>(scroll_shape, 0, 0, 0, 0);
	scroll->set_quality(10);
	carry(scroll.get());
	// Only the Avatar should hold the scroll from here on, so it is kept out of `loose` and the
	// local pointer is dropped. Otherwise the object would outlive the cast and `watch` would not
	// expire.
	std::weak_ptr<Game_object> watch = scroll;
	scroll.reset();
	gumps().add_object_gump(watch.lock().get(), game_shape("gumps/spell_scroll"));
	Spellscroll_gump* gump = nullptr;
	for (const auto& node : gumps().get_open_gumps()) {
		if ((gump = dynamic_cast<Spellscroll_gump*>(node.get())) != nullptr) {
			break;
		}
	}
	ASSERT_NE(gump, nullptr);
	ASSERT_NE(gump->get_spell_button(), nullptr);
	EXPECT_EQ(gump->get_spell_button()->get_spell(), 10);
	// Spell 10 is the third of circle 1: 10 / 8 = 1 is added to the first icon shape, and 10 % 8 =
	// 2 is the frame.
	EXPECT_EQ(gump->get_spell_button()->get_framenum(), 2);
	EXPECT_EQ(gump->get_spell_button()->get_shapenum(), game_shape("gumps/scroll_spells") + 1);
	const int mana = avatar().property_value(Actor::mana);
	// The cast closes the gump that holds this button, so neither may be used afterwards; the mana
	// was read before for that reason.
	gump->get_spell_button()->double_clicked(0, 0);
	EXPECT_FALSE(gumps().gumps_open(true));
	EXPECT_TRUE(watch.expired()) << "the scroll is gone";
	EXPECT_EQ(avatar().property_value(Actor::mana), mana) << "no mana";
}
