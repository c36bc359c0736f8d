/*
 * Turns the command line into the option globals that the rest of the program reads.
 * add_program_options fills an Option_table with rows that pair an option's text with a pointer to
 * its target, parse writes through those pointers, and check_option_combinations then judges the
 * result as a whole. The targets must therefore outlive the table. The usage text and the argument
 * list for a restart are made here too, both independently of the table's rows.
 */
#include "app/program_options.h"

#include <cstdlib>
#include <iostream>
#include <limits>

// The starting values double as "not given": "default" for a name, -1 for a number. They are
// repeated in reset_program_options and partly in add_program_options, so a changed default, such
// as port 1992, has to change in all three places.
bool option_bg = false;
bool option_si = false;
bool option_fov = false;
bool option_ss = false;
bool option_sib = false;
bool option_nomenu = false;
std::string option_game = "default";
std::string option_mod = "default";
int32_t option_buildmap = -1;
int32_t option_mapnum = -1;
bool option_nocrc = false;
std::string option_config_file;
bool option_edit = false;
bool option_write_xml = false;
bool option_reset_video = false;
bool option_verify_files = false;
bool option_friend_host = false;
std::string option_friend_join;
int32_t option_friend_port = 1992;
bool option_skip_intro = false;
std::string option_installdata;
std::string option_installmod;

// Puts back the same values as the definitions above. It matters most for the flags, since adding
// a flag to a table does not reset its target.
void reset_program_options() {
	option_bg = option_si = option_fov = option_ss = option_sib = false;
	option_nomenu = false;
	option_game = "default";
	option_mod = "default";
	option_buildmap = -1;
	option_mapnum = -1;
	option_nocrc = false;
	option_config_file.clear();
	option_edit = option_write_xml = option_reset_video = option_verify_files = false;
	option_friend_host = false;
	option_friend_join.clear();
	option_friend_port = 1992;
	option_skip_intro = false;
	option_installdata.clear();
	option_installmod.clear();
}

// Leaves the target untouched until parse meets the option, so several spellings can share one
// target, as -h and --help do, and a row can also be made to store false.
void Option_table::add_bool(const std::string& option, bool& target, bool value) {
	rows.push_back(Option_entry{option, &target, value});
}

namespace {
// Rows with a value give their target its default when they are added.
template <typename T>
void add_valued(std::vector<Option_entry>& rows, const std::string& option, T& target, const T& default_value) {
	// The default is written at once, not at parse time. Adding a row after parse would overwrite
	// the value read from the command line.
	target = default_value;
	rows.push_back(Option_entry{option, &target});
}
} // namespace

void Option_table::add_string(const std::string& option, std::string& target, const std::string& default_value) {
	add_valued(rows, option, target, default_value);
}

void Option_table::add_int(const std::string& option, int32_t& target, int32_t default_value) {
	add_valued(rows, option, target, default_value);
}

void Option_table::add_unsigned(const std::string& option, uint32_t& target, uint32_t default_value) {
	add_valued(rows, option, target, default_value);
}

namespace {
// A number beyond 32 bits is held to the nearest value that fits, so that a
// huge port or map number cannot wrap round into an accepted one.
int32_t read_signed(const char* text) {
	// Without the limits below, 4294969288 would wrap to 1992 and pass as a port; held to
	// 2147483647, it is refused by check_option_combinations. Text without leading digits reads as
	// 0, and strtoll itself stops at the ends of its range.
	const long long value = std::strtoll(text, nullptr, 10);
	if (value > std::numeric_limits<int32_t>::max()) {
		return std::numeric_limits<int32_t>::max();
	}
	if (value < std::numeric_limits<int32_t>::min()) {
		return std::numeric_limits<int32_t>::min();
	}
	return static_cast<int32_t>(value);
}

uint32_t read_unsigned(const char* text) {
	// strtoull accepts a minus sign and wraps the number round: "-1" becomes the largest 64-bit
	// value and is then held to 4294967295.
	const unsigned long long value = std::strtoull(text, nullptr, 10);
	return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
	                                                    : static_cast<uint32_t>(value);
}

// The visitor that parse uses to store a value according to the target's type. It keeps only a
// pointer to the argument's text, so it is used on the spot. The bool overload does nothing, as
// parse deals with flags earlier, but std::visit needs a call for every type the target can have.
struct Store_value {
	const char* text;
	void operator()(bool*) const {}
	void operator()(std::string* s) const { *s = text; }
	void operator()(int32_t* n) const { *n = read_signed(text); }
	void operator()(uint32_t* n) const { *n = read_unsigned(text); }
};
} // namespace

