/*
 * Builds small game folders on disk, lets Shapes_vga_file read them, and checks the merged shape
 * information. Data comes from the static folder, the engine archive and the patch folder. The
 * usual order is to write the files, call open_shapes, then read_info, since opening drops
 * information read before. Equipment, gump and shortcut tables are static and not part of the file
 * object, so they can outlive it. Monster flags that get moved are reported on stderr, which
 * several tests capture. The describe functions turn the whole state into text for comparing one
 * read with another.
 */
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/gump_info.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "shapes/shapes_vga_file.h"
#include "support/archive_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using test_support::binary_record;
using test_support::binary_table;
using test_support::Bytes;
using test_support::bytes_of;
using test_support::Data_file_writer;
using test_support::Game_folders;

namespace {
// What a reader may have changed of a record, as text, so that two reads can
// be compared whole.
std::string describe(const Shape_info& s) {
	// Byte fields go through int because a stream would print them as characters.
	std::ostringstream out;
	out << "tfa " << int(s.get_tfa(0)) << ',' << int(s.get_tfa(1)) << ',' << int(s.get_tfa(2)) << " dims "
	    << s.get_3d_xtiles() << 'x' << s.get_3d_ytiles() << 'x' << s.get_3d_height() << " wv " << s.get_weight() << ','
	    << s.get_volume() << " shp " << int(s.get_shpdims(0)) << ',' << int(s.get_shpdims(1)) << " ready "
	    << s.get_ready_type() << '/' << s.get_alt_ready1() << '/' << s.get_alt_ready2() << " occ " << s.occludes_below()
	    << " gump " << s.get_gump_shape() << '/' << s.get_gump_font() << " food " << s.get_monster_food() << " flags "
	    << s.get_shape_flags() << '/' << int(s.get_actor_flags()) << " bits " << s.get_patched_fields() << '/'
	    << s.get_static_records() << '/' << s.get_modified_fields();
	// Optional records are printed only where they exist, so a record that appears or vanishes
	// between two reads changes the text as well.
	if (const auto* w = s.get_weapon_offsets()) {
		out << " wihh";
		for (unsigned char b : *w) {
			out << ' ' << int(b);
		}
	}
	out << " armor " << s.get_armor() << " weapon " << (s.get_weapon_info() != nullptr) << " ammo "
	    << (s.get_ammo_info() != nullptr) << " body " << (s.get_body_info() != nullptr);
	if (const auto* m = s.get_monster_info()) {
		out << " monster " << int(m->strength) << '/' << m->can_teleport << m->can_summon << m->can_be_invisible;
	}
	if (const auto* a = s.get_animation_info()) {
		out << " anim " << a->type << '/' << a->frame_count;
	}
	// These two lists are compared by length alone. A changed value inside them would not show in
	// the text.
	out << " lights " << s.get_lightinf().size() << " paperdolls " << s.get_objpaperdoll().size();
	return out.str();
}

// Adds the tables that live outside the file object, so that leftovers from an earlier read show
// up too. Shape -1 is asked for to get the fallback record, which answers for numbers without a
// record.
std::string describe(const Shapes_vga_file& file) {
	std::ostringstream out;
	out << "shapes " << file.get_num_shapes() << " fallback " << describe(file.get_info(-1)) << '\n';
	for (const auto& [shape, rec] : file.get_info_map()) {
		out << shape << ": " << describe(rec) << '\n';
	}
	for (const Equip_record& rec : Shapes_vga_file::get_equip_table()) {
		out << "equip " << rec.elements[0].shapenum << '/' << int(rec.elements[0].probability) << '\n';
	}
	// Gumps are probed by number from 0 to 79. One with a higher number would not take part in a
	// comparison.
	for (int g = 0; g < 80; ++g) {
		if (const auto gump = Gump_info::find(g)) {
			out << "gump " << g << ' ' << gump->name << ' ' << gump->object_area[2] << ' ' << gump->snap_zones.size()
			    << '\n';
		}
	}
	for (const auto& [id, icon] : get_shortcutbar_icon_table()) {
		out << "icon " << id << ' ' << icon->variants[0].shape << '\n';
	}
	return out.str();
}

// A file of `shapes` empty shapes.
void write_empty_shapes(const Game_folders& folders, int shapes) {
	// The number of entries is what matters: it sets the shape count, and table data for shapes
	// beyond it is dropped.
	folders.write_static("shapes.vga", test_support::flex_file(std::vector<Bytes>(static_cast<size_t>(shapes))));
}

// The data files a development game needs, empty.
void write_empty_data_files(const Game_folders& folders) {
	// Empty files are enough. Without shape_info.txt the read of a development game ends in an
	// exception.
	for (const char* name : {"shape_info.txt", "bodies.txt", "paperdol_info.txt", "gump_info.txt"}) {
		folders.write_static(name, std::string());
	}
}

// Makes a shape of tiny frames. Tests tell shapes apart by their frame count, which also ends up
// in the animation records.
Bytes shape_with_frames(int frames) {
	std::vector<Bytes> list;
	for (int i = 0; i < frames; ++i) {
		list.push_back(test_support::rle_frame({"1"}, 0, 0, test_support::Scanlines::plain));
	}
	return test_support::rle_shape_entry(list);
}
} // namespace

