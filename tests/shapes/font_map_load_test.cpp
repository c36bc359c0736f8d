/*
 * Drives the shared font map from loading to use: an engine archive entry and a patch file are
 * written, merged on first use, then applied to plain strings, single codes and message files. A
 * patch line replaces the engine line with the same key. All steps work on one process-wide map,
 * so their order matters.
 */
#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "shapes/font_map.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_support::Bytes;
using test_support::bytes_of;
using test_support::text_msg_file;

// The program's map is loaded once per run, so one test drives it all.
TEST(FontMapLoad, EngineEntryThenPatchFileThenEveryMessageFileThroughIt) {
	test_support::Temp_dir dir;
	U7file_registry::clear();
	std::vector<Bytes> entries(33);
	entries[32] = bytes_of(text_msg_file(
	    {{"builtin", {{-1, "C3A4/E4"}, {-1, "C3B6/F6"}}}, {"original", {{-1, "C3A4/ae"}, {-1, "C39F/ss"}}}}));
	dir.write("data/orvan.flx", test_support::flex_file(entries));
	dir.write("patch/font_map.txt",
	          text_msg_file({{"builtin", {{-1, "C3B6/4F"}, {-1, "C3BC/F6"}}}, {"original", {{-1, "C39F/sz"}}}}));
	Path_aliases::remove_alias("<BUNDLE>");
	Path_aliases::set_alias("<DATA>", (dir.path() / "data").string());
	Path_aliases::set_alias("<PATCH>", (dir.path() / "patch").string());

	std::string text = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
	map_text_to_font(text, true);
	// C3A4 gets E4 from the engine; the patch turns C3B6 into 4F (O) and C3BC into F6; C39F has no
	// builtin line and stays.
	EXPECT_EQ(text, "\xE4O\xF6\xC3\x9F");
	text = "\xC3\xA4\xC3\x9F";
	map_text_to_font(text, false);
	EXPECT_EQ(text, "aesz");

	// Code texts keep what the engine's map said first.
	char buffer[5];
	// The patch now sends C3BC to F6, yet the code's text is still the engine's C3B6.
	EXPECT_EQ(font_map_text_for_byte(0xF6, buffer), 2u);
	EXPECT_STREQ(buffer, "\xC3\xB6");
	EXPECT_EQ(font_map_text_for_byte('A', buffer), 1u);
	EXPECT_STREQ(buffer, "A");

	set_font_map_choice(false);
	text = "\xC3\xA4";
	map_text_for_fonts(text);
	EXPECT_EQ(text, "ae");

	// Installed as the converter, it runs over message files as they are read.
	install_font_text_mapper();
	// The literal is split because the hex escape would take the following e as another digit.
	const std::string file = "0:Gr\xC3\xB6\xC3\x9F"
	                         "e\n";
	IBufferDataView builtin_view(file.data(), file.size());
	// The flag given to read picks the map, even though the choice above is set to original.
	const Text_msg_file with_builtin = Text_msg_file::read(builtin_view, true);
	EXPECT_EQ(with_builtin.lines()[0], "GrO\xC3\x9F"
	                                   "e");
	IBufferDataView original_view(file.data(), file.size());
	const Text_msg_file with_original = Text_msg_file::read(original_view, false);
	EXPECT_EQ(with_original.lines()[0], "Gr\xC3\xB6sze");
	// The converter is a process-wide setting and would go on changing texts read by later tests.
	Text_msg_file::set_text_converter(nullptr);

	Path_aliases::remove_alias("<DATA>");
	Path_aliases::remove_alias("<PATCH>");
	U7file_registry::clear();
}
