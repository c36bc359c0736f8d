// The built program, started as a user starts it: in a process of its own,
// with a home folder of its own and a data folder holding the built archives.
#include "app/program_options.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/dev_game_art.h"
#include "support/synthetic_game.h"
#include "support/engine_data_folder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::Child_result;
using test_support::Temp_dir;
using test_support::Zip_entry;

// An exit code as the parent sees it.
int exit_status(int code) {
	return code & 0xFF;
}

class Program : public ::testing::Test {
protected:
	void SetUp() override {
		data = root.path() / "data";
		test_support::copy_built_engine_archives(data);
		config_file = root.write("test.cfg", "<config>\n  <disk>\n    <data_path>" + data.string() +
		                                         "</data_path>\n  </disk>\n</config>\n");
		fs::create_directories(root.path() / "home");
		fs::create_directories(root.path() / "work");
		// The program plays a game once started: the development game, found
		// under its default key in the working folder.
		test_support::write_synthetic_game_folder(DEV_GAME, root.path() / "work" / "demo");
	}

	// Runs lanterfel with the arguments, in the work folder, with the home
	// folder under the test's own. Only a run that starts the game is told to
	// close its window: one that ends by itself would be killed by a SIGTERM
	// landing after SDL has put the default handler back on its way out.
	enum class Ends { by_itself, when_closed };
	Child_result run(const std::vector<std::string>& args, Ends ends = Ends::by_itself) {
		const std::string home = (root.path() / "home").string();
		const std::string work = (root.path() / "work").string();
		const auto body = [&] {
			setenv("HOME", home.c_str(), 1);
			setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
			unsetenv("LNTF_HOLD_LOG");
			if (chdir(work.c_str()) != 0) {
				return 98;
			}
			std::vector<char*> argv;
			argv.push_back(const_cast<char*>(test_support::program_file));
			for (const std::string& a : args) {
				argv.push_back(const_cast<char*>(a.c_str()));
			}
			argv.push_back(nullptr);
			execv(test_support::program_file, argv.data());
			return 97;
		};
		return ends == Ends::when_closed ? test_support::run_game_in_child(body) : test_support::run_in_child(body);
	}
	// With the test's configuration file.
	Child_result run_configured(std::vector<std::string> args, Ends ends = Ends::by_itself) {
		args.insert(args.begin(), {"-c", config_file});
		return run(args, ends);
	}

	Temp_dir root;
	fs::path data;
	std::string config_file;
};

std::string usage() {
	std::ostringstream out;
	print_usage(out);
	return out.str();
}

TEST_F(Program, HelpPrintsTheUsageAndExitsWithOne) {
	for (const char* help : {"--help", "-h", "/?", "/h"}) {
		const Child_result r = run({help});
		EXPECT_EQ(r.exit_code, 1) << help;
		EXPECT_EQ(r.err, usage()) << help;
		EXPECT_EQ(r.out, "") << help;
	}
	EXPECT_TRUE(fs::is_directory(root.path() / "home/share/Lanterfel")) << "the home folders are set up first";
}