// A Black Gate game: binary tables in the static folder, the data files and
// container table in the engine archive, overrides in the patch folder.
TEST(ShapesVgaFileRead, BlackGateFromStaticArchiveAndPatch) {
	Game_folders folders(BLACK_GATE);
	// With 160 shapes, numbers 150 and 151 exist and can receive dimensions. Shape 4 has three
	// frames for its animation to pick up.
	std::vector<Bytes> shapes(160);
	shapes[4] = shape_with_frames(3);
	folders.write_static("shapes.vga", test_support::shape_archive(shapes));
	Bytes shpdims = {7, 8, 9}; // shape 150, and one byte of shape 151
	folders.write_static("shpdims.dat", shpdims);
	folders.write_static("wgtvol.dat", Bytes{1, 2, 3, 4});
	// This file replaces the static one as a whole. Shape 1 therefore ends with weight 0 and not
	// the static 3.
	folders.write_patch("wgtvol.dat", Bytes{10, 20});
	Bytes nibbles(512, 0);
	// Two shapes share a byte, with the even shape in the low half, so byte 2 holds shapes 4 and
	// 5.
	nibbles[2] = 0x05; // shape 4: kind 5
	folders.write_static("tfa.dat", test_support::tfa_table({{0x20, 0x01, 0x09}, {}, {}, {}, {0, 6, 0}}, nibbles));
	// Shape 2 has an offset for frame 0 that can be used and one for frame 1 that cannot.
	folders.write_static("wihh.dat", test_support::wihh_table(10, {{2, {{{1, 2}, {10, 70}}}}}));
	// One bit for each shape, lowest first: 0x81 has bits 0 and 7 set, so shapes 0 and 7 occlude.
	folders.write_static("occlude.dat", Bytes{0x81});
	folders.write_static("equip.dat", test_support::equip_table({{{150, 60, 2}}, {{151, 100, 1}}}));
	folders.write_static("armor.dat", binary_table({binary_record(5, 10, {{2, 4}})}));
	// Both tables have a record for shape 5. The patch is applied after the static one, so armor 6
	// replaces 4.
	folders.write_patch("armor.dat", binary_table({binary_record(5, 10, {{2, 6}})}));
	// The 1 in byte 15 is the teleport bit, which the read later moves to the actor flags.
	folders.write_static("monsters.dat", binary_table({binary_record(6, 25, {{2, 20}, {15, 1}})}));
	folders.write_static("ready.dat", binary_table({binary_record(7, 9, {{2, 0x58}})}));
	// The engine archive is addressed by entry number, and the numbers depend on the game. Entry
	// 11 is the container table for Black Gate, while the development game test further down
	// writes Serpent Isle's as entry 8.
	folders.write_engine_archive(
	    BLACK_GATE, {{7, bytes_of(Data_file_writer().version(6).section("monster_food").line("8/3").text())},
	                 {8, bytes_of(Data_file_writer().section("blue_shapes").line("3/70").text())},
	                 {9, bytes_of(Data_file_writer().section("multiracial_table").line("1/0/721/1156/1/2/3/4").text())},
	                 {11, binary_table({binary_record(9, 6, {{2, 12}, {4, 2}})}, 2)},
	                 {16, bytes_of(Data_file_writer()
	                                   .section("container_area")
	                                   .line("12/1/2/30/40")
	                                   .section("gump_name")
	                                   .line("12/chest")
	                                   .section("shortcutbar_icon")
	                                   .line("5/1/1/300/0")
	                                   .section("shortcutbar_action")
	                                   .line("5/TOGGLE_COMBAT/0/INVENTORY/1")
	                                   .text())}});
	// Renames gump 12 without giving an area, so the checks can show that the patch is merged
	// field by field with the archive's text.
	folders.write_patch("gump_info.txt", Data_file_writer().section("gump_name").line("12/box").text());
	folders.write_patch("avatar_data.txt", Data_file_writer().section("baseracesex").line("1/0").text());

	Shapes_vga_file file;
	file.open_shapes(false);
	ASSERT_EQ(file.get_num_shapes(), 160);
	// The capture must be ended before another one begins, as googletest allows one stderr capture
	// at a time.
	testing::internal::CaptureStderr();
	// The result tells whether monster flags were moved, not whether the read succeeded.
	EXPECT_TRUE(file.read_info(BLACK_GATE, false)); // shape 6 can teleport
	const std::string errors = testing::internal::GetCapturedStderr();
	EXPECT_NE(errors.find("Shape 6 is a monster that can teleport, teleport flag moved"), std::string::npos);

	EXPECT_EQ(file.get_info(150).get_shpdims(0), 7);
	EXPECT_EQ(file.get_info(150).get_shpdims(1), 8);
	// The file ends after the first byte of shape 151, and the absent second byte comes out as
	// 255.
	EXPECT_EQ(file.get_info(151).get_shpdims(0), 9);
	EXPECT_EQ(file.get_info(151).get_shpdims(1), 255);
	EXPECT_EQ(file.get_info(0).get_weight(), 10); // the patch file wins whole
	EXPECT_EQ(file.get_info(1).get_weight(), 0);
	// The third table byte 0x09 holds two sizes less one in three bits each: 1 and 1, so 2 by 2
	// tiles. The height is the top three bits of the first byte, 0x20 >> 5 = 1.
	EXPECT_EQ(file.get_info(0).get_3d_xtiles(), 2);
	EXPECT_EQ(file.get_info(0).get_3d_ytiles(), 2);
	EXPECT_EQ(file.get_info(0).get_3d_height(), 1);
	ASSERT_NE(file.get_info(4).get_animation_info(), nullptr);
	// The count comes from the shape's own three frames, since the table gives only the kind.
	EXPECT_EQ(file.get_info(4).get_animation_info()->frame_count, 3);
	unsigned char x = 0, y = 0;
	EXPECT_TRUE(file.get_info(2).get_weapon_offset(0, x, y));
	EXPECT_EQ(x, 1);
	EXPECT_FALSE(file.get_info(2).get_weapon_offset(1, x, y)); // (10, 70) is out of the frame
	EXPECT_EQ(file.get_info(1).get_weapon_offsets(), nullptr);
	EXPECT_TRUE(file.get_info(0).occludes_below());
	EXPECT_TRUE(file.get_info(7).occludes_below());
	EXPECT_FALSE(file.get_info(1).occludes_below());
	ASSERT_EQ(Shapes_vga_file::get_equip_table().size(), 2u);
	// Records are numbered from 1, so number 2 is the second one and both 0 and 3 give null.
	EXPECT_EQ(Shapes_vga_file::find_equip_record(2)->elements[0].shapenum, 151);
	EXPECT_EQ(Shapes_vga_file::find_equip_record(0), nullptr);
	EXPECT_EQ(Shapes_vga_file::find_equip_record(3), nullptr);
	EXPECT_EQ(file.get_info(5).get_armor(), 6);
	// The flag has left the monster record and now sits in the actor flags.
	EXPECT_TRUE(file.get_info(6).has_actor_flag(Shape_info::teleports));
	EXPECT_FALSE(file.get_info(6).get_monster_info()->can_teleport);
	// The table byte 0x58 is translated to a spot for the game being read. Black Gate gives 6,
	// while the development games below give 2 for the same byte.
	EXPECT_EQ(file.get_info(7).get_ready_type(), 6);
	EXPECT_EQ(file.get_info(9).get_gump_shape(), 12);
	EXPECT_EQ(file.get_info(9).get_gump_font(), 2);
	EXPECT_EQ(file.get_info(8).get_monster_food(), 3);
	EXPECT_EQ(file.get_info(1).get_ready_type(), 1); // Black Gate's default spot
	// Shape 2000 is beyond the file, so the default spot has to reach the fallback record too.
	EXPECT_EQ(file.get_info(2000).get_ready_type(), 1);

	const auto chest = Gump_info::find(12);
	ASSERT_NE(chest, nullptr);
	EXPECT_EQ(chest->name, "box");
	EXPECT_TRUE(chest->name_from_patch);
	// The area still comes from the archive, although the name is now the patch's.
	EXPECT_EQ(chest->object_area[3], 40);
	ASSERT_NE(Shortcutbar_icon_info::find(5), nullptr);
	EXPECT_EQ(Shortcutbar_icon_info::find(5)->variants[1].shape, 300);
	EXPECT_EQ(Shortcutbar_action_entry::find(5)->alt_action, "INVENTORY");

	EXPECT_EQ(Misc_shape_tables::get_blue_shape(3), 70);
	ASSERT_NE(Misc_shape_tables::find_skin(1, false), nullptr);
	EXPECT_EQ(Misc_shape_tables::find_skin(1, false)->face_frame, 2);
	// The skin comes from the base race line in the patch folder.
	EXPECT_EQ(Misc_shape_tables::get_base_avatar_info().skin, 1);

	// Read once: a second call changes nothing.
	const std::string first = describe(file);
	// False also means that nothing was read, because the information was already there.
	EXPECT_FALSE(file.read_info(BLACK_GATE, false));
	EXPECT_EQ(describe(file), first);
}

