/*
 * Checks how shape records are filled from text and binary data. A development game reads loose
 * files from a static and a patch folder, while the other two games read entries of an engine
 * archive. The fixture tests write their inputs first, reach them through path aliases, then run a
 * reader on a Shape_info_map and inspect the records. Aliases and the archive registry are global,
 * so the fixture resets them before and after each test. Patch data is applied after static data
 * and shows in the patched-field bits.
 */
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/archive_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

using test_support::Data_file_writer;

namespace {

// Game numbers as the readers take them: 1 leads to orvan_bg.flx, 2 to orvan_si.flx, and 3 to
// loose files in the static and patch folders.
constexpr int shapeinf_data_files_black_gate = 1;
constexpr int shapeinf_data_files_serpent_isle = 2;
constexpr int dev_game = 3;

// Static, patch and data folders under one temporary folder, as aliases.
class ShapeinfDataFiles : public testing::Test {
protected:
	void SetUp() override {
		U7file_registry::clear();
		for (const char* alias : {"<STATIC>", "<PATCH>", "<DATA>"}) {
			// Cuts the brackets off the alias to get the folder name: STATIC in brackets has 8
			// characters, and substr(1, 6) leaves STATIC. Tests can therefore write to STATIC/x
			// and have it found through the alias.
			Path_aliases::set_alias(alias, dir.str() + "/" + std::string(alias).substr(1, std::string(alias).size() - 2));
		}
		Path_aliases::remove_alias("<BUNDLE>");
	}
	// Drops the bundle alias as well, which a test may have set, so that no later test resolves a
	// path into this fixture's folder.
	void TearDown() override {
		U7file_registry::clear();
		for (const char* alias : {"<STATIC>", "<PATCH>", "<DATA>", "<BUNDLE>"}) {
			Path_aliases::remove_alias(alias);
		}
	}

	void write(const std::string& relative, const std::string& text) { dir.write(relative, text); }
	void write(const std::string& relative, const std::vector<uint8_t>& bytes) { dir.write(relative, bytes); }
	// An engine archive whose entry `number` holds the text; the rest empty.
	void write_archive(const std::string& relative, int number, const std::string& text) {
		// One more entry than the number, so the text sits in the last one: 7 gives eight entries,
		// 0 to 6 empty. The number must not be negative, since the cast to size_t would wrap.
		std::vector<test_support::Bytes> entries(static_cast<size_t>(number) + 1);
		entries[static_cast<size_t>(number)] = test_support::bytes_of(text);
		write(relative, test_support::flex_file(entries));
	}

