/*
 * Checks the notes behind the notebook without opening its window: saving and loading
 * notebook.xml, wrapping, autonotes tied to game flags, and the locks and reports of a shared
 * game. The tests change the static note list directly, call the save, load or edit functions, and
 * compare the list, the file's bytes or the captured console output. Whether the notebook counts
 * as loaded matters throughout, since one that was never loaded writes no notes. Clearing the list
 * between a save and a load makes the notes come from the file. All that static state is reset
 * around each test.
 */
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "friend/friend_session.h"
#include "friend/notebook_share.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/notebook_gump.h"
#include "shapes/shape_library.h"
#include "support/notebook_xml_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using test_support::notebook_xml;
using test_support::Xml_note;

namespace {
// Reads raw bytes with no newline translation, so that files can be compared byte for byte.
std::string file_text(const std::filesystem::path& path) {
	const auto bytes = test_support::read_file(path);
	return std::string(bytes.begin(), bytes.end());
}

class NotebookNotes : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override { open(BLACK_GATE); }
	// The old world is destroyed before the new one is built, so two never exist at once.
	// Autonotes are switched on here because flags add no notes without the setting; the test for
	// the refused case turns it off again.
	void open(int game) {
		reset_state();
		world.reset();
		world = std::make_unique<test_support::Text_gump_world>(game, true);
		gamedat = dir.path() / "gamedat";
		std::filesystem::create_directories(gamedat);
		Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
		settings = std::make_unique<Config_store>();
		settings->set_string("config/gameplay/allow_autonotes", "yes", false);
		config = settings.get();
	}
	void TearDown() override {
		reset_state();
		// config borrows the store that settings owns, so it is cleared first.
		config = nullptr;
		settings.reset();
		world.reset();
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	static void reset_state() {
		Notebook_gump::clear_notes();
		Notebook_gump::forget_autonotes();
		friend_session().set_connected(false);
		friend_session().set_role(0);
		notebook_share() = Notebook_share_state{};
	}
	// Binary mode keeps line ends and control bytes as given, which the test of the damaged file's
	// copy relies on. The temporary stream is closed at the end of the statement, so the file is
	// complete when the caller loads it.
	void write_notebook(const std::string& text) const {
		std::ofstream(gamedat / "notebook.xml", std::ios::binary) << text;
	}
	static Notebook_note& note(size_t i) { return *Notebook_gump::notes().at(i); }
	static int width(const std::string& text) {
		return Shape_library::get_instance()->font_text_width(Notebook_gump::text_font, text.c_str());
	}
	// Every line of a wrapped text fits the page.
	static void expect_lines_fit(const std::string& text) {
		// An empty text still counts as one empty line: end is 0, from becomes 1, and the loop
		// stops after one pass.
		size_t from = 0;
		while (from <= text.size()) {
			const size_t end = std::min(text.find('\n', from), text.size());
			const std::string line = text.substr(from, end - from);
			EXPECT_LE(width(line), Notebook_gump::wrap_width) << line;
			from = end + 1;
		}
	}

	test_support::Temp_dir dir;
	std::filesystem::path gamedat;
	std::unique_ptr<test_support::Text_gump_world> world;
	std::unique_ptr<Config_store> settings;
};
} // namespace

