/*
 * Checks how gump_info.txt text becomes Gump_info records and shortcut bar tables. A test builds
 * the text in memory, the fixture writes it to the static folder and, if given, the patch folder,
 * and the loader then fills static tables that the test queries by gump number or slot. Those
 * tables are filled once and stay as they are until Gump_info::clear_tables(), so files must be in
 * place before the load.
 */
#include "gamemgr/game.h"
#include "shapes/shapeinf/gump_info.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "shapes/shapes_vga_file.h"
#include "support/archive_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/shape_data_fixtures.h"

#include <gtest/gtest.h>
#include <string>

using test_support::Data_file_writer;
using test_support::Game_folders;

namespace {
// A development game whose gump_info comes from the static and patch folders.
class GumpInfoRead : public testing::Test {
protected:
	// Both files are written before the load, since it reads them in one pass. A null patch_text
	// writes no patch file, so the static text stands alone.
	void read(const Data_file_writer& static_text, const Data_file_writer* patch_text = nullptr) {
		folders.write_static("gump_info.txt", static_text.text());
		if (patch_text != nullptr) {
			folders.write_patch("gump_info.txt", patch_text->text());
		}
		// The capture spans just the load, so trace holds the parser's own messages and tests can
		// search it for accepted and refused lines.
		testing::internal::CaptureStderr();
		Shapes_vga_file::Read_Gumpinf_text_data_file(false, DEV_GAME);
		trace = testing::internal::GetCapturedStderr();
	}

	Game_folders folders{DEV_GAME};
	std::string trace;
};
} // namespace

TEST_F(GumpInfoRead, ContainerAreaDebugFlags) {
	read(Data_file_writer()
	         .section("container_area")
	         .line("10/1/2/3/4")
	         .line("11/1/2/3/4/32")
	         .line("12/1/2/3/4/x")
	         .section("dynamic_texts")
	         .line("10/7/1/2/3"));
	// The flags are an optional sixth field: left out they are 0, a number is taken as it is, and
	// text that is no number, here "x", gives 63, the six lowest bits set.
	EXPECT_EQ(Gump_info::find(10)->debug_flags, 0);
	EXPECT_EQ(Gump_info::find(11)->debug_flags, 32);
	EXPECT_EQ(Gump_info::find(12)->debug_flags, 63);
	const auto gump = Gump_info::find(10);
	EXPECT_TRUE(gump->has_area);
	EXPECT_FALSE(gump->area_from_patch);
	EXPECT_EQ(gump->object_area, (std::array<int32_t, 4>{1, 2, 3, 4}));
	ASSERT_EQ(gump->dynamic_texts.size(), 1u);
	// In "10/7/1/2/3" the last value, 3, is the font. The line ends there, so both alignments fall
	// back to 0.
	EXPECT_EQ(gump->dynamic_texts[0].font, 3);
	EXPECT_EQ(gump->dynamic_texts[0].halign, 0);
	EXPECT_EQ(gump->dynamic_texts[0].valign, 0);
	// The dynamic text makes gump 10 dynamic. Gump 11 has a container area alone, which does not
	// count.
	EXPECT_TRUE(gump->is_dynamic());
	EXPECT_FALSE(Gump_info::find(11)->is_dynamic());
}