TEST(ShapesVgaFileRead, ReloadEqualsAFreshRead) {
	Game_folders folders(SERPENT_ISLE);
	test_support::write_synthetic_game(folders, SERPENT_ISLE, 300);
	std::string fresh;
	{
		// The first file lives in its own block, so that only its description is left for the
		// comparison at the end.
		Shapes_vga_file file;
		file.open_shapes(false);
		testing::internal::CaptureStderr();
		file.read_info(SERPENT_ISLE, false);
		testing::internal::GetCapturedStderr();
		fresh = describe(file);
	}
	// The gump tables survive the first file object. Clearing them lets the second read start
	// without its gumps.
	Gump_info::clear_tables();
	Shapes_vga_file file;
	file.open_shapes(false);
	testing::internal::CaptureStderr();
	file.read_info(SERPENT_ISLE, false);
	// A gump that holds its record while the tables are read again keeps a
	// whole record, not freed memory.
	const std::shared_ptr<const Gump_info> held = Gump_info::find(3);
	ASSERT_NE(held, nullptr);
	// Changes to the data between the reads show up: nothing is kept.
	folders.write_patch("gump_info.txt", Data_file_writer().section("gump_name").line("3/renamed").text());
	EXPECT_TRUE(file.reload_info(SERPENT_ISLE));
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(held->name, "patched three");
	EXPECT_EQ(Gump_info::find(3)->name, "renamed");
	// Puts back the name the synthetic game started with. The description includes gump names, so
	// it could not equal the first one otherwise.
	folders.write_patch("gump_info.txt", Data_file_writer().section("gump_name").line("3/patched three").text());
	testing::internal::CaptureStderr();
	file.reload_info(SERPENT_ISLE);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(describe(file), fresh);
	// Guards against two descriptions that agree only because neither read any equipment.
	EXPECT_NE(fresh.find("equip 150/50"), std::string::npos);
	EXPECT_EQ(file.get_info(5000).get_ready_type(), 8); // Serpent Isle's default spot
}

