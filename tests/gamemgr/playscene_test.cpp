// Scene scripts as the parser reads them: the field helpers, the section
// rules, every command line form of the examples, the texts and subtitles
// taken from the scene archive, and the messages on standard error.
#include "gamemgr/playscene.h"

#include "files/data_source.h"
#include "shapes/font.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/game_data_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace test_support;

namespace {
using Fields = std::vector<std::string>;

// A slash ends a field rather than separating two, so the empty piece after a final slash is
// dropped while empty pieces in the middle stay: "sfx/12//3/" gives four fields, "a//" gives two
// and an empty line gives none.
TEST(Scene_script_fields, split_trim_prefix_and_integers) {
	EXPECT_EQ(split_fields("flic"), (Fields{"flic"}));
	EXPECT_EQ(split_fields("sfx/12//3/"), (Fields{"sfx", "12", "", "3"}));
	EXPECT_EQ(split_fields("a//"), (Fields{"a", ""}));
	EXPECT_EQ(split_fields(""), Fields{});
	EXPECT_EQ(trim_whitespace(" \t:flic/1\r\n"), ":flic/1");
	EXPECT_EQ(trim_whitespace(" \r\n\t"), "");
	struct Prefix {
		const char* line;
		const char* rest;
		int alignment;
	};
	// The prefix letter must be a capital C, L or R, giving 1, 2 or 3, and both characters are
	// removed. Anything else, a lone backslash included, comes back whole with alignment 0, so
	// ordinary text loses nothing.
	for (const Prefix p : {Prefix{"\\CHello", "Hello", 1}, Prefix{"\\Lx", "x", 2}, Prefix{"\\R", "", 3},
	                       Prefix{"\\", "\\", 0}, Prefix{"\\c", "\\c", 0}, Prefix{"plain", "plain", 0}}) {
		SCOPED_TRACE(p.line);
		const auto [rest, alignment] = parse_alignment_prefix(p.line);
		EXPECT_EQ(rest, p.rest);
		EXPECT_EQ(alignment, p.alignment);
	}
	struct Int {
		const char* field;
		int want;
		bool message;
	};
	// Leading blanks and a sign are accepted and reading stops at the first character that is no
	// digit, so "+3x" is 3. A field without digits, or one outside the range of int, gives the
	// default: 2147483647 is kept, but 2147483648 becomes 9 with a message.
	for (const Int c : {Int{"42", 42, false}, Int{"  -7", -7, false}, Int{"+3x", 3, false}, Int{"abc", 9, true},
	                    Int{"", 9, true}, Int{"2147483647", INT_MAX, false}, Int{"2147483648", 9, true},
	                    Int{"-2147483649", 9, true}, Int{"99999999999999999999999", 9, true}}) {
		SCOPED_TRACE(c.field);
		testing::internal::CaptureStderr();
		EXPECT_EQ(parse_int_field({"k", c.field}, 1, 9), c.want);
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          c.message ? "Invalid integer at index 1, using default value: 9\n" : "");
	}
	// An index past the last field gives the default too, which is how a command may leave out its
	// trailing fields.
	EXPECT_EQ(parse_int_field({"k"}, 3, 5), 5);
}

class Scene_script : public testing::Test {
protected:
	Game_folders folders{0};
	// Entry 3: subtitles; 5 and 6: texts; 8: empty.
	void write_archive(bool patch = false) {
		std::vector<Bytes> entries(9);
		// Keys are three digits and a colon, and 042 stands after 123 on purpose of order: a
		// lookup may not rely on sorted lines. The doubled backslashes put a literal backslash and
		// letter into the entry, for the loader to turn into a line break or an alignment.
		entries[3] = bytes_of("001:first\n007:seventh\n012:\\CHello\\nWorld\n123:\\Rlast\\x\n042:x\n");
		// The line holding one blank is not an empty line, and two empty lines follow it;
		// scrolling and paging treat these differently. The last line has no line break and must
		// still be read.
		entries[5] = bytes_of("one\n\ntwo\nthree\n \n\n\nfour");
		entries[6] = bytes_of("six\n");
		const Bytes archive = flex_file(entries);
		patch ? folders.write_patch("intro.flx", archive) : folders.write_static("intro.flx", archive);
	}
	void write_script(const std::string& text, bool patch = false) {
		patch ? folders.write_patch("intro_info.txt", text) : folders.write_static("intro_info.txt", text);
	}
};

