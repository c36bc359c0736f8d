// The synthesizer's configuration files, file lookup and opening.
#include "audio/timidity_fixture.h"

#include "files/path_aliases.h"

#include <algorithm>
#include <cstring>

using namespace test_support;

namespace {
using Config = Timidity_test;

TEST_F(Config, ErrorsStopTheFileAtTheirLineWithTheirMessage) {
	const struct {
		const char* text;
		int line;
		const char* message;
	} cases[] = {
			{"0 piano.pat\n", 1, "Must specify tone bank or drum set before assignment\n"},
			{"bank 0\n0 p amp=801\n", 2, "amplification must be between 0 and 800\n"},
			{"bank 0\n0 p amp=x5\n", 2, "amplification must be between 0 and 800\n"},
			{"bank 0\n0 p amp=99999999999999999999\n", 2, "amplification must be between 0 and 800\n"},
			{"bank 0\n0 p pan=99999999999999999999\n", 2,
			 "panning must be left, right, center, or between -100 and 100\n"},
			{"bank 0\n0 p note=128\n", 2, "note must be between 0 and 127\n"},
			{"bank 0\n0 p pan=101\n", 2, "panning must be left, right, center, or between -100 and 100\n"},
			{"bank 0\n0 p pan=-102\n", 2, "panning must be left, right, center, or between -100 and 100\n"},
			{"bank 0\n0 p keep=tail\n", 2, "keep must be env or loop\n"},
			{"bank 0\n0 p strip=all\n", 2, "strip must be env, loop, or tail\n"},
			{"bank 0\n0 p volume=3\n", 2, "bad patch option volume=3\n"},
			{"bank 0\n0 p amp\n", 2, "bad patch option amp\n"},
			{"bank 0\n128 p\n", 2, "Program must be between 0 and 127\n"},
			{"bank 0\n7\n", 2, "syntax error\n"},
			{"\n# comment\nfrobnicate 1\n", 3, "syntax error\n"},
			{"bank\n", 1, "No bank number given\n"},
			{"bank 128\n", 1, "Tone bank must be between 0 and 127\n"},
			{"bank 4294967296\n", 1, "Tone bank must be between 0 and 127\n"},
			{"drumset\n", 1, "No drum set number given\n"},
			{"drumset -1\n", 1, "Drum set must be between 0 and 127\n"},
			{"dir\n", 1, "No directory given\n"},
			{"source\n", 1, "No file name given\n"},
			{"default\n", 1, "Must specify exactly one patch name\n"},
			{"default a.pat b.pat\n", 1, "Must specify exactly one patch name\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		const std::string path = write_cfg(c.text);
		EXPECT_EQ(timidity_parse_config(path.c_str()), -2);
		EXPECT_EQ(std::string(timidity_last_message()),
		          path + ": line " + std::to_string(c.line) + ": " + c.message);
	}
}

TEST_F(Config, ALineBeforeTheErrorKeepsWhatItDid) {
	const std::string path = write_cfg("bank 5\n3 kept.pat\n4 p amp=900\n5 never.pat\n");
	EXPECT_EQ(timidity_parse_config(path.c_str()), -2);
	EXPECT_EQ(tone(5, 3).name, "kept.pat");
	EXPECT_EQ(tone(5, 4).name, "p");
	EXPECT_TRUE(tone(5, 5).name.empty());
}

TEST_F(Config, PatchOptionsSetTheirFields) {
	const struct {
		const char* options;
		int amp, note, pan, strip_loop, strip_envelope, strip_tail;
	} cases[] = {
			{"", -1, -1, -1, -1, -1, -1},
			{"amp=0", 0, -1, -1, -1, -1, -1},
			{"amp=800 note=127", 800, 127, -1, -1, -1, -1},
			{"note=0", -1, 0, -1, -1, -1, -1},
			{"pan=left", -1, -1, 0, -1, -1, -1},
			{"pan=-100", -1, -1, 0, -1, -1, -1},
			{"pan=0", -1, -1, 63, -1, -1, -1},
			{"pan=center", -1, -1, 64, -1, -1, -1},
			{"pan=100", -1, -1, 127, -1, -1, -1},
			{"pan=right", -1, -1, 127, -1, -1, -1},
			{"pan=50", -1, -1, 95, -1, -1, -1},
			{"pan=centre", -1, -1, 63, -1, -1, -1},  // no number: read as 0
			{"keep=env keep=loop", -1, -1, -1, 0, 0, -1},
			{"strip=env strip=loop strip=tail", -1, -1, -1, 1, 1, 1},
			{"strip=loop keep=loop", -1, -1, -1, 0, -1, -1},
			{"amp=50 #amp=900 rubbish", 50, -1, -1, -1, -1, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.options);
		const std::string path = write_cfg(std::string("bank 0\n10 sample.pat ") + c.options + "\n");
		ASSERT_EQ(timidity_parse_config(path.c_str()), 0) << timidity_last_message();
		const Timidity_tone& t = tone(0, 10);
		EXPECT_EQ(t.name, "sample.pat");
		EXPECT_EQ(t.amp, c.amp);
		EXPECT_EQ(t.note, c.note);
		EXPECT_EQ(t.pan, c.pan);
		EXPECT_EQ(t.strip_loop, c.strip_loop);
		EXPECT_EQ(t.strip_envelope, c.strip_envelope);
		EXPECT_EQ(t.strip_tail, c.strip_tail);
	}
}

TEST_F(Config, ASecondLineForAnEntryReplacesNameAndOptions) {
	const std::string path = write_cfg("drumset 0\n35 kick.pat amp=120 note=40 strip=tail\n35 kick2.pat pan=left\n");
	ASSERT_EQ(timidity_parse_config(path.c_str()), 0);
	const Timidity_tone& t = drum(0, 35);
	EXPECT_EQ(t.name, "kick2.pat");
	EXPECT_EQ(t.amp, -1);
	EXPECT_EQ(t.note, -1);
	EXPECT_EQ(t.pan, 0);
	EXPECT_EQ(t.strip_tail, -1);
}

TEST_F(Config, WordsPastTheTenthAreIgnored) {
	// Eight valid options fill words three to ten; the eleventh and twelfth
	// would be errors if they were read.
	const std::string path = write_cfg(
	    "bank 0\n1 p amp=1 amp=2 amp=3 amp=4 amp=5 amp=6 amp=7 amp=8 bogus also-bogus\n");
	ASSERT_EQ(timidity_parse_config(path.c_str()), 0) << timidity_last_message();
	EXPECT_EQ(tone(0, 1).amp, 8);
}

TEST_F(Config, BankAndDrumsetLinesCreateAndSelectBanks) {
	const std::string path = write_cfg("bank 8\n1 eight.pat\ndrumset 3\n1 three.pat\nbank 0\n1 zero.pat\n");
	ASSERT_EQ(timidity_parse_config(path.c_str()), 0);
	ASSERT_TRUE(timidity_state().tonebank[8]);
	ASSERT_TRUE(timidity_state().drumset[3]);
	EXPECT_FALSE(timidity_state().tonebank[3]);
	EXPECT_EQ(tone(8, 1).name, "eight.pat");
	EXPECT_EQ(drum(3, 1).name, "three.pat");
	EXPECT_EQ(tone(0, 1).name, "zero.pat");
	// A bank that exists is selected again, not emptied.
	const std::string again = dir.write("again.cfg", "bank 8\n2 two.pat\n");
	ASSERT_EQ(timidity_parse_config(again.c_str()), 0);
	EXPECT_EQ(tone(8, 1).name, "eight.pat");
	EXPECT_EQ(tone(8, 2).name, "two.pat");
}

TEST_F(Config, TheCurrentBankBelongsToOneFile) {
	dir.write("inner.cfg", "bank 4\n");
	const std::string path = write_cfg("source " + dir.str() + "/inner.cfg\n1 p.pat\n");
	EXPECT_EQ(timidity_parse_config(path.c_str()), -2);
	EXPECT_NE(std::string(timidity_last_message()).find("Must specify tone bank"), std::string::npos);
}

size_t count_of(const std::vector<std::string>& messages, const std::string& text) {
	return static_cast<size_t>(std::count(messages.begin(), messages.end(), text));
}

TEST_F(Config, AFileOnTheChainOfSourcesIsNotReadAgainAndTheOuterFilesGoOn) {
	const std::string loop = "Probable source loop in configuration files";
	// Twice on one line: read again each time, this would be 2^50 reads.
	const std::string path = cfg_path();
	write_cfg("source " + path + " " + path + "\nbank 9\n");
	EXPECT_EQ(timidity_parse_config(path.c_str()), 0);
	EXPECT_EQ(count_of(messages, loop), 2u);
	EXPECT_TRUE(timidity_state().tonebank[9]);
	EXPECT_EQ(timidity_state().config_nesting, 0);
	EXPECT_TRUE(timidity_state().config_chain.empty());

	// A loop through another file, under a second name for the same file.
	messages.clear();
	dir.write("b.cfg", "source " + dir.str() + "/./a.cfg\nbank 11\n");
	const std::string a = dir.write("a.cfg", "source " + dir.str() + "/b.cfg\nbank 10\n");
	EXPECT_EQ(timidity_parse_config(a.c_str()), 0);
	EXPECT_EQ(count_of(messages, loop), 1u);
	EXPECT_TRUE(timidity_state().tonebank[10]);
	EXPECT_TRUE(timidity_state().tonebank[11]);

	// The same file sourced twice one after the other is no loop.
	messages.clear();
	dir.write("leaf.cfg", "bank 12\n");
	const std::string twice = dir.write("twice.cfg", "source " + dir.str() + "/leaf.cfg " + dir.str() + "/leaf.cfg\n");
	EXPECT_EQ(timidity_parse_config(twice.c_str()), 0);
	EXPECT_EQ(count_of(messages, loop), 0u);
}

TEST_F(Config, AChainOfDistinctFilesStopsPastFiftyLevels) {
	for (int i = 0; i < 60; ++i) {
		dir.write("c" + std::to_string(i) + ".cfg",
		          "source " + dir.str() + "/c" + std::to_string(i + 1) + ".cfg\nbank " + std::to_string(i) + "\n");
	}
	const std::string first = dir.str() + "/c0.cfg";
	EXPECT_EQ(timidity_parse_config(first.c_str()), 0);
	EXPECT_EQ(count_of(messages, "Probable source loop in configuration files"), 1u);
	EXPECT_TRUE(timidity_state().tonebank[0]);
	EXPECT_TRUE(timidity_state().tonebank[50]);
	EXPECT_FALSE(timidity_state().tonebank[51]);
}

TEST_F(Config, SourcedFilesAreCappedForOneConfiguration) {
	// Each level sources the next three times: 3^8 reads of the last file
	// without a loop anywhere.
	for (int i = 0; i < 8; ++i) {
		const std::string next = dir.str() + "/t" + std::to_string(i + 1) + ".cfg";
		dir.write("t" + std::to_string(i) + ".cfg", "source " + next + " " + next + " " + next + "\n");
	}
	dir.write("t8.cfg", "bank 3\n");
	const std::string top = dir.write("top.cfg", "source " + dir.str() + "/t0.cfg\nbank 4\n");
	EXPECT_EQ(timidity_parse_config(top.c_str()), 0);
	const size_t refused = count_of(messages, "Probable source loop in configuration files");
	// Every file sourced past the cap is refused, one message each.
	EXPECT_GT(refused, 0u);
	EXPECT_LT(refused, 3u * 6561u);
	EXPECT_TRUE(timidity_state().tonebank[3]);
	EXPECT_TRUE(timidity_state().tonebank[4]);

	// The count starts again with the next configuration.
	messages.clear();
	const std::string single = dir.write("single.cfg", "source " + dir.str() + "/t8.cfg\n");
	EXPECT_EQ(timidity_parse_config(single.c_str()), 0);
	EXPECT_TRUE(messages.empty());
}

TEST_F(Config, OnlyRegularFilesAreRead) {
	const std::string path = write_cfg("source /dev/zero " + dir.str() + "\nbank 9\n");
	EXPECT_EQ(timidity_parse_config(path.c_str()), 0);
	EXPECT_TRUE(saw("/dev/zero: not a regular file"));
	EXPECT_TRUE(saw(dir.str() + ": not a regular file"));
	EXPECT_TRUE(timidity_state().tonebank[9]);
	EXPECT_EQ(timidity_parse_config("/dev/zero"), -1);
}

TEST_F(Config, SourcedFilesThatFailDoNotFailTheOuterFile) {
	dir.write("bad.cfg", "bank 0\n0 p amp=1000\n");
	const std::string path =
	    write_cfg("source " + dir.str() + "/missing.cfg " + dir.str() + "/bad.cfg\nbank 6\n0 after.pat\n");
	EXPECT_EQ(timidity_parse_config(path.c_str()), 0);
	EXPECT_EQ(tone(6, 0).name, "after.pat");
}

TEST_F(Config, MissingOrUnreadableFiles) {
	const std::string missing = dir.str() + "/none.cfg";
	EXPECT_EQ(timidity_parse_config(missing.c_str()), -1);
	EXPECT_EQ(std::string(timidity_last_message()), missing + ": No such file or directory");
	// A folder opens but is no file to read.
	EXPECT_EQ(timidity_parse_config(dir.str().c_str()), -1);
	EXPECT_EQ(std::string(timidity_last_message()), dir.str() + ": not a regular file");
}

TEST_F(Config, DefaultNamesTheDefaultInstrument) {
	const std::string path = write_cfg("default " + std::string(300, 'x') + "\n");
	ASSERT_EQ(timidity_parse_config(path.c_str()), 0);
	EXPECT_EQ(timidity_state().default_instrument_name, std::string(255, 'x'));
}

TEST_F(Config, SearchPathJoinsWithASlashAndTriesTheLastDirectoryFirst) {
	dir.write("a/x.pat", std::string("from a"));
	dir.write("b/x.pat", std::string("from b"));
	timidity_add_to_path((dir.str() + "/a").c_str());
	timidity_add_to_path((dir.str() + "/b/").c_str());
	FILE* f = timidity_open_file("x.pat", 2);
	ASSERT_NE(f, nullptr);
	EXPECT_STREQ(timidity_current_file_name(), (dir.str() + "/b/x.pat").c_str());
	timidity_close_file(f);

	std::filesystem::remove(dir.path() / "b/x.pat");
	f = timidity_open_file("x.pat", 2);
	ASSERT_NE(f, nullptr);
	EXPECT_STREQ(timidity_current_file_name(), (dir.str() + "/a/x.pat").c_str());
	timidity_close_file(f);
}

TEST_F(Config, AbsoluteAndDriveNamesAreNotSearched) {
	dir.write("x.pat", std::string("here"));
	timidity_add_to_path(dir.str().c_str());
	// The search would find dir + "/" + "/x.pat"; such names are taken as they stand.
	EXPECT_EQ(timidity_open_file("/x.pat", 0), nullptr);
	dir.write("c:x", std::string("here"));
	EXPECT_EQ(timidity_open_file("c:x", 0), nullptr);
	FILE* f = timidity_open_file("x.pat", 0);
	EXPECT_NE(f, nullptr);
	timidity_close_file(f);
}

TEST_F(Config, OpenFileNoiseModes) {
	std::strcpy(timidity_state().message, "before");
	EXPECT_EQ(timidity_open_file("absent.pat", 0), nullptr);
	EXPECT_STREQ(timidity_last_message(), "before");
	EXPECT_EQ(timidity_open_file("absent.pat", 1), nullptr);
	EXPECT_STREQ(timidity_last_message(), "before");
	EXPECT_STREQ(timidity_current_file_name(), "");
	EXPECT_EQ(timidity_open_file("absent.pat", 2), nullptr);
	EXPECT_STREQ(timidity_last_message(), "absent.pat: No such file or directory");
	EXPECT_EQ(timidity_open_file("", 2), nullptr);
	EXPECT_STREQ(timidity_last_message(), "Attempted to open nameless file.");
	EXPECT_EQ(timidity_open_file(nullptr, 2), nullptr);
}

TEST_F(Config, AllocationsPastTheLimitFailWithoutEndingTheProgram) {
	EXPECT_EQ(timidity_alloc(2097153), nullptr);
	EXPECT_STREQ(timidity_last_message(), "Strange, I feel like allocating 2097153 bytes. This must be a bug.");
	void* p = timidity_alloc(2097152);
	EXPECT_NE(p, nullptr);
	std::free(p);
}

TEST_F(Config, OpenReadsTheConfiguredFileThenTheBundleThenTheDataFolder) {
	Temp_dir bundle, data;
	bundle.write("timidity.cfg", std::string("bank 11\n"));
	data.write("timidity.cfg", std::string("bank 12\n"));
	Path_aliases::set_alias("<DATA>", data.str());
	Path_aliases::set_alias("<BUNDLE>", bundle.str());

	write_cfg("bank 10\n");
	ASSERT_EQ(timidity_open(rate, 1024, stereo16), 0);
	EXPECT_TRUE(timidity_state().tonebank[10]);
	EXPECT_FALSE(timidity_state().tonebank[11]);

	std::filesystem::remove(cfg_path());
	ASSERT_EQ(timidity_open(rate, 1024, stereo16), 0);
	EXPECT_TRUE(timidity_state().tonebank[11]);
	EXPECT_FALSE(timidity_state().tonebank[12]);

	Path_aliases::remove_alias("<BUNDLE>");
	ASSERT_EQ(timidity_open(rate, 1024, stereo16), 0);
	EXPECT_TRUE(timidity_state().tonebank[12]);

	std::filesystem::remove(data.path() / "timidity.cfg");
	EXPECT_EQ(timidity_open(rate, 1024, stereo16), -1);
	Path_aliases::remove_alias("<DATA>");
}

TEST_F(Config, WithoutSettingsTheNameIsTimidityCfg) {
	config = nullptr;
	const auto old = std::filesystem::current_path();
	dir.write("timidity.cfg", std::string("bank 13\n"));
	std::filesystem::current_path(dir.path());
	const int result = timidity_open(rate, 1024, stereo16);
	std::filesystem::current_path(old);
	EXPECT_EQ(result, 0);
	EXPECT_TRUE(timidity_state().tonebank[13]);
}

TEST_F(Config, EncodingsAreCheckedAtOpen) {
	write_cfg("bank 0\n");
	const struct {
		int encoding;
		int result;
		bool message;
		int bytes;
	} cases[] = {
			{0, 0, false, 1},     {1, 0, false, 1},     {2, 0, false, 1},    {3, 0, false, 1},
			{4, 0, false, 2},     {5, 0, false, 2},     {6, 0, false, 2},    {7, 0, false, 2},
			{8, 0, false, 1},     {9, 0, false, 1},     {20, 0, false, 2},   {21, 0, false, 2},
			{22, 0, false, 2},    {23, 0, false, 2},    {0x10, -1, false, 0}, {0x12, -1, false, 0},
			{0x0A, -1, false, 0}, {0x0C, -1, false, 0}, {0x20, -1, true, 0},  {0x46, -1, true, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.encoding);
		std::strcpy(timidity_state().message, "");
		EXPECT_EQ(timidity_open(rate, 1024, c.encoding), c.result);
		EXPECT_EQ(std::string(timidity_last_message()) == "Unsupported audio format", c.message);
		if (c.result == 0) {
			EXPECT_EQ(timidity_state().bytes_per_sample, c.bytes);
			EXPECT_EQ(timidity_state().encoding, c.encoding);
		}
	}
}

TEST_F(Config, TheControlRatioIsSetByTheFirstOpenAndKept) {
	write_cfg("bank 0\n");
	ASSERT_EQ(timidity_open(8000, 1024, stereo16), 0);
	EXPECT_EQ(timidity_state().control_ratio, 8);
	timidity_close();
	ASSERT_EQ(timidity_open(44100, 1024, stereo16), 0);
	EXPECT_EQ(timidity_state().control_ratio, 8);

	timidity_reset_state();
	ASSERT_EQ(timidity_open(500, 1024, stereo16), 0);
	EXPECT_EQ(timidity_state().control_ratio, 1);
	timidity_reset_state();
	ASSERT_EQ(timidity_open(384000, 1024, stereo16), 0);
	EXPECT_EQ(timidity_state().control_ratio, 255);
}

TEST_F(Config, ARateOfZeroOrAnEmptyBufferIsRefused) {
	write_cfg("bank 0\n");
	EXPECT_EQ(timidity_open(0, 1024, stereo16), -1);
	EXPECT_EQ(timidity_open(rate, 0, stereo16), -1);
}

TEST_F(Config, CloseKeepsNamesPathAndDefaultButFreesInstruments) {
	write_patch("d.pat", constant_patch());
	write_patch("p.pat", constant_patch());
	open_with("dir " + dir.str() + "\ndefault d.pat\nbank 0\n0 p.pat amp=50\n");
	ASSERT_TRUE(timidity_state().default_instrument);
	EXPECT_EQ(timidity_state().default_program, -1);
	bool tones[128] = {true}, drums[128] = {};
	timidity_start(tones, drums);
	ASSERT_TRUE(tone(0, 0).instrument);
	timidity_close();
	EXPECT_FALSE(tone(0, 0).instrument);
	EXPECT_FALSE(tone(0, 0).load_marked);
	EXPECT_EQ(tone(0, 0).name, "p.pat");
	EXPECT_EQ(tone(0, 0).amp, 50);
	EXPECT_TRUE(timidity_state().default_instrument);
	EXPECT_FALSE(timidity_state().search_path.empty());
	EXPECT_FALSE(timidity_state().common_buffer);
}

TEST_F(Config, AMissingDefaultInstrumentDoesNotFailTheOpen) {
	open_with("default nowhere.pat\n");
	EXPECT_FALSE(timidity_state().default_instrument);
	EXPECT_EQ(timidity_state().default_program, 0);
	EXPECT_TRUE(saw("Instrument `nowhere.pat' can't be found."));
}
} // namespace