// A reload after the editor left a table missing fails as a first read
// would, and the game keeps the information it had, not a part of the new.
TEST(ShapesVgaFileRead, AFailedReloadKeepsWhatWasRead) {
	Game_folders folders(SERPENT_ISLE);
	write_empty_shapes(folders, 10);
	folders.write_static("wgtvol.dat", Bytes{5, 6});
	// This table has to exist for the first read to get past it. The reload is made to fail by
	// taking it away.
	folders.write_static("tfa.dat", test_support::tfa_table({{0, 0, 0}}));
	Shapes_vga_file file;
	file.open_shapes(false);
	testing::internal::CaptureStderr();
	try {
		// The weights are read before any table that may be absent here, so the weight check after
		// this block holds even if the read throws.
		file.read_info(SERPENT_ISLE, false);
	} catch (const file_exception&) {
		// The other tables are not needed here.
	}
	testing::internal::GetCapturedStderr();
	ASSERT_EQ(file.get_info(0).get_weight(), 5);
	const std::string before = describe(file);
	// The weights are read before tfa.dat. If the reload worked directly on the live records,
	// shape 0 would show weight 7 after the failure.
	folders.write_patch("wgtvol.dat", Bytes{7, 8});
	std::filesystem::remove(folders.dir().path() / "static" / "tfa.dat");
	EXPECT_THROW(file.reload_info(SERPENT_ISLE), file_open_exception);
	EXPECT_EQ(file.get_info(0).get_weight(), 5);
	// The whole state is compared, so static tables and patch marks must be unchanged as well as
	// the weight.
	EXPECT_EQ(describe(file), before);
	EXPECT_TRUE(file.is_info_read());
}

TEST(ShapesVgaFileRead, OpeningAgainDropsTheOldInformation) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 20);
	write_empty_data_files(folders);
	folders.write_static("wgtvol.dat", Bytes{5, 6});
	folders.write_static("gump_info.txt", Data_file_writer().section("gump_name").line("4/bag").text());
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	ASSERT_TRUE(file.has_info(0));
	ASSERT_NE(Gump_info::find(4), nullptr);
	// The files are changed before opening, so any old weight or name seen afterwards must have
	// been kept in memory.
	folders.write_static("gump_info.txt", Data_file_writer().section("gump_name").line("4/sack").text());
	folders.write_static("wgtvol.dat", Bytes{});
	file.open_shapes(false);
	// Opening drops the information but reads none. The records stay empty until the next
	// read_info call.
	EXPECT_FALSE(file.is_info_read());
	EXPECT_TRUE(file.get_info_map().empty());
	EXPECT_EQ(Gump_info::find(4), nullptr);
	// Opening twice in a row, with nothing read in between, must work as well.
	file.open_shapes(false);
	EXPECT_FALSE(file.is_info_read());
	file.read_info(DEV_GAME, false);
	// The weight file is now empty, so the 5 from the first read must not come back.
	EXPECT_EQ(file.get_info(0).get_weight(), 0);
	EXPECT_EQ(Gump_info::find(4)->name, "sack");
}

TEST(ShapesVgaFileRead, ShpdimsStartsAtShape150) {
	// With 150 shapes the last number is 149 and no dimensions apply. With 151 there is room for
	// shape 150 alone, so the bytes 5 and 6 meant for shape 151 are dropped in both cases.
	for (const int count : {150, 151}) {
		SCOPED_TRACE(count);
		Game_folders folders(DEV_GAME);
		write_empty_shapes(folders, count);
		write_empty_data_files(folders);
		folders.write_static("shpdims.dat", Bytes{3, 4, 5, 6});
		Shapes_vga_file file;
		file.open_shapes(false);
		file.read_info(DEV_GAME, false);
		EXPECT_EQ(file.has_info(150), count == 151);
		// In the smaller file this asks the fallback record, whose dimensions are 0.
		EXPECT_EQ(file.get_info(150).get_shpdims(0), count == 151 ? 3 : 0);
		EXPECT_FALSE(file.has_info(151));
	}
}

TEST(ShapesVgaFileRead, ShortTfaSetsWhatItHolds) {
	Game_folders folders(BLACK_GATE);
	write_empty_shapes(folders, 1024);
	std::vector<test_support::Tfa_record> records(1024, {0, 0, 0});
	// The last shape of the table is the one that loses a byte: 1024 records of 3 bytes are 3072,
	// and one is cut off.
	records[1023] = {0x40, 0x05, 0x12};
	Bytes tfa = test_support::tfa_table(records);
	tfa.pop_back(); // 3071 bytes
	folders.write_static("tfa.dat", tfa);
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(BLACK_GATE, false);
	EXPECT_EQ(file.get_info(1023).get_tfa(0), 0x40);
	EXPECT_EQ(file.get_info(1023).get_tfa(1), 0x05);
	// The lost third byte keeps its initial 0 and does not become 0x12, while the two bytes before
	// it are used.
	EXPECT_EQ(file.get_info(1023).get_tfa(2), 0);
	EXPECT_EQ(file.get_info(1023).get_3d_height(), 2);
	// The animation nibbles come after the records, so a file that ends early has none and no
	// shape may be animated.
	for (int s = 0; s < 1024; ++s) {
		ASSERT_EQ(file.get_info(s).get_animation_info(), nullptr) << s;
	}
}