// Compares each argument after the program's path with the rows. The match is on the whole text
// and respects case, so "--friend-port=2000" matches nothing, and an unknown argument is passed
// over silently. When an option with a value is repeated, the last value wins.
void Option_table::parse(int argc, const char* const argv[]) {
	if (argc < 2) {
		return;
	}
	for (int i = 1; i < argc; ++i) {
		// i is tested here as well because an option that takes a value moves it forward inside
		// this loop; when that option was the last argument, argv[i] must not be read again.
		for (size_t r = 0; r < rows.size() && i < argc; ++r) {
			const Option_entry& row = rows[r];
			if (row.option != argv[i]) {
				continue;
			}
			if (bool* const* flag = std::get_if<bool*>(&row.target)) {
				**flag = row.flag_value;
				// A flag takes no further argument, so i stays and any other row with the same
				// text is served too.
				continue;
			}
			++i;
			if (i < argc) {
				std::visit(Store_value{argv[i]}, row.target);
			} else {
				// The target is not written, so it keeps what it already held.
				std::cerr << "Data not specified for argument '" << row.option << "'. Using default." << std::endl;
			}
		}
	}
}

// Help, version and -p go to the caller's flags, the others to the globals. The table keeps
// pointers to flags, which must still exist when parse runs. Rows with a value reset their globals
// here, while the plain flags keep whatever they held.
void add_program_options(Option_table& table, Entry_flags& flags) {
	table.add_bool("-h", flags.help);
	table.add_bool("--help", flags.help);
	table.add_bool("/?", flags.help);
	table.add_bool("/h", flags.help);
	table.add_bool("--bg", option_bg);
	table.add_bool("--si", option_si);
	table.add_bool("--fov", option_fov);
	table.add_bool("--ss", option_ss);
	table.add_bool("--sib", option_sib);
	table.add_bool("--nomenu", option_nomenu);
	table.add_bool("-v", flags.version);
	table.add_bool("--version", flags.version);
	table.add_string("--game", option_game, "default");
	table.add_string("--mod", option_mod, "default");
	table.add_int("--buildmap", option_buildmap, -1);
	table.add_int("--mapnum", option_mapnum, -1);
	table.add_bool("--nocrc", option_nocrc);
	table.add_string("-c", option_config_file);
	table.add_bool("--edit", option_edit);
	table.add_bool("--write-xml", option_write_xml);
	table.add_bool("--reset-video", option_reset_video);
	table.add_bool("--verify-files", option_verify_files);
	table.add_bool("--friend-host", option_friend_host);
	table.add_string("--friend-join", option_friend_join);
	table.add_int("--friend-port", option_friend_port, 1992);
	table.add_bool("--skip-intro", option_skip_intro);
	table.add_string("--installdata", option_installdata);
	table.add_string("--installmod", option_installmod);
	table.add_bool("-p", flags.home_is_current_folder);
}

// Returns the first refusal it finds, so the order of the tests decides which message a user sees.
// Call it once per parse: it turns an absent map number into 0, and a second call without
// --buildmap would take that 0 for a given --mapnum and refuse it.
Option_check check_option_combinations() {
	const int game_count = int(option_bg) + int(option_si) + int(option_fov) + int(option_ss) + int(option_sib);
	const bool game_named = option_game != "default";
	const bool no_game = game_count == 0 && !game_named;
	// --bg with --fov counts two games and is refused, and so is --game beside any game flag.
	if ((game_named && game_count > 0) || game_count > 1) {
		return {"Error: You may only specify one of --bg, --fov, --si, --ss, --sib or --game!", 1};
	}
	if (option_buildmap >= 0 && no_game) {
		return {"Error: --buildmap requires one of --bg, --fov, --si, --ss, --sib or --game!", 1};
	}
	if (option_buildmap < 0 && option_verify_files && no_game) {
		return {"Error: --verify-files requires one of --bg, --fov, --si, --ss, --sib or --game!", 1};
	}
	if (option_buildmap < 0 && option_mapnum >= 0) {
		return {"Error: '--mapnum' requires '--buildmap'!", 1};
	}
	// Only after the test above, which needs -1 to tell an absent --mapnum from map 0.
	if (option_mapnum < 0) {
		option_mapnum = 0;
	}
	if (option_friend_host && !option_friend_join.empty()) {
		return {"Error: --friend-host and --friend-join cannot be used together", 1};
	}
	// Tested even when no Friend Mode option was given; the default 1992 passes, and a port that
	// was not a number has become 0 and fails.
	if (option_friend_port < 1 || option_friend_port > 65535) {
		return {"Error: --friend-port must be between 1 and 65535", 1};
	}
	// "--mod default" passes, since that text is the same as giving no --mod.
	if (option_mod != "default" || !option_installmod.empty()) {
		return {"Lanterfel plays Black Gate without mods. For mods, use Orvan itself.", 1};
	}
	if (option_verify_files && !option_installdata.empty()) {
		return {"Error: You cannot combine  --verify-files with --installmod or --installdata!", 1};
	}
	return {};
}

