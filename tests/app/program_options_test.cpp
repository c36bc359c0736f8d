// The command line: the option parser, the program's option table, the checks
// of combinations and the arguments of a restart.
#include "app/program_options.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses the arguments (the program's name is put in front) with the whole
// option table, from the program's start values.
struct Parsed {
	// The table writes straight into these three flags; the other options land in the global
	// option_* variables, so a test looks in both places after a parse.
	Entry_flags flags;
	// Holds what the parse alone wrote to stderr. The messages of check_option_combinations are
	// returned in its result and are not found here.
	std::string err;
};

// Starts with a reset because the options are globals: a test may call this several times, and
// without the reset a value from an earlier call would still stand in the next one.
Parsed parse_program_options(std::vector<std::string> args) {
	reset_program_options();
	args.insert(args.begin(), "lanterfel");
	std::vector<const char*> argv;
	// The pointers refer to the strings inside args, so args must be complete before this loop and
	// stay unchanged until the parse is done. Inserting the program's name later could move the
	// strings and leave the pointers dangling.
	for (const std::string& a : args) {
		argv.push_back(a.c_str());
	}
	// Declared before the table, whose rows refer to parsed.flags, so the flags outlive the rows
	// that write to them.
	Parsed parsed;
	Option_table table;
	add_program_options(table, parsed.flags);
	::testing::internal::CaptureStderr();
	// The capture encloses just this call. It has to be ended before returning, as GoogleTest
	// permits one stderr capture at a time.
	table.parse(static_cast<int>(argv.size()), argv.data());
	parsed.err = ::testing::internal::GetCapturedStderr();
	return parsed;
}

// Puts the global options back after each test, so that tests which read them don't depend on the
// order they run in.
class Program_options : public ::testing::Test {
protected:
	void TearDown() override { reset_program_options(); }
};

TEST(Option_table, EachKindStoresItsValueAndTheDefaultsAreSetAtRegistration) {
	bool flag = false;
	// Starts as true because its row stores false when the option is found. Starting from false,
	// the check after the parse would pass even if nothing had been stored.
	bool off_flag = true;
	std::string text = "untouched";
	int32_t number = 0;
	uint32_t count = 0;
	Option_table table;
	table.add_bool("--flag", flag);
	table.add_bool("--off", off_flag, false);
	table.add_string("--text", text, "fallback");
	table.add_int("--number", number, -5);
	table.add_unsigned("--count", count, 7);
	EXPECT_FALSE(flag) << "a flag's target is not touched when it is added";
	EXPECT_EQ(text, "fallback");
	EXPECT_EQ(number, -5);
	EXPECT_EQ(count, 7u);
	ASSERT_EQ(table.entries().size(), 5u);
	// The kind follows the add function used: 1 for a bool, 2 for a string, 3 for a signed and 4
	// for an unsigned number.
	EXPECT_EQ(table.entries()[0].kind(), 1);
	EXPECT_EQ(table.entries()[2].kind(), 2);
	EXPECT_EQ(table.entries()[3].kind(), 3);
	EXPECT_EQ(table.entries()[4].kind(), 4);

	// The arguments come in another order than the rows were added: --count is the last row but
	// the first option here. The value -12 also shows that a leading dash doesn't stop a text from
	// being taken as a number.
	const char* argv[] = {"prog", "--count", "42", "--flag", "--number", "-12", "--off", "--text", "hello"};
	// The count covers the program's name and all eight arguments. The array has no closing null
	// pointer, so the count alone marks its end.
	table.parse(9, argv);
	EXPECT_TRUE(flag);
	EXPECT_FALSE(off_flag);
	EXPECT_EQ(text, "hello");
	EXPECT_EQ(number, -12);
	EXPECT_EQ(count, 42u);
}