TEST(ShapesVgaFileRead, AnimationNibbles) {
	struct Case {
		uint8_t byte;
		bool first, second;
	};
	// The high half belongs to the odd shape, so 0x50 animates shape 11 and 0x05 shape 10. Kind 3
	// in 0x30 makes no animation, and neither does a half of 0.
	for (const Case c :
	     {Case{0x50, false, true}, Case{0x05, true, false}, Case{0x55, true, true}, Case{0x30, false, false}}) {
		SCOPED_TRACE(int(c.byte));
		Game_folders folders(SERPENT_ISLE);
		std::vector<Bytes> shapes(12);
		shapes[10] = shape_with_frames(2);
		shapes[11] = shape_with_frames(4);
		folders.write_static("shapes.vga", test_support::shape_archive(shapes));
		Bytes nibbles(512, 0);
		// Two shapes go into one byte, so shape 10 is found at 10 / 2 = 5.
		nibbles[5] = c.byte; // shapes 10 and 11
		folders.write_static("tfa.dat", test_support::tfa_table({{0, 0, 0}}, nibbles));
		Shapes_vga_file file;
		file.open_shapes(false);
		file.read_info(SERPENT_ISLE, false);
		const Animation_info* first = file.get_info(10).get_animation_info();
		const Animation_info* second = file.get_info(11).get_animation_info();
		EXPECT_EQ(first != nullptr, c.first);
		EXPECT_EQ(second != nullptr, c.second);
		if (second != nullptr) {
			// Kind 5 becomes animation type 3. The frame count is that of shape 11 and not the 2
			// of its neighbour.
			EXPECT_EQ(second->type, 3);
			EXPECT_EQ(second->frame_count, 4);
		}
	}
}

TEST(ShapesVgaFileRead, MissingTfaIsAnErrorForTheTwoGames) {
	Game_folders folders(SERPENT_ISLE);
	write_empty_shapes(folders, 10);
	folders.write_static("wgtvol.dat", Bytes{5, 6});
	Shapes_vga_file file;
	file.open_shapes(false);
	// Written as a try block and not as EXPECT_THROW because the message is checked as well. It
	// names the file by its path alias.
	try {
		file.read_info(SERPENT_ISLE, false);
		FAIL() << "no exception";
	} catch (const file_open_exception& e) {
		EXPECT_STREQ(e.what(), "Error opening file <STATIC>/tfa.dat");
	}
	EXPECT_EQ(file.get_info(0).get_weight(), 5); // what came before stays
	// The failed read still counts as done, so the second call returns at once and does not throw
	// again.
	EXPECT_FALSE(file.read_info(SERPENT_ISLE, false));
}

TEST(ShapesVgaFileRead, WeaponOffsetsNeedRoomAndAPlaceAfterTheTable) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 4);
	write_empty_data_files(folders);
	// The table starts with 1024 two-byte offsets, which fill bytes 0 to 2047. Offset 2047 for
	// shape 0 is therefore still inside the table and is refused. Shape 2 has offset 0, which
	// means no data.
	Bytes wihh = test_support::wihh_table(4, {{0, {{{1, 1}}, 2047}}, {1, {{{2, 2}}}}, {2, {{}, 0}}});
	// Shape 3 has its offset at byte 3 * 2 = 6. Both bytes 0xFF give 65535, which is far beyond
	// the data.
	wihh[6] = 0xFF; // shape 3: an offset far past the end
	wihh[7] = 0xFF;
	folders.write_static("wihh.dat", wihh);
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	EXPECT_EQ(file.get_info(0).get_weapon_offsets(), nullptr);
	// A good entry next to the bad ones must still be read.
	ASSERT_NE(file.get_info(1).get_weapon_offsets(), nullptr);
	EXPECT_EQ((*file.get_info(1).get_weapon_offsets())[0], 2);
	EXPECT_EQ(file.get_info(2).get_weapon_offsets(), nullptr);
	EXPECT_EQ(file.get_info(3).get_weapon_offsets(), nullptr);
}

TEST(ShapesVgaFileRead, EquipmentCountPastTheDataStopsThere) {
	struct Case {
		int count;
		size_t cut; // bytes dropped from the end
		size_t records;
	};
	// The count is what the file claims. Claims of 5 and 300 both yield the two records present.
	// With 30 bytes cut off, the second record is incomplete and is left out whole.
	for (const Case c : {Case{5, 0, 2}, Case{2, 30, 1}, Case{300, 0, 2}, Case{2, 0, 2}}) {
		SCOPED_TRACE(c.count);
		Game_folders folders(DEV_GAME);
		write_empty_shapes(folders, 4);
		write_empty_data_files(folders);
		// The second argument overrides the count written into the table, so it can disagree with
		// the records that follow.
		Bytes equip = test_support::equip_table({{{150, 60, 2}}, {{151, 100, 1}}}, c.count);
		equip.resize(equip.size() - c.cut);
		folders.write_static("equip.dat", equip);
		Shapes_vga_file file;
		file.open_shapes(false);
		file.read_info(DEV_GAME, false);
		EXPECT_EQ(Shapes_vga_file::get_equip_table().size(), c.records);
	}
}

