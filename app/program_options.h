#ifndef LNTF_APP_PROGRAM_OPTIONS_H
#define LNTF_APP_PROGRAM_OPTIONS_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

// The command line: its options, the values they set for the whole program,
// the checks of their combinations and the usage text.

// What the options set; read by the start-up, Init, the main loop and the
// Friend Mode code. Set once at entry (Init puts the game choice back after
// using it).
extern bool option_bg;
extern bool option_si;
extern bool option_fov;
extern bool option_ss;
extern bool option_sib;
extern bool option_nomenu;
extern std::string option_game; // "default" unless a game key is given
extern std::string option_mod;  // "default" unless a mod is given
extern int32_t option_buildmap; // -1: no map images
extern int32_t option_mapnum;   // never negative after the checks
extern bool option_nocrc;
extern std::string option_config_file;
extern bool option_edit;
extern bool option_write_xml;
extern bool option_reset_video;
extern bool option_verify_files;
extern bool option_friend_host;
extern std::string option_friend_join;
extern int32_t option_friend_port; // 1992 unless given
extern bool option_skip_intro;
extern std::string option_installdata;
extern std::string option_installmod;

// Every option value back to how the program starts.
void reset_program_options();

// One row of the option table: the exact argument text that selects it, and
// the value it sets. Its kind follows from the target: 1 flag, 2 string,
// 3 signed integer, 4 unsigned integer.
struct Option_entry {
	using Target = std::variant<bool*, std::string*, int32_t*, uint32_t*>;
	std::string option;
	Target target;
	bool flag_value = true; // what a flag stores when given

	int kind() const { return static_cast<int>(target.index()) + 1; }
};

class Option_table {
public:
	// A flag: only recorded, its target is not touched.
	void add_bool(const std::string& option, bool& target, bool value = true);
	// The others also give their target its default at once.
	void add_string(const std::string& option, std::string& target, const std::string& default_value = {});
	void add_int(const std::string& option, int32_t& target, int32_t default_value);
	void add_unsigned(const std::string& option, uint32_t& target, uint32_t default_value);

	// Goes over the arguments after the program's own name. An option that
	// takes a value takes the next argument, which the rows registered after
	// it are then compared with too; an option given last without its value
	// keeps its default, with a line on standard error. Numbers are read as
	// base-10 text (text that is no number reads as 0) and held to the 32-bit
	// range. Unknown arguments are passed over; a repeated option keeps its
	// last value.
	void parse(int argc, const char* const argv[]);

	const std::vector<Option_entry>& entries() const { return rows; }

private:
	std::vector<Option_entry> rows;
};

// The three flags that the entry itself acts on.
struct Entry_flags {
	bool help = false;
	bool version = false;
	bool home_is_current_folder = false; // -p
};

// The program's whole command line, in the order that the parser relies on.
void add_program_options(Option_table& table, Entry_flags& flags);

// The first combination the program refuses: its message and the exit code
// 1; code 0 and no message when all is well. Puts a negative option_mapnum to
// 0 on the way.
struct Option_check {
	std::string message;
	int code = 0;
};
Option_check check_option_combinations();

// The usage text, every line ended.
void print_usage(std::ostream& out);

// The arguments for the program started again after a confirmed restart: the
// saved ones without the Friend Mode options (with their values) and without
// --skip-intro, and --skip-intro appended; empty when nothing was saved.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& saved);

#endif