TEST_F(Scene_script, sections_and_scene_commands) {
	write_archive();
	// Only lines under a section named exactly "scene" count here: the stray line, the version
	// section and the capitalised "Scene" leave nothing behind. A "%%section" without a name does
	// not close the open one, so the subtitles after it still join the first scene. A named
	// section line does close it, and the last section is kept although the file ends without
	// "%%endsection".
	write_script("# before any section\n"
	             "stray line\n"
	             "\n"
	             "%%section version\n"
	             ":flic/9\n"
	             "%%endsection\n"
	             "%%endsection\n"
	             "%%section Scene\n"
	             ":flic/1\n"
	             "%%endsection\n"
	             "%%section scene\n"
	             "  :flic  \n"
	             ":flic/2/150/300/400/500\n"
	             ":flic/4/0\n"
	             "%%section\n"
	             ":subtitle/3/1500/7/1/0\n"
	             ":subtitle/3/1500/7/1\n"
	             ":subtitle/3/10/12/0/5/2/800\n"
	             ":subtitle/3/10/99/0/5/2/800\n"
	             ":sfx/12/abc\n"
	             ":fade/3\n"
	             "# a comment\n"
	             ":voc/8/100/200/1\n"
	             "%%section scene\n"
	             ":track/3\n");
	Play_Scene scene("intro");
	testing::internal::CaptureStderr();
	ASSERT_TRUE(scene.read_script());
	// The bad start time of the sfx line is the only complaint. The subtitle with too few fields,
	// the one asking for text 99 and the unknown fade command are dropped without a message.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid integer at index 2, using default value: 0\n");
	const std::vector<Scene_section>& sections = scene.get_sections();
	ASSERT_EQ(sections.size(), 2u);
	EXPECT_EQ(sections[0].kind, Scene_section::animation);
	const std::vector<Scene_command>& c = sections[0].commands;
	// Three flics, two subtitles and two sounds remain, in script order, so the indices below
	// follow the lines that were accepted.
	ASSERT_EQ(c.size(), 7u);
	const auto& f0 = std::get<Flic_command>(c[0].command);
	EXPECT_EQ(f0.entry, 0);
	EXPECT_EQ(f0.speed + f0.fade_in + f0.fade_out + f0.hold, 0);
	const auto& f1 = std::get<Flic_command>(c[1].command);
	EXPECT_EQ(f1.entry, 2);
	EXPECT_EQ(f1.speed, 150);
	EXPECT_EQ(f1.fade_in, 300);
	EXPECT_EQ(f1.fade_out, 400);
	EXPECT_EQ(f1.hold, 500);
	EXPECT_EQ(std::get<Flic_command>(c[2].command).entry, 4);
	const auto& s0 = std::get<Subtitle_command>(c[3].command);
	EXPECT_EQ(s0.entry, 3);
	EXPECT_EQ(s0.start, 1500);
	EXPECT_EQ(s0.text_number, 7);
	EXPECT_EQ(s0.font, 1);
	EXPECT_EQ(s0.colour, 0);
	EXPECT_EQ(s0.position, 0);
	// The line ended after the position field, so the duration is the default of 2000.
	EXPECT_EQ(s0.duration, 2000);
	EXPECT_EQ(s0.text, "seventh");
	const auto& s1 = std::get<Subtitle_command>(c[4].command);
	EXPECT_EQ(s1.text, "Hello\nWorld");
	EXPECT_EQ(s1.halign, 1);
	EXPECT_EQ(s1.colour, 5);
	EXPECT_EQ(s1.position, 2);
	EXPECT_EQ(s1.duration, 800);
	const auto& a0 = std::get<Audio_command>(c[5].command);
	EXPECT_EQ(a0.kind, Audio_command::sfx);
	EXPECT_EQ(a0.number, 12);
	EXPECT_EQ(a0.start, 0);
	const auto& a1 = std::get<Audio_command>(c[6].command);
	EXPECT_EQ(a1.kind, Audio_command::voc);
	EXPECT_EQ(a1.number, 8);
	EXPECT_EQ(a1.start, 100);
	EXPECT_EQ(a1.duration, 200);
	EXPECT_EQ(a1.keep, 1);
	EXPECT_EQ(std::get<Audio_command>(sections[1].commands.at(0).command).kind, Audio_command::track);

	// Read afresh, the list is replaced.
	testing::internal::CaptureStderr();
	ASSERT_TRUE(scene.read_script());
	// The second reading meets the same bad sfx field; ending the capture here keeps its message
	// out of the test output.
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(scene.get_sections().size(), 2u);
}