	test_support::Temp_dir dir;
	Shape_info_map info;
};

Text_msg_file parsed(const std::string& text) {
	auto source = test_support::memory_source(test_support::bytes_of(text));
	return Text_msg_file::read(*source, false);
}

// Remembers every entry it is handed.
class Recording_reader : public Base_reader {
public:
	// Keeps a reference to the log, which must outlive the reader. Readers sharing one log reveal
	// the order in which they were called.
	Recording_reader(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
	// Logs strings such as "a static 2 v3 a2": reader, source, entry number, file version, text.
	// The last two parameters are not recorded.
	void read_entry(std::istream& in, int index, int version, bool patch, int, bool) override {
		std::string text;
		std::getline(in, text);
		log_.push_back(name_ + (patch ? " patch " : " static ") + std::to_string(index) + " v" +
		               std::to_string(version) + " " + text);
	}

private:
	std::vector<std::string>& log_;
	std::string name_;
};

}  // namespace

TEST_F(ShapeinfDataFiles, DevelopmentGameStaticThenPatch) {
	write("STATIC/shape_info.txt", Data_file_writer()
	                                       .version(6)
	                                       .section("usecode_events")
	                                       .line("10")
	                                       .line("11")
	                                       .section("monster_food")
	                                       .line("10/7")
	                                       .comment(" a comment line")
	                                       .section("light_data")
	                                       .line("12/2/4")
	                                       .text());
	write("PATCH/shape_info.txt", Data_file_writer()
	                                      .version(6)
	                                      .section("usecode_events")
	                                      .line("11/0")
	                                      .section("monster_food")
	                                      .line("13/9")
	                                      .section("light_data")
	                                      .line("12/2/5")
	                                      .text());
	read_shape_info_text(info, 1024, false, dev_game);
	EXPECT_TRUE(info[10].has_shape_flag(Shape_info::usecode_events));
	EXPECT_EQ(info[10].get_patched_fields(), 0u);
	// The patch entry 11/0 turns off the flag that the static file set.
	EXPECT_FALSE(info[11].has_shape_flag(Shape_info::usecode_events));
	// Clearing a flag counts as patching too: its bit is set here although the flag itself is now
	// off.
	EXPECT_EQ(info[11].get_patched_fields(), 0x100u);
	EXPECT_EQ(info[10].get_monster_food(), 7);
	// A patch entry for a shape the static file does not name sets only that.
	EXPECT_EQ(info[13].get_monster_food(), 9);
	EXPECT_EQ(info[13].get_patched_fields(), uint32_t{Shape_info::Monster_food_patched});
	EXPECT_FALSE(info[13].has_shape_flag(Shape_info::usecode_events));
	// Both files name shape 12 at frame 2, so the patch entry replaces the static one instead of
	// adding a second, and the change from 4 to 5 marks it modified.
	ASSERT_EQ(info[12].get_lightinf().size(), 1u);
	EXPECT_EQ(info[12].get_lightinf()[0].light, 5);
	EXPECT_TRUE(info[12].get_lightinf()[0].was_modified());
	EXPECT_TRUE(info[12].get_lightinf()[0].from_patch());
}

TEST_F(ShapeinfDataFiles, DevelopmentGameNeedsItsStaticFile) {
	write("PATCH/shape_info.txt", Data_file_writer().section("usecode_events").line("1").text());
	try {
		read_shape_info_text(info, 1024, false, dev_game);
		FAIL() << "no exception";
	} catch (const file_open_exception& e) {
		EXPECT_EQ(std::string(e.what()), "Error opening file <STATIC>/shape_info.txt");
	}
	// The exception comes before any patch entry is applied, so the map is left untouched.
	EXPECT_TRUE(info.empty());
	// No patch file is no error.
	write("STATIC/bodies.txt", Data_file_writer().version(2).section("bodyshapes").line("3").text());
	read_bodies_text(info, 1024, false, dev_game);
	EXPECT_TRUE(info[3].has_shape_flag(Shape_info::is_body));
}

TEST_F(ShapeinfDataFiles, EngineArchiveGames) {
	write("STATIC/shape_info.txt", Data_file_writer().section("usecode_events").line("1").text());
	write_archive("DATA/orvan_bg.flx", 7, Data_file_writer().version(6).section("usecode_events").line("2").text());
	write_archive("DATA/orvan_si.flx", 4, Data_file_writer().version(6).section("usecode_events").line("3").text());
	read_shape_info_text(info, 1024, false, shapeinf_data_files_black_gate);
	// Uses count because indexing with info[1] would create the record that is meant to be absent.
	EXPECT_EQ(info.count(1), 0u);  // the static folder's file is never read
	EXPECT_TRUE(info[2].has_shape_flag(Shape_info::usecode_events));
	Shape_info_map si;
	read_shape_info_text(si, 1024, false, shapeinf_data_files_serpent_isle);
	EXPECT_EQ(si.size(), 1u);
	EXPECT_TRUE(si[3].has_shape_flag(Shape_info::usecode_events));
	// No archive at all: an empty static text, no error.
	Path_aliases::set_alias("<DATA>", dir.str() + "/nowhere");
	// The alias now points elsewhere, but the reads above went through the old folder; clearing
	// the registry makes the next read look again.
	U7file_registry::clear();
	Shape_info_map none;
	read_shape_info_text(none, 1024, false, shapeinf_data_files_black_gate);
	EXPECT_TRUE(none.empty());
}

TEST_F(ShapeinfDataFiles, BundleArchiveWhenPresent) {
	write_archive("DATA/orvan_bg.flx", 5, Data_file_writer().version(2).section("bodyshapes").line("1").text());
	Path_aliases::set_alias("<BUNDLE>", dir.str() + "/BUNDLE");
	// The bundle alias is set but its folder holds no archive yet, so the lookup falls back to the
	// data folder.
	EXPECT_EQ(game_engine_archive_path(shapeinf_data_files_black_gate), "<DATA>/orvan_bg.flx");
	read_bodies_text(info, 1024, false, shapeinf_data_files_black_gate);
	EXPECT_TRUE(info[1].has_shape_flag(Shape_info::is_body));
	write_archive("BUNDLE/orvan_bg.flx", 5, Data_file_writer().version(2).section("bodyshapes").line("2").text());
	EXPECT_EQ(game_engine_archive_path(shapeinf_data_files_black_gate), "<BUNDLE>/orvan_bg.flx");
	// The check is per archive: only orvan_bg.flx is in the bundle, so the other game still uses
	// the data folder.
	EXPECT_EQ(game_engine_archive_path(shapeinf_data_files_serpent_isle), "<DATA>/orvan_si.flx");
	Shape_info_map bundled;
	read_bodies_text(bundled, 1024, false, shapeinf_data_files_black_gate);
	// The bundle archive takes the place of the one in the data folder; the two are not merged.
	EXPECT_EQ(bundled.count(1), 0u);
	EXPECT_TRUE(bundled[2].has_shape_flag(Shape_info::is_body));
}

TEST_F(ShapeinfDataFiles, PaperdollEntries) {
	write_archive("DATA/orvan_si.flx", 3,
	              Data_file_writer()
	                      .version(3)
	                      .section("characters")
	                      .line("721/1/0/2/3")
	                      .section("items")
	                      .line("600/-1/0/4/0/0/12/3")
	                      .text());
	read_paperdoll_text(info, 1024, false, shapeinf_data_files_serpent_isle);
	EXPECT_TRUE(info[721].get_npc_paperdoll()->is_female);
	// Frame -1 in the item entry stands for any frame, so frame 9 finds it at spot 4 and gets
	// shape 12.
	EXPECT_EQ(info[600].get_item_paperdoll(9, 4)->paperdoll_shape, 12);
}

TEST_F(ShapeinfDataFiles, VersionsPerFile) {
	// Animation lines of files before version 5 are dropped; the patch has its own version.
	write("STATIC/shape_info.txt", Data_file_writer().version(4).section("animation").line("1/0/4/1/0").text());
	write("PATCH/shape_info.txt", Data_file_writer().version(5).section("animation").line("2/0/4/1/0").text());
	read_shape_info_text(info, 1024, false, dev_game);
	EXPECT_EQ(info[1].get_animation_info(), nullptr);
	ASSERT_NE(info[2].get_animation_info(), nullptr);
	EXPECT_EQ(info[2].get_animation_info()->frame_count, 4);

	// A file without a version section counts as version 1: bodies by line number.
	write("STATIC/bodies.txt", Data_file_writer().section("bodyshapes").numbered(400, "1").text());
	// The same numbered entry means something else under version 2: the text 1 is the shape and
	// the entry number 400 plays no part. In the static file above, 400 is the shape.
	write("PATCH/bodies.txt", Data_file_writer().version(2).section("bodyshapes").numbered(400, "1").text());
	Shape_info_map bodies;
	read_bodies_text(bodies, 1024, false, dev_game);
	EXPECT_TRUE(bodies[400].has_shape_flag(Shape_info::is_body));
	EXPECT_EQ(bodies[400].get_patched_fields(), 0u);
	EXPECT_TRUE(bodies[1].has_shape_flag(Shape_info::is_body));
	EXPECT_EQ(bodies[1].get_patched_fields(), 0x200u);
}

// With a shape count of 150 the highest valid shape is 149. Larger numbers, up to the greatest
// 32-bit int, must be dropped without creating a record.
TEST_F(ShapeinfDataFiles, ShapeNumbersBeyondTheShapeCount) {
	write("STATIC/shape_info.txt", Data_file_writer()
	                                       .section("usecode_events")
	                                       .line("149")
	                                       .line("150")
	                                       .line("65535")
	                                       .line("2147483647")
	                                       .section("light_data")
	                                       .line("999999/0/1")
	                                       .text());
	write("STATIC/bodies.txt", Data_file_writer().section("bodyshapes").numbered(200, "1").text());
	read_shape_info_text(info, 150, false, dev_game);
	read_bodies_text(info, 150, false, dev_game);
	ASSERT_EQ(info.size(), 1u);
	EXPECT_TRUE(info[149].has_shape_flag(Shape_info::usecode_events));
}

TEST_F(ShapeinfDataFiles, SectionOrderStaticBeforePatch) {
	std::vector<std::string> log;
	Data_readers readers;
	readers.push_back(std::make_unique<Recording_reader>(log, "a"));
	readers.push_back(std::make_unique<Recording_reader>(log, "b"));
	const Data_sections sections{"a", "b"};
	// Sections and entries are out of order here, so the log shows that the section list and the
	// entry numbers set the order, not the text.
	const Text_msg_file static_text = parsed(Data_file_writer()
	                                                 .version(3)
	                                                 .section("b")
	                                                 .numbered(4, "b4")
	                                                 .numbered(2, "b2")
	                                                 .section("a")
	                                                 .line("a0")
	                                                 .line("")
	                                                 .line("a2")
	                                                 .section("unlisted")
	                                                 .line("x")
	                                                 .text());
	const Text_msg_file patch_text = parsed(Data_file_writer().section("a").line("pa0").section("b").line("pb0").text());
	apply_text_data(readers, sections, static_text, patch_text, dev_game);
	// The empty entry is skipped yet keeps its number, so a2 is still entry 2. The patch names no
	// version and counts as 1, and its pb0 is entry 1 because unnumbered lines are counted on
	// across sections. The unlisted section reaches no reader.
	EXPECT_EQ(log, (std::vector<std::string>{"a static 0 v3 a0", "a static 2 v3 a2", "a patch 0 v1 pa0",
	                                         "b static 2 v3 b2", "b static 4 v3 b4", "b patch 1 v1 pb0"}));
}

TEST_F(ShapeinfDataFiles, BinaryTableFiles) {
	using test_support::binary_record;
	using test_support::binary_table;
	write("STATIC/armor.dat", binary_table({binary_record(3, 10, {{2, 4}})}));
	write("PATCH/armor.dat", binary_table({binary_record(3, 10, {{2, 6}})}));
	// The reader is bound to the map, and one instance serves both passes. Static must go first,
	// as the later value wins: 4, then 6.
	Shape_info_readers::Armor_table armour(info, 1024);
	read_binary_table(armour, "<STATIC>/armor.dat", false, shapeinf_data_files_serpent_isle);
	EXPECT_EQ(info[3].get_armor(), 4);
	read_binary_table(armour, "<PATCH>/armor.dat", true, shapeinf_data_files_serpent_isle);
	EXPECT_EQ(info[3].get_armor(), 6);
	// A missing table is skipped without an exception, unlike the static text file of a
	// development game.
	read_binary_table(armour, "<STATIC>/missing.dat", false, shapeinf_data_files_serpent_isle);

	std::vector<test_support::Bytes> entries(12);
	entries[11] = binary_table({{0x20, 0x00, 0x0A, 0x00, 0x02, 0x00}}, 2);
	write("DATA/orvan_bg.flx", test_support::flex_file(entries));
	Shape_info_readers::Container_table containers(info, 1024, true);
	read_archive_binary_table(containers, shapeinf_data_files_black_gate, 11);
	EXPECT_EQ(info[0x20].get_gump_shape(), 10);
	EXPECT_EQ(info[0x20].get_gump_font(), 2);
	// Archive data counts as static, so no patched bit is set.
	EXPECT_EQ(info[0x20].get_patched_fields(), 0u);
	Shape_info_map dev;
	Shape_info_readers::Container_table dev_containers(dev, 1024, true);
	// A development game reads no engine archive, and entry 40 lies past the twelve in this one;
	// both calls leave the map empty.
	read_archive_binary_table(dev_containers, dev_game, 11);
	read_archive_binary_table(dev_containers, shapeinf_data_files_black_gate, 40);
	EXPECT_TRUE(dev.empty());
}