TEST(ShapesVgaFileRead, KeyringCorrectionForBlackGate) {
	struct Case {
		bool editing;
		uint8_t tfa0;
		bool corrected;
	};
	// The correction applies only when the game is not being edited and the first table byte is 0.
	// With a 1 there the data counts as already filled in.
	for (const Case c : {Case{false, 0, true}, Case{true, 0, false}, Case{false, 1, false}}) {
		SCOPED_TRACE(testing::Message() << c.editing << ' ' << int(c.tfa0));
		Game_folders folders(BLACK_GATE, c.editing);
		write_empty_shapes(folders, 1101);
		std::vector<test_support::Tfa_record> records(1101, {0, 0, 0});
		// The byte 0x3F gives 7 + 1 = 8 tiles each way, so a corrected 2 by 2 cannot come from the
		// table itself.
		records[1100] = {c.tfa0, 0, 0x3F};
		folders.write_static("tfa.dat", test_support::tfa_table(records));
		Shapes_vga_file file;
		file.open_shapes(false);
		file.read_info(BLACK_GATE, c.editing);
		const Shape_info& keyring = file.get_info(1100);
		// The six checks are joined into one truth value. Where no correction is expected, one
		// differing field is enough to pass, so this does not prove that all of them stayed
		// untouched.
		EXPECT_EQ(keyring.get_tfa(0) == 0x28 && keyring.get_3d_xtiles() == 2 && keyring.get_3d_ytiles() == 2 &&
		              keyring.get_3d_height() == 1 && keyring.get_weight() == 1 && keyring.get_shpdims(0) == 1,
		          c.corrected);
	}
}

TEST(ShapesVgaFileRead, DevelopmentGameTakesItsOwnContainerTableAndNoAnimations) {
	Game_folders folders(DEV_GAME);
	std::vector<Bytes> shapes(4);
	shapes[0] = shape_with_frames(2);
	folders.write_static("shapes.vga", test_support::shape_archive(shapes));
	write_empty_data_files(folders);
	// Kind 1 in each nibble would animate shape 0 in the two original games. Here it must have no
	// effect.
	Bytes nibbles(512, 0x11);
	folders.write_static("tfa.dat", test_support::tfa_table({{0, 0, 0}}, nibbles));
	// The static and patch tables name different shapes, and both must survive: the patch adds to
	// the static table and does not replace it.
	folders.write_static("container.dat", binary_table({binary_record(1, 4, {{2, 30}})}, 1));
	folders.write_patch("container.dat", binary_table({binary_record(2, 4, {{2, 31}})}, 1));
	// This table belongs to Serpent Isle's archive. If a development game read it, shape 3 would
	// get gump 99 in place of -1.
	folders.write_engine_archive(SERPENT_ISLE, {{8, binary_table({binary_record(3, 6, {{2, 99}})}, 2)}});
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	EXPECT_EQ(file.get_info(0).get_animation_info(), nullptr);
	EXPECT_EQ(file.get_info(1).get_gump_shape(), 30);
	EXPECT_EQ(file.get_info(2).get_gump_shape(), 31);
	EXPECT_EQ(file.get_info(2).get_patched_fields() & Shape_info::Gump_patched, Shape_info::Gump_patched);
	EXPECT_EQ(file.get_info(3).get_gump_shape(), -1);
	// A development game uses the same default spot as Serpent Isle, 8.
	EXPECT_EQ(file.get_info(3).get_ready_type(), 8);
}

TEST(ShapesVgaFileRead, EveryMonsterFlagMovesInOrder) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 30);
	write_empty_data_files(folders);
	// Byte 15 is 7, with the bits for teleport, summon and invisible all set for shape 20. Shape
	// 21 has none of them and must not be reported.
	folders.write_static("monsters.dat",
	                     binary_table({binary_record(20, 25, {{15, 7}}), binary_record(21, 25, {{15, 0}})}));
	// The text already sets bit 3 of the actor flags, so the moved flags have to be merged into a
	// value that is not empty.
	folders.write_static("shape_info.txt",
	                     Data_file_writer().version(6).section("actor_flags").line("20/0/0/0/1").text());
	Shapes_vga_file file;
	file.open_shapes(false);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(file.read_info(DEV_GAME, false));
	const std::string errors = testing::internal::GetCapturedStderr();
	const size_t teleport =
	    errors.find("Shape 20 is a monster that can teleport, teleport flag moved from Monster info "
	                "( monster.dat ) to Actor info ( shape_info.txt ) as NPC flags.");
	const size_t summon = errors.find("Shape 20 is a monster that can summon, summon flag moved");
	const size_t invisible = errors.find("Shape 20 is a monster that can be invisible, invisible flag moved");
	ASSERT_NE(teleport, std::string::npos);
	ASSERT_NE(summon, std::string::npos);
	ASSERT_NE(invisible, std::string::npos);
	// The positions in the captured text give the order of the messages: teleport, summon,
	// invisible.
	EXPECT_LT(teleport, summon);
	EXPECT_LT(summon, invisible);
	EXPECT_EQ(errors.find("Shape 21"), std::string::npos);
	const Shape_info& monster = file.get_info(20);
	// The mask 0x1C covers bits 2, 3 and 4, the places of the three moved flags.
	EXPECT_EQ(monster.get_actor_flags() & 0x1C, 0x1C);
	EXPECT_NE(monster.get_modified_fields() & Shape_info::Actor_flags_patched, 0u);
	// Both sides count as changed, the actor flags that gained the bits and the monster record
	// that lost them.
	EXPECT_TRUE(monster.get_monster_info()->was_modified());
	EXPECT_FALSE(monster.get_monster_info()->can_summon);
}

