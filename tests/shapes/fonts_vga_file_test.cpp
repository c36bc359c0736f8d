/*
 * Checks how sets of fonts are loaded from archives and how named fonts are kept. Fixture fonts
 * hold a single glyph whose width encodes its archive and index, so text_width, which adds the
 * horizontal lead, tells which entry was loaded and with what lead. Fonts come either through
 * Fonts_vga_file, which merges a static archive with a patch, or through Font_registry, which
 * stores them by name.
 */
#include "files/archive_registry.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/fonts_vga_file.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
using test_support::Bytes;
using test_support::flex_file;
using test_support::font_shape;

// Font n of a fixture archive: a glyph 'a' of width base + n.
Bytes numbered_font(int n, int base) {
	return font_shape({{'a', base + n, 3, 1, 1}}, 128);
}

// Widths run from base to base + count - 1: font_archive(3, 10) holds 10, 11 and 12.
Bytes font_archive(int count, int base) {
	std::vector<Bytes> entries;
	for (int n = 0; n < count; ++n) {
		entries.push_back(numbered_font(n, base));
	}
	return flex_file(entries);
}

class FontFiles : public ::testing::Test {
protected:
	void SetUp() override { U7file_registry::clear(); }
	// Both registries are shared by the whole process; without clearing, opened archives and named
	// fonts would reach the next test.
	void TearDown() override {
		U7file_registry::clear();
		Font_registry::clear();
	}
	test_support::Temp_dir dir;
};
} // namespace

TEST_F(FontFiles, PatchArchiveAddsFontsAndBuiltinLeadsApply) {
	const File_spec spec(dir.write("fonts.vga", font_archive(3, 10)));
	const File_spec patch(dir.write("patch.vga", font_archive(12, 20)));
	Fonts_vga_file file;
	file.load_fonts(spec, patch, nullptr, 0);
	ASSERT_EQ(file.font_count(), 12u);
	const int hor_leads[12] = {-2, -1, 0, -1, 0, 0, -1, -2, -1, -1, 0, 0};
	// Font 7, for instance, measures 20 + 7 - 2 = 25. Fonts 3 to 11 exist in the patch alone.
	for (int n = 0; n < 12; ++n) {
		const auto font = file.get_font(n);
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->get_hor_lead(), hor_leads[n]) << n;
		EXPECT_EQ(font->get_ver_lead(), 0) << n;
		// Every entry the patch holds wins over the static one.
		EXPECT_EQ(font->text_width("a"), 20 + n + hor_leads[n]) << n;
	}
	EXPECT_EQ(file.get_font(12), nullptr);
	EXPECT_EQ(file.get_font(-1), nullptr);
}

TEST_F(FontFiles, VerticalLeadTableOverridesTheFirstFonts) {
	const File_spec spec(dir.write("fonts.vga", font_archive(9, 10)));
	Fonts_vga_file file;
	// The table has one entry more than the archive has fonts, which adds no font. It sets the
	// vertical lead only, so fonts 0 and 7 keep their built-in horizontal lead of -2.
	const int ver_leads[10] = {-5, 0, 0, 0, 0, 0, 0, -5, 0, 0};
	// A patch file that does not exist is passed over.
	file.load_fonts(spec, File_spec(dir.str() + "/missing.vga"), ver_leads, 10);
	ASSERT_EQ(file.font_count(), 9u);
	EXPECT_EQ(file.get_font(0)->get_ver_lead(), -5);
	EXPECT_EQ(file.get_font(0)->get_hor_lead(), -2);
	EXPECT_EQ(file.get_font(7)->get_ver_lead(), -5);
	EXPECT_EQ(file.get_font(7)->get_hor_lead(), -2);
	EXPECT_EQ(file.get_font(8)->get_ver_lead(), 0);
}

TEST_F(FontFiles, FontSetInsideAnEngineArchiveFillsTheOuterCount) {
	std::vector<Bytes> entries(40);
	entries[29] = font_archive(3, 10);
	const std::string engine = dir.write("orvan.flx", flex_file(entries));
	Fonts_vga_file file;
	file.load_fonts(File_spec(engine, 29), File_spec(dir.str() + "/fonts_original.vga"), nullptr, 0);
	// The count follows the outer archive's 40 entries, though the inner set has three fonts. The
	// others are non-null but empty, so a null check alone does not tell whether a font has
	// glyphs.
	ASSERT_EQ(file.font_count(), 40u);
	EXPECT_EQ(file.get_font(2)->text_width("a"), 12 + 0);
	EXPECT_TRUE(file.get_font(1)->has_glyphs());
	EXPECT_FALSE(file.get_font(3)->has_glyphs());
	EXPECT_FALSE(file.get_font(39)->has_glyphs());
	EXPECT_EQ(file.get_font(39)->text_width("a"), 0);
}

TEST_F(FontFiles, ReloadingReplacesFontsButHoldersKeepTheirs) {
	const File_spec spec(dir.write("fonts.vga", font_archive(2, 10)));
	Fonts_vga_file file;
	file.load_fonts(spec, File_spec(), nullptr, 0);
	// The held pointer keeps font 1 usable after the reload leaves the file with font 0 only.
	const auto held = file.get_font(1);
	const File_spec other(dir.write("other.vga", font_archive(1, 30)));
	file.load_fonts(other, File_spec(), nullptr, 0);
	EXPECT_EQ(file.font_count(), 1u);
	EXPECT_EQ(held->text_width("a"), 11 - 1);
	EXPECT_EQ(file.get_font(0)->text_width("a"), 30 - 2);
}

TEST_F(FontFiles, RegistryHoldsNamedFonts) {
	const std::string path = dir.write("fonts.vga", font_archive(3, 10));
	// Entry 0 is empty and entry 1 is 40 wide, so font 1 must come from the patch and not from the
	// static entry of width 11.
	const std::string patch = dir.write("patch.vga", flex_file({{}, numbered_font(0, 40)}));
	std::string name = "MENU_FONT";
	Font_registry::add_font(name.c_str(), File_spec(path), File_spec(patch), 1, 0, 0);
	// Entry 2 is 12 wide; the lead of -1 makes it 11.
	Font_registry::add_font_from_entry("SMALL", File_spec(path), 2, -1, 0);
	name = "changed"; // the registry keeps its own copy of the name
	ASSERT_NE(Font_registry::get_font("MENU_FONT"), nullptr);
	EXPECT_EQ(Font_registry::get_font("MENU_FONT")->text_width("a"), 40);
	EXPECT_EQ(Font_registry::get_font("SMALL")->text_width("a"), 11);
	EXPECT_EQ(Font_registry::get_font("NONE"), nullptr);

	// Adding again replaces; a holder keeps the old font.
	const auto held = Font_registry::get_font("SMALL");
	Font_registry::add_font_from_entry("SMALL", File_spec(path), 0, 0, 0);
	EXPECT_EQ(Font_registry::get_font("SMALL")->text_width("a"), 10);
	EXPECT_EQ(held->text_width("a"), 11);

	Font_registry::remove_font("SMALL");
	// Removing a name that was not added must leave the registry as it is.
	Font_registry::remove_font("never added");
	EXPECT_EQ(Font_registry::get_font("SMALL"), nullptr);
	Font_registry::reset();
	EXPECT_EQ(Font_registry::get_font("MENU_FONT"), nullptr);
}