// The text is fixed and not built from the table, so an option added to add_program_options
// appears here only when a line is added as well.
void print_usage(std::ostream& out) {
	static const char* const lines[] = {
	    "Usage: orvan [--help|-h] [-v|--version] [-c configfile]",
	    "             [--bg|--fov|--si|--ss|--sib|--game <game>] [--mod <mod>]",
	    "             [--nomenu] [--buildmap 0|1|2] [--mapnum <num>]",
	    "             [--nocrc] [--edit] [--write-xml] [--reset-video]",
	    "             [--friend-host|--friend-join <address>] [--friend-port <port>]",
	    "--help\t\tShow this information",
	    "--version\tShow version info",
	    " -c configfile\tSpecify alternate config file",
	    "--bg\t\tSkip menu and run Black Gate (prefers original game)",
	    "--fov\t\tSkip menu and run Black Gate with Forge of Virtue expansion",
	    "--si\t\tSkip menu and run Serpent Isle (prefers original game)",
	    "--ss\t\tSkip menu and run Serpent Isle with Silver Seed expansion",
	    "--sib\t\tSkip menu and run Serpent Isle Beta",
	    "--nomenu\tSkip BG/SI game menu",
	    "--game <game>\tSkip menu and run the game with key '<game>' in Orvan.cfg",
	    "--mod <mod>\tMust be used together with '--bg', '--fov', '--si', '--ss', '--sib' or",
	    "\t\t'--game <game>'; runs the specified game using the mod with",
	    "\t\ttitle equal to '<mod>'",
	    "--buildmap <N>\tCreate a fullsize map of the game world in u7map??.png",
	    "\t\t(N=0: all roofs, 1: no level 2 roofs, 2: no roofs)",
	    "\t\tOnly valid if used together with '--bg', '--fov', '--si', '--ss', '--sib'",
	    "\t\tor '--game <game>'; you may optionally specify a mod with",
	    "\t\t'--mod <mod>' (WARNING: requires big amounts of RAM, HD",
	    "\t\tspace and time!)",
	    "--mapnum <N>\tThis must be used with '--buildmap'. Selects which map",
	    "\t\t(for multimap games or mods) whose map is desired",
	    "--nocrc\t\tDon't check crc's of .flx files",
	    "--verify-files\tVerifies that the files in static dir are not corrupt",
	    "\t\tOnly valid if used together with '--bg', '--fov', '--si', '--ss', '--sib'",
	    "\t\tor '--game <game>'; you cannot specify a mod with this flag",
	    "--edit\t\tStart in map-edit mode",
	    " -p\t\tMakes the home path the Orvan directory (old Windows way)",
	    "--write-xml\tWrite 'patch/orvangame.xml'",
	    "--reset-video\tResets to the default video settings",
	    "--friend-host\tStart an experimental Friend Mode listen server",
	    "--friend-join <address>\tConnect to an experimental Friend Mode host",
	    "--friend-port <port>\tFriend Mode TCP port (default 1992)",
	};
	for (const char* line : lines) {
		out << line << '\n';
	}
	out.flush();
}

// Builds the arguments for a restart that does not go back into the co-op session and does not
// show the intro. {"orvan", "--bg", "--friend-join", "host", "--skip-intro"} becomes {"orvan",
// "--bg", "--skip-intro"}. The first entry, the program's path, is kept whatever its text.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& saved) {
	std::vector<std::string> args;
	if (saved.empty()) {
		return args; // no program to start
	}
	for (size_t i = 0; i < saved.size(); ++i) {
		const std::string& arg = saved[i];
		if (i > 0 && (arg == "--friend-join" || arg == "--friend-port")) {
			// When the option came last without a value, this only moves i past the end and the
			// loop stops.
			++i; // and its value
			continue;
		}
		if (i > 0 && (arg == "--friend-host" || arg == "--skip-intro")) {
			continue;
		}
		args.push_back(arg);
	}
	// Earlier copies were dropped above, so repeated restarts do not pile this option up.
	args.push_back("--skip-intro");
	return args;
}