TEST_F(GumpInfoRead, PatchSnapZonesReplaceAGumpsStaticList) {
	// The second line has a width of 0 (zone 0,0,0,5), which the parser refuses.
	const Data_file_writer patch =
	    Data_file_writer().section("snap_zones").line("20/p/5/5/10/10/7/7/3/slot").line("22/bad/0/0/0/5/0/0/0/x");
	read(Data_file_writer()
	         .section("snap_zones")
	         .line("20/a/0/0/10/10/5/5/1/hand ")
	         .line("20/b/10/0/10/10/15/5/2/pack")
	         .line("21/c/0/0/4/4/1/1/0/belt")
	         .line("22/d/0/0/4/4/1/1/0/x"),
	     &patch);
	const auto twenty = Gump_info::find(20);
	// Replacement goes gump by gump: zones "a" and "b" of gump 20 give way to "p", while gump 21,
	// which the patch does not mention, keeps its zone.
	ASSERT_EQ(twenty->snap_zones.size(), 1u);
	EXPECT_EQ(twenty->snap_zones[0].id, "p");
	EXPECT_EQ(twenty->snap_zones[0].priority, 3);
	EXPECT_EQ(twenty->snap_zones[0].type, "slot");
	EXPECT_TRUE(twenty->snap_zones_patched);
	EXPECT_EQ(Gump_info::find(21)->snap_zones.size(), 1u);
	EXPECT_TRUE(Gump_info::find(22)->snap_zones.empty()); // emptied, then the zone was refused
	// The static line ends in "hand " with a blank; the parsed type has lost it.
	EXPECT_NE(trace.find("[SnapZone] Parsed: id='a' zone=(0,0,10,10) snap=(5,5) priority=1 type='hand'"),
	          std::string::npos);
	EXPECT_NE(trace.find("[SnapZone] REJECTED - invalid dimensions"), std::string::npos);
	EXPECT_NE(trace.find("[SnapZone] Added to gump"), std::string::npos);
}

TEST_F(GumpInfoRead, WidgetListsAndSingleValues) {
	// The patch touches one list of gump 30 and the name of gump 31, so everything else checked
	// below must come from the static text.
	const Data_file_writer patch = Data_file_writer()
	                                   .section("dynamic_buttons")
	                                   .line("30/9/1/1/0/1/-1/-1/2/-1/0")
	                                   .section("gump_name")
	                                   .line("31/patched");
	read(Data_file_writer()
	         .section("checkmark_pos")
	         .line("30/10/20/31")
	         .section("special")
	         .line("30")
	         .section("dynamic_buttons")
	         .line("30/1/2/3/4/5/6/7/8/9/10")
	         .line("30/11")
	         .section("dynamic_shapes")
	         .line("30/1/2/3/4/5/1")
	         .section("dynamic_sliders")
	         .line("30/1/2/3/4/5/6/7/8/9/10/11/12/13")
	         .section("gump_name")
	         .line("30/big chest  \r")
	         .line("31/tabbed\t")
	         .line("-4/ignored"),
	     &patch);
	const auto gump = Gump_info::find(30);
	// One checkmark_pos line, "30/10/20/31", changes two records: gump 30 gets the position, and
	// shape 31 is flagged as used for a checkmark.
	EXPECT_TRUE(gump->has_checkmark);
	EXPECT_EQ(gump->checkmark_y, 20);
	EXPECT_TRUE(gump->is_special);
	ASSERT_EQ(gump->dynamic_buttons.size(), 1u); // the patch list replaces both
	// Shape is the first value after the gump number and action the eighth, so the patch line
	// gives 9 and 2.
	EXPECT_EQ(gump->dynamic_buttons[0].shape, 9);
	EXPECT_EQ(gump->dynamic_buttons[0].action, 2);
	EXPECT_TRUE(gump->buttons_patched);
	ASSERT_EQ(gump->dynamic_shapes.size(), 1u);
	EXPECT_EQ(gump->dynamic_shapes[0].file_kind, 1);
	ASSERT_EQ(gump->dynamic_sliders.size(), 1u);
	// The slider's values count up from 1, so each number is also its position: orientation is the
	// thirteenth and length the eleventh.
	EXPECT_EQ(gump->dynamic_sliders[0].orientation, 13);
	EXPECT_EQ(gump->dynamic_sliders[0].length, 11);
	// Blanks and the carriage return at the end are cut off; the blank inside the name stays.
	EXPECT_EQ(gump->name, "big chest");
	const auto mark = Gump_info::find(31);
	ASSERT_NE(mark, nullptr);
	EXPECT_TRUE(mark->used_as_checkmark);
	// Being the mark is not the same as having one: the position belongs to gump 30.
	EXPECT_FALSE(mark->has_checkmark);
	EXPECT_EQ(mark->name, "patched");
	EXPECT_TRUE(mark->name_from_patch);
	// A negative gump number creates no record.
	EXPECT_EQ(Gump_info::find(-4), nullptr);
}