TEST_F(NotebookNotes, TheFileHoldsTheExactLinesWithEntities) {
	Notebook_gump::set_loaded(true);
	Notebook_gump::add_new_note("Met <Iolo> & \"Shamino\"\nat Britain's gate", -1);
	note(0).day = 3;
	note(0).hour = 14;
	note(0).minute = 5;
	note(0).x = -12;
	note(0).y = 1000;
	note(0).is_new = false;
	Notebook_gump::add_new_note("", 7); // an emptied automatic note read from the file
	note(1).is_new = false;
	// A note that is not new is written even with no text, so this one appears in the file with
	// zeros and its flag 7. The blank note added next is new and is left out.
	note(1).day = note(1).hour = note(1).minute = note(1).x = note(1).y = 0;
	Notebook_gump::add_new_note("", -1); // the blank note for new writing
	write_notebook_xml();
	const std::string expected = notebook_xml({
	    Xml_note{"3:14:5", "-12:1000", std::nullopt, "Met <Iolo> & \"Shamino\"\nat Britain's gate"},
	    Xml_note{"0:0:0", "0:0", "7", ""},
	});
	EXPECT_EQ(file_text(gamedat / "notebook.xml"), expected);

	// A notebook that was never loaded writes no notes, and leaves a file it
	// never read as it is.
	Notebook_gump::clear_notes();
	// clear_notes() also took away the loaded mark, so this note must not reach the file. The
	// existing file keeps its bytes, and once it is removed the save writes just an empty root
	// element.
	Notebook_gump::add_new_note("not loaded", -1);
	write_notebook_xml();
	EXPECT_EQ(file_text(gamedat / "notebook.xml"), expected);
	std::filesystem::remove(gamedat / "notebook.xml");
	write_notebook_xml();
	EXPECT_EQ(file_text(gamedat / "notebook.xml"), "<notebook>\n</notebook>\n");
}

TEST_F(NotebookNotes, AFileThatCannotBeWrittenRaises) {
	// Neither folder exists and saving creates none, so the file cannot be opened and the
	// exception has to reach the caller.
	Path_aliases::set_alias("<GAMEDAT>", (gamedat / "missing" / "deeper").string());
	Notebook_gump::set_loaded(true);
	EXPECT_THROW(write_notebook_xml(), file_open_exception);
}

TEST_F(NotebookNotes, NotesComeBackRewrappedWithTheirEntitiesDecoded) {
	const std::string typed = "Gold & <silver> \"coins\" 'here'\nSecond paragraph words that run on well past one line";
	Notebook_gump::set_loaded(true);
	Notebook_gump::add_new_note(typed, -1);
	note(0).day = 2;
	note(0).hour = 23;
	note(0).minute = 59;
	note(0).x = 1024;
	note(0).y = 2047;
	// The flag number has to survive the trip through the file, while the note without a flag
	// comes back with -1.
	Notebook_gump::add_auto_note("The Fellowship meets at night", 12);
	write_notebook_xml();
	Notebook_gump::clear_notes();
	Notebook_gump::load_notebook();
	ASSERT_EQ(Notebook_gump::notes().size(), 2U);
	Notebook_note expected;
	expected.set_wrapped_text(typed);
	EXPECT_EQ(note(0).text, expected.text);
	// Breaks are turned into blanks so that the comparison does not depend on where the lines
	// wrap. The break typed after 'here' counts as a blank too, since loading does not keep
	// paragraphs apart.
	std::string flat = note(0).text;
	std::replace(flat.begin(), flat.end(), '\n', ' ');
	EXPECT_EQ(flat, "Gold & <silver> \"coins\" 'here' Second paragraph words that run on well past one line")
	    << "the entities are decoded and the paragraphs became one";
	expect_lines_fit(note(0).text);
	// The text as loaded is also the saved text, so a note that was just read does not look
	// edited.
	EXPECT_EQ(note(0).saved_text, note(0).text);
	EXPECT_EQ(note(0).day, 2);
	EXPECT_EQ(note(0).hour, 23);
	EXPECT_EQ(note(0).minute, 59);
	EXPECT_EQ(note(0).x, 1024);
	EXPECT_EQ(note(0).y, 2047);
	EXPECT_EQ(note(0).gflag, -1);
	EXPECT_FALSE(note(0).is_new);
	EXPECT_EQ(note(1).gflag, 12);
}