TEST_F(Scene_script, text_sections_scroll_or_page) {
	write_archive();
	// The last field of a text line picks the mode. 0 scrolls, 1 pages with the default delay of
	// 3000, and -2 pages with a delay of 0.
	write_script("%%section text\n"
	             ":text/5/0/2/0\n"
	             ":track/4/0/0/1\n"
	             "%%endsection\n"
	             "%%section text\n"
	             ":text/5/1/2/1\n"
	             "%%section text\n"
	             ":text/5/1/2/4500\n"
	             ":text/6/0/3/-2\n"
	             "%%section text\n"
	             ":text/5/0/2\n"
	             ":text/8/0/2/0\n"
	             ":text/x/1/1/1\n"
	             "%%section TEXT\n"
	             ":text/5/0/2/0\n");
	Play_Scene scene("intro");
	testing::internal::CaptureStderr();
	ASSERT_TRUE(scene.read_script());
	// The third message comes from the field "x", which falls back to entry 0; that entry is
	// empty, so the fourth message follows from the same line.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Play_Scene Error: Invalid text command format: text/5/0/2\n"
	          "Play_Scene Error: Could not load text 8 from FLX file\n"
	          "Invalid integer at index 1, using default value: 0\n"
	          "Play_Scene Error: Could not load text 0 from FLX file\n");
	const std::vector<Scene_section>& s = scene.get_sections();
	// The section named "TEXT" is not recognised, and its valid text line is not added to the
	// section before it either.
	ASSERT_EQ(s.size(), 4u);
	const Text_section& scroll = s[0].text;
	EXPECT_EQ(s[0].kind, Scene_section::text_kind);
	EXPECT_TRUE(scroll.scroll);
	EXPECT_EQ(scroll.palette, 2);
	EXPECT_EQ(scroll.font, 0);
	EXPECT_EQ(scroll.delay, 0);
	std::vector<std::string> texts;
	for (const Text_line& l : scroll.lines) {
		texts.push_back(l.text);
		EXPECT_EQ(l.alignment, 0);
	}
	// Scrolling keeps each line of the entry as its own item, empty ones included, since they make
	// the vertical gaps.
	EXPECT_EQ(texts, (Fields{"one", "", "two", "three", " ", "", "", "four"}));
	ASSERT_EQ(scroll.commands.size(), 1u);
	EXPECT_EQ(std::get<Audio_command>(scroll.commands[0].command).keep, 1);

	const Text_section& pages = s[1].text;
	EXPECT_FALSE(pages.scroll);
	EXPECT_EQ(pages.font, 1);
	EXPECT_EQ(pages.delay, 3000);
	texts.clear();
	for (const Text_line& l : pages.lines) {
		texts.push_back(l.text);
	}
	// Paging splits at empty lines only. The line with one blank stays inside the second page, and
	// the two empty lines after it make one break, not an empty page.
	EXPECT_EQ(texts, (Fields{"one", "two\nthree\n ", "four"}));

	// A second text line adds its lines; its settings hold for all.
	const Text_section& both = s[2].text;
	EXPECT_TRUE(both.scroll == false);
	EXPECT_EQ(both.delay, 0);
	EXPECT_EQ(both.palette, 3);
	EXPECT_EQ(both.font, 0);
	// Three pages come from entry 5 and one from entry 6, whose final line break is not part of
	// the page.
	ASSERT_EQ(both.lines.size(), 4u);
	EXPECT_EQ(both.lines.back().text, "six");
	// A section whose text lines all failed has no lines.
	EXPECT_TRUE(s[3].text.lines.empty());
}