// Unlike blanks and a carriage return, a tab is not trimmed. No patch is given here, because a
// patched name would hide the static one.
TEST_F(GumpInfoRead, TrailingTabOfANameIsKept) {
	read(Data_file_writer().section("gump_name").line("31/tabbed\t"));
	EXPECT_EQ(Gump_info::find(31)->name, "tabbed\t");
}

TEST_F(GumpInfoRead, ShortcutBarIconsAndActions) {
	// This line stops after the first action, so it also shows what happens to the static line's
	// alternate action.
	const Data_file_writer patch = Data_file_writer().section("shortcutbar_action").line("5/TOGGLE_COMBAT/0");
	read(Data_file_writer()
	         .section("shortcutbar_icon")
	         .line("5/1/1/300/0")
	         .line("5/7/2/40/1/2/1/3/4/5/6")
	         .line("6/0/1/301/0")
	         .section("shortcutbar_action")
	         .line("5/TOGGLE_COMBAT/0/INVENTORY/1")
	         .line("8/activate_item(100)/1"),
	     &patch);
	const auto icon = Shortcutbar_icon_info::find(5);
	ASSERT_NE(icon, nullptr);
	const Shortcutbar_icon_variant& one = icon->variants[1];
	EXPECT_TRUE(one.present);
	EXPECT_EQ(one.file_code, 1);
	EXPECT_EQ(one.shape, 300);
	// "5/1/1/300/0" ends after the frame. The numbers left out become -1 and the tracking flag
	// false, so -1 means "not given".
	EXPECT_EQ(one.active_frame, -1);
	EXPECT_FALSE(one.tracks_item);
	EXPECT_EQ(one.fallback_file_code, -1);
	EXPECT_EQ(one.extra, -1);
	EXPECT_FALSE(icon->variants[2].present);
	// Variant 7 is written as variant 0.
	EXPECT_TRUE(icon->variants[0].present);
	// From "5/7/2/40/1/2/1/3/4/5/6": shape 40 follows the file code 2, and the last value, 6, is
	// extra.
	EXPECT_EQ(icon->variants[0].shape, 40);
	EXPECT_TRUE(icon->variants[0].tracks_item);
	EXPECT_EQ(icon->variants[0].extra, 6);

	const auto action = Shortcutbar_action_entry::find(5);
	ASSERT_NE(action, nullptr);
	EXPECT_EQ(action->action, "TOGGLE_COMBAT");
	// The alternate action and its cheat flag survive from the static text, as the patch line did
	// not give them.
	EXPECT_EQ(action->alt_action, "INVENTORY");
	EXPECT_TRUE(action->alt_needs_cheats);
	EXPECT_TRUE(Shortcutbar_action_entry::find(8)->needs_cheats);
	EXPECT_EQ(Shortcutbar_action_entry::find(6), nullptr); // an icon, no action
	// Slots 5 and 6. The two lines for slot 5 are variants of one record and count once.
	EXPECT_EQ(get_shortcutbar_icon_table().size(), 2u);
}

TEST_F(GumpInfoRead, ReadOnceUntilCleared) {
	read(Data_file_writer().section("gump_name").line("40/first"));
	// The file changes on disk, but the next call finds the tables loaded and leaves them alone.
	folders.write_static("gump_info.txt", Data_file_writer().section("gump_name").line("40/second").text());
	Shapes_vga_file::Read_Gumpinf_text_data_file(false, DEV_GAME);
	// Held across the clear to show that clearing drops the table's entry without destroying or
	// changing a record still in use.
	const auto held = Gump_info::find(40);
	EXPECT_EQ(held->name, "first");
	EXPECT_TRUE(Gump_info::tables_loaded());
	Gump_info::clear_tables();
	EXPECT_EQ(Gump_info::find(40), nullptr);
	EXPECT_TRUE(get_shortcutbar_icon_table().empty());
	Shapes_vga_file::Read_Gumpinf_text_data_file(false, DEV_GAME);
	EXPECT_EQ(Gump_info::find(40)->name, "second");
	EXPECT_EQ(held->name, "first"); // a holder's record outlives the clear
}