TEST_F(NotebookNotes, ReadingTakesTheNumbersThatFitAndDropsBareKeys) {
	write_notebook(notebook_xml({
	    Xml_note{"5:99999999999:7", "2147483647:-2147483648", std::nullopt, "big hour"},
	    Xml_note{"x:1:2", "3:y", "4294967296", "unparsable day, flag too big"},
	    Xml_note{"1:2:3", "4:5", "9", "KEY_OF_FLAG_9"},
	    Xml_note{"1:2:3", "4:5", std::nullopt, "KEY_OF_FLAG_9"},
	    Xml_note{"1:2:3", "4:5", "10", "A real autonote"},
	}));
	Notebook_gump::load_notebook();
	// Five notes go in and the third is dropped, so note(2) below is the fourth in the file and
	// note(3) the fifth.
	ASSERT_EQ(Notebook_gump::notes().size(), 4U) << "the autonote with a bare key is dropped";
	EXPECT_EQ(note(0).day, 5);
	EXPECT_EQ(note(0).hour, 0) << "a number beyond 32 bits leaves its field";
	EXPECT_EQ(note(0).minute, 0) << "and the fields after it";
	EXPECT_EQ(note(0).x, 2147483647);
	EXPECT_EQ(note(0).y, -2147483648);
	EXPECT_EQ(note(1).day, 0);
	EXPECT_EQ(note(1).x, 3);
	EXPECT_EQ(note(1).y, 0);
	EXPECT_EQ(note(1).gflag, -1);
	EXPECT_EQ(note(2).text, "KEY_OF_FLAG_9") << "a player's note with the same text stays";
	EXPECT_EQ(note(3).gflag, 10);
}

TEST_F(NotebookNotes, ADamagedFileIsReportedAndKeptAside) {
	// The least_notes field is the lowest count of notes that must be saved from the damaged text.
	// Zero asks nothing about the list.
	struct Case {
		const char* name;
		std::string text;
		size_t least_notes;
	};
	const std::string whole = notebook_xml(
	    {Xml_note{"1:2:3", "4:5", std::nullopt, "first"}, Xml_note{"6:7:8", "9:10", std::nullopt, "second"}});
	for (const Case& c : {
	         // The cut comes after "sec", inside the second note's text, so the first note is
	         // whole and the second is kept with what there was of it.
	         Case{"cut short", whole.substr(0, whole.find("second") + 3), 2},
	         Case{"not markup", "garbage \x01\x02 bytes", 0},
	         Case{"another root", "<config><note><text>x</text></note></config>\n", 0},
	     }) {
		SCOPED_TRACE(c.name);
		Notebook_gump::clear_notes();
		// The copy left by the case before is removed, so the file found after the load was made
		// by this case.
		std::filesystem::remove(gamedat / "notebook.xml.bad");
		write_notebook(c.text);
		testing::internal::CaptureStderr();
		Notebook_gump::load_notebook();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("notebook.xml' is damaged"), std::string::npos) << err;
		EXPECT_GE(Notebook_gump::notes().size(), c.least_notes);
		if (c.least_notes > 0) {
			EXPECT_EQ(note(0).text, "first") << "what could be read is kept";
		}
		ASSERT_TRUE(std::filesystem::exists(gamedat / "notebook.xml.bad"));
		EXPECT_EQ(file_text(gamedat / "notebook.xml.bad"), c.text) << "the damaged file is kept byte for byte";
	}
	// A whole file is read quietly and nothing is put aside.
	Notebook_gump::clear_notes();
	std::filesystem::remove(gamedat / "notebook.xml.bad");
	write_notebook(whole);
	testing::internal::CaptureStderr();
	Notebook_gump::load_notebook();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(Notebook_gump::notes().size(), 2U);
	EXPECT_FALSE(std::filesystem::exists(gamedat / "notebook.xml.bad"));
	// A blank file, and a missing one, are an empty notebook.
	for (const char* blank : {"", " \n\n"}) {
		Notebook_gump::clear_notes();
		write_notebook(blank);
		testing::internal::CaptureStderr();
		Notebook_gump::load_notebook();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_TRUE(Notebook_gump::notes().empty());
	}
	EXPECT_FALSE(std::filesystem::exists(gamedat / "notebook.xml.bad"));
	Notebook_gump::clear_notes();
	std::filesystem::remove(gamedat / "notebook.xml");
	Notebook_gump::load_notebook();
	EXPECT_TRUE(Notebook_gump::notes().empty());
	// A missing file still counts as loaded; notes added from here on belong to a notebook that
	// saves them.
	EXPECT_TRUE(Notebook_gump::is_loaded());
}