TEST(Option_table, NumbersAreBaseTenTextHeldToThirtyTwoBits) {
	// One text goes through a signed and an unsigned row, since the two limit differently: "-1"
	// stays -1 in the first and becomes UINT32_MAX in the second.
	struct Case {
		const char* text;
		int32_t signed_value;
		uint32_t unsigned_value;
	};
	const Case cases[] = {
	    {"17", 17, 17},
	    {"abc", 0, 0},                         // no number at all
	    {"12abc", 12, 12},                     // the number in front counts
	    {"010", 10, 10},                       // base ten, not octal
	    {"0x10", 0, 0},                        // nor hex
	    {"4294967297", INT32_MAX, UINT32_MAX}, // 2^32 + 1 must not wrap to 1
	    {"-4294967297", INT32_MIN, UINT32_MAX},
	    {"99999999999999999999999", INT32_MAX, UINT32_MAX},
	    {"-1", -1, UINT32_MAX},
	};
	for (const Case& c : cases) {
		// 99 is none of the expected results, so a target that was never written would show up.
		int32_t s = 99;
		uint32_t u = 99;
		Option_table table;
		table.add_int("-s", s, 0);
		table.add_unsigned("-u", u, 0);
		const char* argv[] = {"prog", "-s", c.text, "-u", c.text};
		table.parse(5, argv);
		EXPECT_EQ(s, c.signed_value) << c.text;
		EXPECT_EQ(u, c.unsigned_value) << c.text;
	}
}

TEST(Option_table, ValuesAreComparedWithTheRowsRegisteredLater) {
	bool early = false;
	std::string value;
	bool late = false;
	Option_table table;
	table.add_bool("--early", early);
	table.add_string("--value", value);
	table.add_bool("--late", late);
	// --value takes "--late" as its text, and the same text is then compared with the rows added
	// after --value, which sets late as well. The order of registration decides this, not the
	// order of the arguments.
	const char* argv[] = {"prog", "--value", "--late"};
	table.parse(3, argv);
	EXPECT_EQ(value, "--late");
	EXPECT_TRUE(late) << "the value also matches a row after the one that took it";

	const char* argv2[] = {"prog", "--value", "--early"};
	// The table is used a second time and its targets keep what the first parse left. Clearing
	// value proves that the second parse fills it; early has been false since the start.
	value.clear();
	table.parse(3, argv2);
	EXPECT_EQ(value, "--early");
	EXPECT_FALSE(early) << "rows before the one that took the value are not compared";
}

TEST_F(Program_options, ThePortKeepsItsDefaultWhenGivenLast) {
	// The option is the last argument, so no value follows it. The parse reports this on stderr
	// and goes on.
	const Parsed p = parse_program_options({"--friend-port"});
	EXPECT_EQ(option_friend_port, 1992);
	EXPECT_EQ(p.err, "Data not specified for argument '--friend-port'. Using default.\n");
}

TEST_F(Program_options, NoArgumentsLeaveEveryDefault) {
	const Parsed p = parse_program_options({});
	EXPECT_FALSE(p.flags.help || p.flags.version || p.flags.home_is_current_folder);
	EXPECT_EQ(option_game, "default");
	EXPECT_EQ(option_mod, "default");
	// For both map options -1 means "not given". This lets the checks tell a missing --buildmap
	// from map 0, which is a valid number.
	EXPECT_EQ(option_buildmap, -1);
	EXPECT_EQ(option_mapnum, -1);
	EXPECT_EQ(option_friend_port, 1992);
	EXPECT_TRUE(option_config_file.empty());
	EXPECT_FALSE(option_bg || option_nocrc || option_edit || option_friend_host);
	EXPECT_EQ(p.err, "");
}

TEST_F(Program_options, EveryOptionOfTheCommandLineSetsItsValue) {
	// --bg, --si and --game together would be refused by check_option_combinations. They pass here
	// because the parse only stores values and the combinations are judged in a separate step.
	const Parsed p = parse_program_options({"-h",
	                                        "-v",
	                                        "-p",
	                                        "--bg",
	                                        "--si",
	                                        "--fov",
	                                        "--ss",
	                                        "--sib",
	                                        "--nomenu",
	                                        "--game",
	                                        "mygame",
	                                        "--mod",
	                                        "mymod",
	                                        "--buildmap",
	                                        "2",
	                                        "--mapnum",
	                                        "3",
	                                        "--nocrc",
	                                        "-c",
	                                        "my.cfg",
	                                        "--edit",
	                                        "--write-xml",
	                                        "--reset-video",
	                                        "--verify-files",
	                                        "--friend-host",
	                                        "--friend-join",
	                                        "host.example",
	                                        "--friend-port",
	                                        "2000",
	                                        "--skip-intro",
	                                        "--installdata",
	                                        "data.zip",
	                                        "--installmod",
	                                        "mod.zip"});
	EXPECT_TRUE(p.flags.help);
	EXPECT_TRUE(p.flags.version);
	EXPECT_TRUE(p.flags.home_is_current_folder);
	EXPECT_TRUE(option_bg && option_si && option_fov && option_ss && option_sib && option_nomenu);
	EXPECT_EQ(option_game, "mygame");
	EXPECT_EQ(option_mod, "mymod");
	EXPECT_EQ(option_buildmap, 2);
	EXPECT_EQ(option_mapnum, 3);
	EXPECT_TRUE(option_nocrc);
	EXPECT_EQ(option_config_file, "my.cfg");
	EXPECT_TRUE(option_edit && option_write_xml && option_reset_video && option_verify_files);
	EXPECT_TRUE(option_friend_host);
	EXPECT_EQ(option_friend_join, "host.example");
	EXPECT_EQ(option_friend_port, 2000);
	EXPECT_TRUE(option_skip_intro);
	EXPECT_EQ(option_installdata, "data.zip");
	EXPECT_EQ(option_installmod, "mod.zip");
}