TEST(ShapesVgaFileRead, NoMonsterFlagsGivesFalse) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 30);
	write_empty_data_files(folders);
	folders.write_static("monsters.dat", binary_table({binary_record(21, 25, {{2, 8}})}));
	Shapes_vga_file file;
	file.open_shapes(false);
	// The monster was read, as the next check shows. False only says that no flag had to be moved.
	EXPECT_FALSE(file.read_info(DEV_GAME, false));
	EXPECT_NE(file.get_info(21).get_monster_info(), nullptr);
}

TEST(ShapesVgaFileOpen, SourcesByGameAndEditing) {
	const Bytes one = shape_with_frames(1);
	const Bytes two = shape_with_frames(2);
	const Bytes three = shape_with_frames(3);
	struct Case {
		bool engine;
		bool patch;
		bool bundle_alias;
		uint32_t frames0, frames1, frames2;
		int count;
	};
	// The first three values switch on the engine archive, the patch and the alias. Sources are
	// laid over each other shape by shape, patch over engine over static. The engine's shape 1 is
	// empty, so the static one with a single frame shows through. The engine also brings a third
	// shape, which raises the count to 3.
	for (const Case c : {Case{false, false, false, 1, 1, 0, 2}, Case{true, false, false, 2, 1, 2, 3},
	                     Case{true, true, true, 3, 1, 2, 3}, Case{false, true, false, 3, 1, 0, 2}}) {
		SCOPED_TRACE(testing::Message() << c.engine << c.patch << c.bundle_alias);
		Game_folders folders(BLACK_GATE);
		folders.write_static("shapes.vga", test_support::shape_archive({one, one}));
		// The engine's shapes are a shape archive inside entry 18.
		folders.write_engine_archive(BLACK_GATE, {{18, test_support::shape_archive({two, {}, two})}});
		if (c.patch) {
			folders.write_patch("shapes.vga", test_support::shape_archive({three}));
		}
		if (c.bundle_alias) {
			// A bundle folder that lacks the archive must not hide the one in the usual place, so
			// the engine's shapes are still expected.
			Path_aliases::set_alias("<BUNDLE>", folders.dir().str() + "/bundle"); // without the archive
		}
		Shapes_vga_file file;
		file.open_shapes(c.engine);
		EXPECT_EQ(file.get_num_shapes(), c.count);
		// A shape that cannot be had counts as 0 frames, which turns a null pointer into an
		// ordinary failed comparison.
		auto frames = [&file](int shape) {
			Shape* s = file.get_shape(shape);
			return s != nullptr ? s->get_num_frames() : 0u;
		};
		EXPECT_EQ(frames(0), c.frames0);
		EXPECT_EQ(frames(1), c.frames1);
		if (c.count > 2) {
			EXPECT_EQ(frames(2), c.frames2);
		}
	}
}

TEST(ShapesVgaFileOpen, NoSourceIsAnErrorAndKeepsTheFlag) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 3);
	write_empty_data_files(folders);
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	std::filesystem::remove(folders.dir().path() / "static" / "shapes.vga");
	EXPECT_THROW(file.open_shapes(false), file_open_exception);
	// A failed open leaves the earlier information in place. Dropping it before a source was found
	// would break this.
	EXPECT_TRUE(file.is_info_read());
}

TEST(ShapesVgaFileRead, TableCountsPastTheDataStopThere) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 30);
	write_empty_data_files(folders);
	// The table claims nine records and holds two. Losing 4 of its 10 bytes makes the second
	// unusable, so shape 4 must get no armor at all, not a partly filled record.
	Bytes armor = binary_table({binary_record(3, 10, {{2, 5}}), binary_record(4, 10, {{2, 6}})}, -1, 9);
	armor.resize(armor.size() - 4); // the second record cut short
	folders.write_static("armor.dat", armor);
	Bytes ready = binary_table({binary_record(5, 9, {{2, 0x58}})}, -1, 300);
	folders.write_static("ready.dat", ready);
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	EXPECT_EQ(file.get_info(3).get_armor(), 5);
	EXPECT_EQ(file.get_info(4).get_armor_info(), nullptr);
	EXPECT_EQ(file.get_info(5).get_ready_type(), 2);
	// Counting over the whole map also catches records made for made-up shape numbers by reading
	// on past the end.
	int with_armor = 0;
	for (const auto& [shape, rec] : file.get_info_map()) {
		with_armor += rec.get_armor_info() != nullptr ? 1 : 0;
	}
	EXPECT_EQ(with_armor, 1);
}