TEST_F(NotebookNotes, WrappingKeepsEveryLineWithinThePage) {
	struct Case {
		const char* name;
		std::string text;
	};
	// With no blank in its 40 letters, this word can only be fitted by cutting it.
	const std::string word_of_a(40, 'a');
	for (const Case& c : {
	         Case{"words", "the quick brown fox jumps over the lazy dog and keeps running far"},
	         Case{"a word longer than a line", "go " + word_of_a + " now"},
	         Case{"white space runs", "  one\n\n two\t\tthree  "},
	     }) {
		SCOPED_TRACE(c.name);
		Notebook_note n;
		n.set_wrapped_text(c.text);
		expect_lines_fit(n.text);
		std::string joined;
		// Blanks and breaks are left out on both sides, so moved line ends, collapsed white space
		// and cuts inside a word all compare equal, and only a lost, added or reordered letter
		// shows.
		for (const char ch : n.text) {
			if (ch != '\n' && ch != ' ') {
				joined += ch;
			}
		}
		std::string letters;
		for (const char ch : c.text) {
			if (!std::isspace(static_cast<unsigned char>(ch))) {
				letters += ch;
			}
		}
		EXPECT_EQ(joined, letters) << "nothing is lost or added";
		EXPECT_EQ(n.text.find("  "), std::string::npos);
		EXPECT_FALSE(!n.text.empty() && (n.text.back() == '\n' || n.text.front() == ' '));
	}
	Notebook_note spaced;
	spaced.set_wrapped_text("  one\n\n two\t\tthree  ");
	EXPECT_EQ(spaced.text, "one two three");
	// A long word is cut into the longest pieces that fit, after the line
	// before it.
	Notebook_note cut;
	cut.set_wrapped_text("go " + word_of_a);
	ASSERT_EQ(cut.text.substr(0, 3), "go\n");
	// The piece starts at offset 3, after "go" and its break, and runs to the next break. It has
	// to fit, while one more a must not, which proves it is the longest possible piece.
	const std::string first_piece = cut.text.substr(3, cut.text.find('\n', 3) - 3);
	EXPECT_LE(width(first_piece), Notebook_gump::wrap_width);
	EXPECT_GT(width(first_piece + "a"), Notebook_gump::wrap_width);
}

TEST_F(NotebookNotes, ABareKeyIsCapitalsDigitsAndUnderscores) {
	struct Case {
		std::string text;
		bool bare;
	};
	// White space around the key is ignored, but a blank inside it is not, and a text with nothing
	// but white space is no key. The length 3 is given for "AB" so that the zero byte becomes part
	// of the string; it does not stop the text from being a bare key.
	for (const Case& c :
	     {Case{"KEY_1", true}, Case{" \t\r\nKEY\n", true}, Case{std::string("AB\0", 3), true}, Case{"Key", false},
	      Case{"KEY ONE", false}, Case{"", false}, Case{"  \n", false}, Case{"KEY-1", false}}) {
		EXPECT_EQ(is_bare_key_text(c.text), c.bare) << '"' << c.text << '"';
	}
}

TEST_F(NotebookNotes, AutonotesComeFromThePatchTheNamedFileOrTheDefault) {
	// The default texts come from entry 12 of the engine archive, written here as the one line
	// "3:def". Each line is a flag number, a colon and the text.
	world->folders().write_engine_archive(BLACK_GATE, {{12, test_support::Bytes{'3', ':', 'd', 'e', 'f', '\n'}}});
	U7file_registry::clear();
	testing::internal::CaptureStdout();
	Notebook_gump::setup_autonotes("(default)");
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Loading default autonotes"), std::string::npos);
	EXPECT_EQ(Notebook_gump::autonote_text(3), "def");

	// Two lines with far apart numbers must give a count of 2, so the texts are kept by number and
	// not in an array that reaches up to 1048575.
	const std::string named = dir.write("my_notes.txt", "4:named text\n1048575:far away\n");
	testing::internal::CaptureStdout();
	Notebook_gump::setup_autonotes(named);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Loading autonotes from file " + named), std::string::npos);
	EXPECT_EQ(Notebook_gump::autonote_text(4), "named text");
	EXPECT_EQ(Notebook_gump::autonote_text(3), "") << "the old texts are replaced";
	EXPECT_EQ(Notebook_gump::autonote_count(), 2U) << "a huge entry number costs one entry";

	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	Notebook_gump::setup_autonotes((dir.path() / "none.txt").string());
	// The output is collected only to end the capture and keep the test quiet; the message that
	// matters goes to stderr.
	testing::internal::GetCapturedStdout();
	EXPECT_NE(testing::internal::GetCapturedStderr().find("' not found, falling back to default autonotes."),
	          std::string::npos);
	EXPECT_EQ(Notebook_gump::autonote_text(3), "def");

	// The patch file wins even though a named file that exists is asked for. Its texts replace the
	// others, so flag 4 has none any more.
	world->folders().write_patch("autonotes.txt", "5:patched\n");
	testing::internal::CaptureStdout();
	Notebook_gump::setup_autonotes(named);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Loading patch autonotes"), std::string::npos);
	EXPECT_EQ(Notebook_gump::autonote_text(5), "patched");
	EXPECT_EQ(Notebook_gump::autonote_text(4), "");
}