TEST_F(Scene_script, subtitle_keys_and_the_patch_rule) {
	write_archive(true);
	write_script("%%section scene\n:flic\n", true);
	// This script opens a text section while the patch one opens a scene, so the kind checked
	// after reading tells which file was used.
	folders.write_static("intro_info.txt", "%%section text\n:track/1\n");
	Play_Scene scene("intro");
	EXPECT_NE(scene.get_archive_path().find("<PATCH>"), std::string::npos);
	EXPECT_NE(scene.get_script_path().find("<PATCH>"), std::string::npos);
	struct Key {
		int number;
		bool found;
		const char* text;
		int alignment;
	};
	for (const Key k : {Key{1, true, "first", 0}, Key{7, true, "seventh", 0}, Key{12, true, "Hello\nWorld", 1},
	                    Key{123, true, "last\\x", 3}, Key{42, true, "x", 0}, Key{2, false, "", 0}}) {
		SCOPED_TRACE(k.number);
		std::string text = "untouched";
		// Starting from -1 shows that a successful lookup writes the alignment even when the text
		// has no prefix and the result is 0.
		int alignment = -1;
		EXPECT_EQ(scene.load_subtitle_text(3, k.number, text, alignment), k.found);
		if (k.found) {
			EXPECT_EQ(text, k.text);
			EXPECT_EQ(alignment, k.alignment);
		}
	}
	std::string text;
	int alignment = 0;
	testing::internal::CaptureStderr();
	// 1234 does not fit a three-digit key, so it is reported as an error, unlike the absent number
	// 2, which simply is not found.
	EXPECT_FALSE(scene.load_subtitle_text(3, 1234, text, alignment));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Play_Scene Error: loading subtitle: "), std::string::npos);
	EXPECT_FALSE(scene.load_subtitle_text(8, 1, text, alignment));
	EXPECT_FALSE(scene.load_flex_text(8, text));
	ASSERT_TRUE(scene.load_flex_text(6, text));
	// The raw entry keeps its line break; splitting into lines or pages happens only when the
	// script is read.
	EXPECT_EQ(text, "six\n");
	ASSERT_TRUE(scene.read_script());
	ASSERT_EQ(scene.get_sections().size(), 1u);
	EXPECT_EQ(scene.get_sections()[0].kind, Scene_section::animation);

	Play_Scene missing("nothing");
	EXPECT_FALSE(missing.read_script());
	EXPECT_TRUE(missing.get_sections().empty());
}
TEST(Scene_player_parts, aligned_text_x_places_a_line_about_the_centre) {
	Font font;
	std::unique_ptr<IDataSource> source = memory_source(font_shape({{'x', 6, 3, 1, 1}}, 128));
	font.read_from_source(*source, 0, 0);
	const std::string text(10, 'x');
	// Ten letters at 6 pixels each make 60, the width behind the positions below: 160 - 30 = 130
	// centred, 160 + 10 = 170 to the right of the centre, and 160 - 10 - 60 = 90 to the left.
	// Alignment 0 and unknown values start at 10.
	ASSERT_EQ(font.span_width(text.data(), text.size()), 60);
	EXPECT_EQ(aligned_text_x(1, text, font, 160), 130);
	EXPECT_EQ(aligned_text_x(2, text, font, 160), 170);
	EXPECT_EQ(aligned_text_x(3, text, font, 160), 90);
	EXPECT_EQ(aligned_text_x(0, text, font, 160), 10);
	EXPECT_EQ(aligned_text_x(7, text, font, 160), 10);
}

TEST(Scene_player_parts, skip_keys_and_dropped_events) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
	const auto push_key = [](SDL_Keycode key) {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.key = key;
		ASSERT_TRUE(SDL_PushEvent(&e));
	};
	const auto push_click = [] {
		SDL_Event e{};
		e.type = SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.button = SDL_BUTTON_LEFT;
		ASSERT_TRUE(SDL_PushEvent(&e));
	};
	// The event queue is shared by the whole process, so leftovers from earlier tests must go
	// before an empty queue can be expected to give 0.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	EXPECT_EQ(poll_scene_key(), 0);
	push_click();
	push_key(SDLK_A);
	push_key(SDLK_RETURN);
	push_key(SDLK_ESCAPE);
	// One poll passes over the click and the letter to reach Return, then stops, leaving Escape
	// for the next call. The 0 after that shows that the events passed over were discarded, not
	// put back.
	EXPECT_EQ(poll_scene_key(), 1);
	EXPECT_EQ(poll_scene_key(), 2);
	EXPECT_EQ(poll_scene_key(), 0);
	push_key(SDLK_SPACE);
	EXPECT_EQ(poll_scene_key(), 1);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(Scene_script, available_only_with_archive_and_script) {
	EXPECT_FALSE(scene_available("intro"));
	write_script("%%section scene\n:flic\n");
	EXPECT_FALSE(scene_available("intro"));
	// The archive goes to the patch folder while the script is in the static one: each file is
	// looked up on its own, so the two need not share a folder.
	write_archive(true);
	EXPECT_TRUE(scene_available("intro"));
	EXPECT_FALSE(scene_available("credits"));
}

} // namespace