TEST_F(Program, VersionPrintsTheTitleAndTheReportAndExitsWithZero) {
	const Child_result r = run({"--version"});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_TRUE(r.err.starts_with("Lanterfel 0.9.2 (build 372)\nOrvan version ")) << r.err;
	EXPECT_NE(r.err.find("\nGit Revision: "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("\nCompiler: "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("\n\nPlatform: "), std::string::npos) << r.err;
	EXPECT_EQ(r.out, "");
}

// FluidSynth, libcurl and GStreamer (GLib), with the eighty-odd libraries
// they need, are loaded by the MIDI driver, the update check and a lobby link
// when these first need them; the program itself starts without them (the
// system's loader lists what it would load and stops). OpenSSL is linked: the
// lobby's secure WebSocket calls it directly.
TEST_F(Program, StartsWithoutTheMidiAndNetworkLibraries) {
	const Child_result r = test_support::run_in_child([] {
		setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
		const char* argv[] = {test_support::program_file, "--version", nullptr};
		execv(test_support::program_file, const_cast<char* const*>(argv));
		return 97;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("libSDL3.so"), std::string::npos) << r.out;
	for (const char* optional : {"libfluidsynth", "libcurl", "libglib", "libgst", "libnice", "libpulse"}) {
		EXPECT_EQ(r.out.find(optional), std::string::npos) << optional << " in\n" << r.out;
	}
}

TEST_F(Program, RefusedCombinationsExitWithOne) {
	struct Case {
		std::vector<std::string> args;
		const char* message;
	};
	const Case cases[] = {
	    {{"--bg", "--si"}, "Error: You may only specify one of --bg, --fov, --si, --ss, --sib or --game!\n"},
	    {{"--friend-port", "70000"}, "Error: --friend-port must be between 1 and 65535\n"},
	    {{"--mod", "extra", "--bg"}, "Lanterfel plays Black Gate without mods. For mods, use Orvan itself.\n"},
	    // Refused before the version is shown.
	    {{"--version", "--mapnum", "1"}, "Error: '--mapnum' requires '--buildmap'!\n"},
	};
	for (const Case& c : cases) {
		const Child_result r = run(c.args);
		EXPECT_EQ(r.exit_code, 1) << c.message;
		EXPECT_EQ(r.err, c.message);
	}
}

TEST_F(Program, StartsChecksItsArchivesAndEndsInOrder) {
	// The game named: the start menu would stop at its page of games.
	const Child_result r = run_configured({"--nomenu", "--game", "demo"}, Ends::when_closed);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(r.out.starts_with("Lanterfel 0.9.2 (build 372)\nOrvan version ")) << r.out;
	EXPECT_NE(r.out.find("Orvan path settings:\nData          : " + data.string() +
	                     "\nDigital music : " + data.string() + "/music\n\n"),
	          std::string::npos)
	    << r.out;
	// The start itself reports nothing; the synthetic game's set-up may warn.
	EXPECT_EQ(r.err.find("checksum"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("Crashed"), std::string::npos) << r.err;
}

// The development game as scripts/run starts it when no game is configured:
// set up from a new gamedat folder, closed (the quit reaches its first
// pass), and ended in order.
TEST_F(Program, TheDevelopmentGameStartsAndEndsInOrderWhenClosed) {
	const fs::path dev = root.path() / "dev-game";
	test_support::write_dev_game(dev, data.string());
	const Child_result r = run({"-c", (dev / "orvan.cfg").string(), "--bg", "--skip-intro", "--nomenu"}, Ends::when_closed);
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("Creating 'gamedat' files.\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("Destroying AudioMixer..."), std::string::npos) << r.out;
	EXPECT_TRUE(fs::exists(dev / "gamedat" / "identity"));
	EXPECT_EQ(r.err.find("Crashed"), std::string::npos) << r.err;
}

// The system's end signal (SIGTERM, as a desktop's log-out sends) ends the
// program wherever its start waits, in order; a start that swallows it
// runs on to the limit and is killed there.
TEST_F(Program, TheEndSignalEndsEveryWaitOfTheStart) {
	const fs::path dev = root.path() / "dev-game";
	test_support::write_dev_game(dev, data.string());
	const std::string no_game = root.write(
	    "no-game.cfg", "<config>\n  <disk>\n    <data_path>" + data.string() +
	                       "</data_path>\n    <game>\n      <blackgate>\n        <path>" +
	                       (root.path() / "nowhere").string() +
	                       "</path>\n      </blackgate>\n    </game>\n  </disk>\n</config>\n");
	const std::string dev_config = (dev / "orvan.cfg").string();
	// A working folder without the development game of the fixture, which
	// the default game names would find.
	fs::create_directories(root.path() / "bare");
	struct Case {
		const char* where;
		std::vector<std::string> args;
		const char* after; // the signals come once the output holds this
		int code;
		const char* folder;
	};
	const Case cases[] = {
	    {"no game to play: its one line, then 1", {"-c", no_game}, "", 1, "bare"},
	    {"the start menu", {"-c", dev_config}, "", 0, "work"},
	    {"the development game's intro", {"-c", dev_config, "--bg"}, "Starting a BLACK GATE game", 0, "work"},
	    {"the title menu", {"-c", dev_config, "--bg", "--skip-intro"}, "Starting a BLACK GATE game", 0, "work"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.where);
		const std::string home = (root.path() / "home").string();
		const std::string work = (root.path() / c.folder).string();
		const Child_result r = test_support::run_game_in_child(
		    [&] {
			    setenv("HOME", home.c_str(), 1);
			    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
			    if (chdir(work.c_str()) != 0) {
				    return 98;
			    }
			    std::vector<char*> argv{const_cast<char*>(test_support::program_file)};
			    for (const std::string& a : c.args) {
				    argv.push_back(const_cast<char*>(a.c_str()));
			    }
			    argv.push_back(nullptr);
			    execv(test_support::program_file, argv.data());
			    return 97;
		    },
		    std::chrono::seconds(40), c.after);
		EXPECT_FALSE(r.killed_at_limit) << "the signal was swallowed";
		EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
		EXPECT_NE(r.out.find("Destroying AudioMixer..."), std::string::npos) << "ended in order: " << r.out;
		EXPECT_EQ(r.err.find("Crashed"), std::string::npos) << r.err;
		if (c.code == 1) {
			EXPECT_NE(r.err.find("No game to play: no configured game was found"), std::string::npos) << r.err;
		}
	}
}

TEST_F(Program, AChangedArchiveEndsTheStartWithOne) {
	{
		std::fstream f(data / "orvan_si.flx", std::ios::in | std::ios::out | std::ios::binary);
		f.seekp(100);
		f.put('\x7f');
	}
	const Child_result r = run_configured({});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_TRUE(r.err.starts_with("orvan_si.flx has a wrong checksum!\nThis usually means")) << r.err;
	const Child_result skipped = run_configured({"--nocrc", "--nomenu", "--game", "demo"}, Ends::when_closed);
	EXPECT_EQ(skipped.exit_code, 0);
	EXPECT_TRUE(skipped.err.starts_with("orvan_si.flx has a wrong checksum!\n")) << skipped.err;
	EXPECT_EQ(skipped.err.find("This usually means"), std::string::npos) << skipped.err;
}

TEST_F(Program, InstallDataUnpacksIntoTheDataFolder) {
	const std::string zip = root.write("game.zip", test_support::build_zip({
	                                                   Zip_entry::folder("static/"),
	                                                   Zip_entry::file("static/u7map", "map", true),
	                                                   Zip_entry::file("static/usecode", "code"),
	                                               }));
	const Child_result r = run_configured({"--installdata", zip});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("\nInstallData: want to extract zip \"" + zip + "\" to <DATA>\n"), std::string::npos);
	EXPECT_EQ(r.err, "InstallData: Sucesssfully installed \"" + zip + "\" into <DATA>\n");
	std::ifstream in(data / "static/u7map", std::ios::binary);
	std::string text;
	std::getline(in, text);
	EXPECT_EQ(text, "map");
	EXPECT_TRUE(fs::exists(data / "static/usecode"));
}

TEST_F(Program, InstallDataFailuresEndWithTheirCodes) {
	const std::string missing = (root.path() / "missing.zip").string();
	Child_result r = run_configured({"--installdata", missing});
	EXPECT_EQ(r.exit_code, exit_status(-2));
	EXPECT_EQ(r.err, "InstallData: Failed to open file \"" + missing + "\" for reading\n");

	const std::string not_zip = root.write("text.zip", std::string("plain text"));
	r = run_configured({"--installdata", not_zip});
	EXPECT_EQ(r.exit_code, exit_status(-3));
	EXPECT_EQ(r.err, "InstallData: Failed to open \"" + not_zip + "\" as a zip file\n");

	const std::set<std::string> before = [&] {
		std::set<std::string> names;
		for (const auto& e : fs::recursive_directory_iterator(root.path())) {
			names.insert(e.path().string());
		}
		return names;
	}();
	const std::string hostile = root.write("hostile.zip", test_support::build_zip({
	                                                          Zip_entry::file("../escaped", "x"),
	                                                      }));
	r = run_configured({"--installdata", hostile});
	EXPECT_EQ(r.exit_code, exit_status(-106));
	EXPECT_NE(r.err.find("Error code:-106\n"), std::string::npos) << r.err;
	EXPECT_FALSE(fs::exists(root.path() / "escaped"));
	std::set<std::string> after;
	for (const auto& e : fs::recursive_directory_iterator(root.path())) {
		after.insert(e.path().string());
	}
	after.erase(hostile);
	EXPECT_EQ(after, before);
}

TEST_F(Program, VerifyFilesEndsWithTheFailureCount) {
	// No digests ship with the program, so no edition can be checked: 1.
	const Child_result r = run_configured({"--verify-files", "--bg"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.out.find("Starting file verification"), std::string::npos);
}

} // namespace