TEST_F(NotebookNotes, AFlagAddsItsAutonoteOnceAndOnlyWhenAllowed) {
	// Spells out the lines "7:Saw it" and "8:KEY". Flag 7 is set twice but adds one note, flag 8
	// adds none because its text is a bare key, and flag 9 has no text at all.
	world->folders().write_engine_archive(BLACK_GATE, {{12, test_support::Bytes{'7', ':', 'S', 'a', 'w', ' ', 'i', 't',
	                                                                            '\n', '8', ':', 'K', 'E', 'Y', '\n'}}});
	U7file_registry::clear();
	testing::internal::CaptureStdout();
	Notebook_gump::global_flag_set(7);
	Notebook_gump::global_flag_set(7);
	Notebook_gump::global_flag_set(8);
	Notebook_gump::global_flag_set(9);
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(Notebook_gump::notes().size(), 1U);
	EXPECT_EQ(note(0).gflag, 7);
	EXPECT_EQ(note(0).text, "Saw it");
	EXPECT_TRUE(note(0).is_new);
	EXPECT_TRUE(Notebook_gump::is_loaded()) << "the notes were loaded before the search";

	// The reset forgets the texts as well as the notes, so are_autonotes_loaded() can show that
	// nothing is read while the setting is off. Even add_gflag_note(), which is handed its text,
	// adds nothing then.
	reset_state();
	settings->set_string("config/gameplay/allow_autonotes", "no", false);
	Notebook_gump::global_flag_set(7);
	Notebook_gump::read_autonotes_from_file((dir.path() / "none.txt").string());
	EXPECT_TRUE(Notebook_gump::notes().empty());
	EXPECT_FALSE(Notebook_gump::are_autonotes_loaded()) << "no autonotes are read while they are off";
	Notebook_gump::add_gflag_note(7, "Given text");
	EXPECT_TRUE(Notebook_gump::notes().empty());
}