TEST_F(Program_options, HelpHasFourSpellingsAndVersionTwo) {
	for (const char* help : {"-h", "--help", "/?", "/h"}) {
		// Each call starts from fresh flags, so a spelling that isn't recognised can't pass on the
		// result of the one before it.
		EXPECT_TRUE(parse_program_options({help}).flags.help) << help;
	}
	for (const char* version : {"-v", "--version"}) {
		EXPECT_TRUE(parse_program_options({version}).flags.version) << version;
	}
	EXPECT_FALSE(parse_program_options({"--HELP"}).flags.help) << "options are compared case-sensitively";
}

TEST_F(Program_options, TheGameKeyMayBeTheTextOfALaterOption) {
	// The row of --game comes before that of --nocrc, so the one text is stored as the game's key
	// and also switches the flag on.
	parse_program_options({"--game", "--nocrc"});
	EXPECT_EQ(option_game, "--nocrc");
	EXPECT_TRUE(option_nocrc);

	// In the reverse order --game has nothing after it: the key keeps its default, and --nocrc
	// counts only as itself.
	const Parsed p = parse_program_options({"--nocrc", "--game"});
	EXPECT_TRUE(option_nocrc);
	EXPECT_EQ(option_game, "default");
	EXPECT_EQ(p.err, "Data not specified for argument '--game'. Using default.\n");
}

TEST_F(Program_options, RepeatsKeepTheLastValueAndUnknownArgumentsArePassedOver) {
	// Each match overwrites the one before, so 3000 replaces 2000. Neither "--bogus" nor the loose
	// word "stray" produces a message.
	const Parsed p = parse_program_options({"--friend-port", "2000", "--bogus", "stray", "--friend-port", "3000"});
	EXPECT_EQ(option_friend_port, 3000);
	EXPECT_EQ(p.err, "");
}

TEST_F(Program_options, TheCombinationChecks) {
	struct Case {
		std::vector<std::string> args;
		const char* message; // null: accepted
	};
	const char* const one_game = "Error: You may only specify one of --bg, --fov, --si, --ss, --sib or --game!";
	const char* const buildmap = "Error: --buildmap requires one of --bg, --fov, --si, --ss, --sib or --game!";
	const char* const verify = "Error: --verify-files requires one of --bg, --fov, --si, --ss, --sib or --game!";
	const char* const mapnum = "Error: '--mapnum' requires '--buildmap'!";
	const char* const host_join = "Error: --friend-host and --friend-join cannot be used together";
	const char* const port = "Error: --friend-port must be between 1 and 65535";
	const char* const mods = "Lanterfel plays Black Gate without mods. For mods, use Orvan itself.";
	const char* const combine = "Error: You cannot combine  --verify-files with --installmod or --installdata!";
	// Some rows fix which check wins or what counts as given. --verify-files with --buildmap 0
	// gets the --buildmap message, so that check comes first. "--game default" beside --bg is
	// accepted, because the default key counts as no game chosen. The port text "port" reads as 0
	// and so falls below the range.
	const Case cases[] = {
	    {{}, nullptr},
	    {{"--bg"}, nullptr},
	    {{"--bg", "--si"}, one_game},
	    {{"--game", "mine", "--bg"}, one_game},
	    {{"--game", "default", "--bg"}, nullptr},
	    {{"--game", "mine"}, nullptr},
	    {{"--buildmap", "1"}, buildmap},
	    {{"--buildmap", "1", "--bg"}, nullptr},
	    {{"--verify-files"}, verify},
	    {{"--verify-files", "--si"}, nullptr},
	    {{"--verify-files", "--buildmap", "0"}, buildmap},
	    {{"--mapnum", "2"}, mapnum},
	    {{"--mapnum", "2", "--buildmap", "0", "--bg"}, nullptr},
	    {{"--friend-host", "--friend-join", "h"}, host_join},
	    {{"--friend-host"}, nullptr},
	    {{"--friend-port", "0"}, port},
	    {{"--friend-port", "70000"}, port},
	    {{"--friend-port", "port"}, port},
	    {{"--friend-port", "4294968288"}, port}, // 2^32 + 992 must not pass as 992
	    {{"--friend-port", "1"}, nullptr},
	    {{"--friend-port", "65535"}, nullptr},
	    {{"--mod", "default"}, nullptr},
	    {{"--mod", "other", "--bg"}, mods},
	    {{"--installmod", "m.zip"}, mods},
	    {{"--verify-files", "--si", "--installdata", "d.zip"}, combine},
	    {{"--installdata", "d.zip"}, nullptr},
	};
	for (const Case& c : cases) {
		// The cases have no names, so a failure shows their arguments instead.
		std::string shown;
		for (const std::string& a : c.args) {
			shown += a + " ";
		}
		// The result isn't needed: the check takes no arguments and reads the global options this
		// call has just set.
		parse_program_options(c.args);
		const Option_check check = check_option_combinations();
		if (c.message == nullptr) {
			EXPECT_EQ(check.code, 0) << shown << check.message;
			EXPECT_EQ(check.message, "") << shown;
		} else {
			EXPECT_EQ(check.code, 1) << shown;
			EXPECT_EQ(check.message, c.message) << shown;
		}
	}
}