TEST(ShapesVgaFileRead, BlackGateFixesReadTheStaticTablesAgain) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 30);
	write_empty_data_files(folders);
	// Byte 17 is the sound number. Shape 20 has its record in the static table and shape 21 in the
	// patch, so the effect of the fixes can be told apart.
	folders.write_static("monsters.dat", binary_table({binary_record(20, 25, {{2, 8}, {17, 5}})}));
	folders.write_patch("monsters.dat", binary_table({binary_record(21, 25, {{17, 7}})}));
	Shapes_vga_file file;
	file.open_shapes(false);
	file.read_info(DEV_GAME, false);
	EXPECT_EQ(file.get_info(20).get_monster_info()->sfx, 5);
	// Reads the static monsters again under Black Gate's numbering, so 5 becomes 4 for shape 20.
	file.read_bg_fixes(BLACK_GATE);
	// Black Gate counts its sounds from 1.
	EXPECT_EQ(file.get_info(20).get_monster_info()->sfx, 4);
	EXPECT_EQ(file.get_info(21).get_monster_info()->sfx, 7); // the patch table is not read again
}

TEST(ShapesVgaFileRead, DataFileErrorStopsTheReadThere) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 4);
	folders.write_static("wgtvol.dat", Bytes{5, 6});
	folders.write_static("ready.dat", binary_table({binary_record(1, 9, {{2, 0x58}})}));
	folders.write_static("gump_info.txt", Data_file_writer().section("gump_name").line("4/bag").text());
	Shapes_vga_file file;
	file.open_shapes(false);
	testing::internal::CaptureStderr();
	// The binary tables come before the text files, so weights and ready spots are already in
	// place when this throws.
	EXPECT_THROW(file.read_info(DEV_GAME, false), file_open_exception); // no shape_info.txt
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(file.is_info_read());
	EXPECT_EQ(file.get_info(0).get_weight(), 5);
	EXPECT_EQ(file.get_info(1).get_ready_type(), 2);
	EXPECT_EQ(file.get_info(0).get_ready_type(), 255); // the default spot comes later
	// The gump file is there, but its turn comes after the shape text, so it was never reached.
	EXPECT_FALSE(Gump_info::tables_loaded());
	EXPECT_EQ(Gump_info::find(4), nullptr);
	// The read is marked as done despite the failure, so a second call does not try again.
	EXPECT_FALSE(file.read_info(DEV_GAME, false));
}

// The lookup by number answers each shape's own record of the map, and the
// fallback where the map has none: after a read, after records made later
// inside, past and far beyond the numbers read, and after the information
// is dropped and read again.
TEST(ShapesVgaFileRead, LookupByNumberAgreesWithTheMap) {
	Game_folders folders(DEV_GAME);
	write_empty_shapes(folders, 30);
	write_empty_data_files(folders);
	folders.write_static("wgtvol.dat", Bytes{5, 6, 7, 8});
	folders.write_static("monsters.dat", binary_table({binary_record(20, 25, {{2, 8}})}));
	Shapes_vga_file file;
	file.open_shapes(false);
	// Chosen around the edges: negative numbers, the last shape 29 and the first beyond it, the
	// places around shapes 20 and 40, and both sides of 65536.
	const std::vector<int> numbers = {-3, -1, 0, 1, 2, 19, 20, 21, 28, 29, 30, 39, 40, 41, 65535, 65536, 70000};
	// Compares addresses and not values, because a copy or an old record with equal contents would
	// be just as wrong.
	const auto expect_agreement = [&](const char* when) {
		SCOPED_TRACE(when);
		// No record is ever made for this number, so it yields the fallback. It is fetched anew on
		// each call, in case a read has replaced it.
		const Shape_info* fallback = &file.get_info(INT32_MIN);
		for (const int n : numbers) {
			const auto it = file.get_info_map().find(n);
			const Shape_info* expected = it != file.get_info_map().end() ? &it->second : fallback;
			EXPECT_EQ(&file.get_info(n), expected) << n;
		}
	};
	expect_agreement("before reading");
	file.read_info(DEV_GAME, false);
	ASSERT_EQ(file.get_info(1).get_weight(), 7);
	ASSERT_NE(file.get_info(20).get_monster_info(), nullptr);
	expect_agreement("after reading");
	// These lie inside the file, past its end, far beyond it and below zero. The mask keeps the
	// weight within a byte: 70000 gives 112 and -3 gives 125.
	for (const int n : {29, 40, 70000, -3}) {
		file.get_or_create_info(n).set_weight_volume(static_cast<unsigned char>(n & 0x7f), 1);
		EXPECT_EQ(file.get_info(n).get_weight(), n & 0x7f) << n;
		// Making the record and looking it up must lead to the same object, or changes through one
		// would be lost to the other.
		EXPECT_EQ(&file.get_or_create_info(n), &file.get_info(n)) << n;
	}
	expect_agreement("after records were made");
	file.read_bg_fixes(BLACK_GATE);
	expect_agreement("after the fixes");
	file.open_shapes(false);
	// The weight 29 set by hand went with the dropped records, so the fallback's 0 is seen.
	EXPECT_EQ(file.get_info(29).get_weight(), 0);
	expect_agreement("after the information was dropped");
	file.read_info(DEV_GAME, false);
	// Shape 40 was made by hand and is not in the data, so reading again must not bring it back.
	EXPECT_FALSE(file.has_info(40));
	expect_agreement("after reading again");
}