TEST_F(NotebookNotes, EditsCommitAndFriendModeLocksRefuse) {
	Notebook_gump::set_loaded(true);
	Notebook_gump::add_new_note("one", -1);
	Notebook_gump::add_new_note("two", -1);
	Notebook_gump::add_new_note("", -1);
	note(0).is_new = false;
	note(1).is_new = false;
	ASSERT_TRUE(Notebook_gump::has_trailing_blank());
	EXPECT_EQ(Notebook_gump::real_note_count(), 2);

	// Only one note is edited at a time. Beginning the same note again goes on with it, while
	// asking for another one commits the first and is itself refused, so the caller has to ask
	// once more.
	ASSERT_TRUE(Notebook_gump::begin_edit(0));
	note(0).text = "one changed";
	EXPECT_TRUE(Notebook_gump::begin_edit(0));
	EXPECT_FALSE(Notebook_gump::begin_edit(1)) << "another note's edit ends first";
	EXPECT_EQ(Notebook_gump::get_edited_note(), -1);
	EXPECT_EQ(note(0).saved_text, "one changed");
	// The list has indexes 0 to 2, so 5 is refused.
	EXPECT_FALSE(Notebook_gump::begin_edit(5));

	auto exported = Notebook_gump::export_notes();
	ASSERT_EQ(exported.size(), 2U) << "the blank note stays home";
	EXPECT_EQ(exported[0].text, "one changed");

	friend_session().set_role(2);
	friend_session().set_connected(true);
	Notebook_gump::apply_shared_note_map({{1, "Dupre"}});
	EXPECT_FALSE(Notebook_gump::begin_edit(1)) << "held by another player";
	// An unlocked note still needs a mark from the host, and this switch makes the share state
	// refuse it. The blank note is not shared yet, so it can be edited regardless.
	notebook_share().grant_marks = false;
	EXPECT_FALSE(Notebook_gump::begin_edit(0)) << "the host did not grant the note";
	EXPECT_TRUE(Notebook_gump::begin_edit(2)) << "the blank note needs no mark";
	Notebook_gump::end_edit(false);
	notebook_share().grant_marks = true;

	ASSERT_TRUE(Notebook_gump::begin_edit(0));
	note(0).text = "being typed";
	EXPECT_FALSE(Notebook_gump::add_note_at(0, Journal_note{0, 0, 0, 0, 0, -1, "from host"}))
	    << "the note being edited is refused";
	EXPECT_FALSE(Notebook_gump::add_note_at(2, Journal_note{})) << "the blank note is no real note";
	// Index -1 adds a note instead of replacing one. It goes in at 2 and the blank note moves to
	// 3, and as the edited note 0 stands before it, that index stays right.
	EXPECT_TRUE(Notebook_gump::add_note_at(-1, Journal_note{1, 2, 3, 4, 5, -1, "inserted"}));
	ASSERT_EQ(Notebook_gump::notes().size(), 4U);
	EXPECT_EQ(note(2).text, "inserted") << "before the blank note";
	EXPECT_FALSE(note(2).is_new);
	EXPECT_EQ(Notebook_gump::get_edited_note(), 0);

	// The whole list is replaced by two notes and keeps its blank one, so there are three. For the
	// edited note only the saved text changes: it becomes "host one" while the text stays "being
	// typed", and the difference between them makes the report at the end of the edit say changed.
	// The sixth value of a Journal_note is the flag, seen again as gflag 4.
	Notebook_gump::replace_all_notes(
	    {Journal_note{9, 9, 9, 9, 9, -1, "host one"}, Journal_note{9, 9, 9, 9, 9, 4, "host two"}});
	ASSERT_EQ(Notebook_gump::notes().size(), 3U);
	EXPECT_EQ(note(0).text, "being typed") << "the edited text survives the replacement";
	EXPECT_EQ(note(0).saved_text, "host one");
	EXPECT_EQ(note(1).gflag, 4);
	EXPECT_TRUE(Notebook_gump::has_trailing_blank());

	Notebook_gump::end_edit(false);
	ASSERT_EQ(notebook_share().reports.size(), 2U);
	EXPECT_EQ(notebook_share().reports.back().index, 0);
	EXPECT_TRUE(notebook_share().reports.back().changed);
	EXPECT_EQ(notebook_share().reports.back().text, "being typed");

	// A guest's new note goes to the host and leaves the list.
	notebook_share().reports_reach_host = true;
	ASSERT_TRUE(Notebook_gump::begin_edit(2));
	note(2).text = "guest note";
	Notebook_gump::end_edit(false);
	EXPECT_EQ(notebook_share().reports.back().index, -1);
	EXPECT_EQ(Notebook_gump::notes().size(), 2U);

	// A lock on the note being edited puts its text back.
	Notebook_gump::apply_shared_note_map({});
	ASSERT_TRUE(Notebook_gump::begin_edit(1));
	note(1).text = "half typed";
	// The other player's lock wins over the edit in progress: the text goes back to the saved
	// "host two" and the edit ends, so "half typed" is lost.
	Notebook_gump::apply_shared_note_map({{1, "Iolo"}});
	EXPECT_EQ(note(1).text, "host two");
	EXPECT_EQ(Notebook_gump::get_edited_note(), -1);
	EXPECT_EQ(Notebook_gump::get_note_locks().at(1), "Iolo");
}