TEST_F(Program_options, TheMapNumberIsNeverNegativeAfterTheChecks) {
	// Without --mapnum the option is still -1 after the parse. The check itself changes it to 0,
	// so code that uses the map number has to run after the check.
	parse_program_options({"--buildmap", "1", "--bg"});
	EXPECT_EQ(check_option_combinations().code, 0);
	EXPECT_EQ(option_mapnum, 0);

	// A negative number given by the user is raised to 0 in the same way and is not refused.
	parse_program_options({"--buildmap", "1", "--bg", "--mapnum", "-7"});
	EXPECT_EQ(check_option_combinations().code, 0);
	EXPECT_EQ(option_mapnum, 0);
}

TEST(Program_usage, ListsEveryOptionLineByLine) {
	std::ostringstream out;
	print_usage(out);
	const std::string text = out.str();
	EXPECT_TRUE(text.starts_with("Usage: orvan [--help|-h] [-v|--version] [-c configfile]\n"));
	EXPECT_TRUE(text.ends_with("--friend-port <port>\tFriend Mode TCP port (default 1992)\n"));
	// The line break in front of the text pins it to the start of a line; the one behind it makes
	// sure nothing follows.
	EXPECT_NE(text.find("\n -c configfile\tSpecify alternate config file\n"), std::string::npos);
	EXPECT_NE(text.find("\n -p\t\tMakes the home path the Orvan directory (old Windows way)\n"), std::string::npos);
	// The text ends with a line break, so counting the breaks gives the number of lines. A line
	// added to the usage text or taken out of it changes this number.
	size_t lines = 0;
	for (char c : text) {
		lines += c == '\n';
	}
	EXPECT_EQ(lines, 37u);
}

TEST(Relaunch_arguments, DropTheFriendModeOptionsAndSkipTheIntro) {
	using Args = std::vector<std::string>;
	struct Case {
		Args saved;
		Args expected;
	};
	// --friend-join and --friend-port go together with the value behind them, --friend-host goes
	// alone. An existing --skip-intro is not doubled: in the second case it leaves its place and
	// stands once, at the end. "my cfg" stays a single argument despite its space. An empty list
	// stays empty and gets no --skip-intro, as it has no program to start.
	const Case cases[] = {
	    {{"/opt/lanterfel", "--friend-join", "code", "--friend-port", "1234", "--si"},
	     {"/opt/lanterfel", "--si", "--skip-intro"}},
	    {{"/opt/lanterfel", "--friend-host", "--skip-intro", "--bg", "-c", "my cfg"},
	     {"/opt/lanterfel", "--bg", "-c", "my cfg", "--skip-intro"}},
	    {{"/opt/lanterfel"}, {"/opt/lanterfel", "--skip-intro"}},
	    {{"/opt/lanterfel", "--friend-port"}, {"/opt/lanterfel", "--skip-intro"}}, // no value to drop
	    {{}, {}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(relaunch_arguments(c.saved), c.expected);
	}
}

} // namespace
