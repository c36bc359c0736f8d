// The data-file check against a test table of digests put in place of an
// edition's.
#include "app/data_verification.h"
#include "files/path_aliases.h"
#include "files/sha1.h"
#include "files/utils.h"
#include "gamemgr/game.h"
#include "gamemgr/modmgr.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A game description with only the kind detection gives it, which is all the
// check reads.
struct Detected_kind : BaseGameInfo {
	Detected_kind(int32_t type, int32_t language, bool expansion, bool beta)
	    : BaseGameInfo(type, language, expansion, beta) {}
	bool get_config(Config_store*&, std::string&) const override { return false; }
};

namespace fs = std::filesystem;
using test_support::Temp_dir;

// The digest has 20 bytes, which makes 40 hex digits and a closing zero, hence 41. Returning a
// std::string copies the text before the local buffer goes.
std::string sha1_of(const std::string& text) {
	uint8_t digest[20];
	sha1_digest(digest, text.data(), static_cast<uint32_t>(text.size()));
	char hex[41];
	return sha1_to_hex(hex, digest);
}

const char* const rule = "========================================";

// This and footer() are compared character for character with the printed report, line breaks
// included.
std::string header() {
	return std::string("\n\n") + rule + "\nStarting file verification\n";
}
std::string footer() {
	return std::string(rule) + "\nFile verification finished\n";
}

// A static folder of three files and a table of their digests, installed for
// the English Black Gate.
class Data_verification : public ::testing::Test {
protected:
	void SetUp() override {
		stat.write("shapes.vga", std::string("shapes"));
		stat.write("usecode", std::string("usecode"));
		// An empty file is intact when its digest is that of the empty text. It differs from a
		// file that is missing or cannot be read, which counts as failed.
		stat.write("u7ifix00", std::string(""));
		Path_aliases::set_alias("<STATIC>", stat.str());
		// Filled before the table, because the entries keep pointers into these strings. Changing
		// the vector afterwards could leave them dangling. Both vectors are members, so they last
		// until TearDown has cleared the tables.
		digests = {sha1_of("shapes"), sha1_of("usecode"), sha1_of(""), sha1_of("usecode, the other release")};
		// The usecode entry accepts two digests, and the file in the folder matches the second
		// one, so the intact case already needs both to be tried.
		table = {
		    {"<STATIC>/shapes.vga", digests[0].c_str()},
		    {"<STATIC>/usecode", digests[3].c_str(), digests[1].c_str()},
		    {"<STATIC>/u7ifix00", digests[2].c_str()},
		};
		set_verification_table(Verification_edition::black_gate, table);
	}
	// Tables, alias and stream factory are shared by the whole program. They are put back here and
	// not in the tests, since this runs even after a failed assertion.
	void TearDown() override {
		clear_verification_tables();
		Path_aliases::remove_alias("<STATIC>");
		reset_istream_factory();
	}
	// Returns the result of the check and replaces out with what it printed, so one test can call
	// it several times with the same string.
	static int verify(const BaseGameInfo* game, std::string& out) {
		::testing::internal::CaptureStdout();
		const int failed = verify_data_files(game);
		out = ::testing::internal::GetCapturedStdout();
		return failed;
	}
	Temp_dir stat;
	std::vector<std::string> digests;
	std::vector<Verification_entry> table;
	const Detected_kind black_gate{1, 0, false, false};
};

TEST_F(Data_verification, IntactFilesMatchEitherAcceptedDigest) {
	std::string out;
	EXPECT_EQ(verify(&black_gate, out), 0);
	EXPECT_EQ(out, header() + footer() + "All files match, your data files are good\n");
}

TEST_F(Data_verification, OneChangedFileIsReportedInTheSingular) {
	stat.write("shapes.vga", std::string("changed"));
	std::string out;
	// The return value is the number of files that failed, and the closing text changes its
	// wording with it.
	EXPECT_EQ(verify(&black_gate, out), 1);
	EXPECT_EQ(out, header() + "Hash mismatch for file '<STATIC>/shapes.vga':\n" + "\tExpected hash: " + digests[0] +
	                   "\n" + "\tActual hash:   " + sha1_of("changed") + "\n" + footer() +
	                   "1 file did not match the expected hash; see the affected file above.\n"
	                   "If you did not modify this file, it is probably corrupt.\n");
}

TEST_F(Data_verification, TwoChangedFilesAreReportedInThePluralWithTheSecondDigest) {
	stat.write("shapes.vga", std::string("changed"));
	stat.write("usecode", std::string("patched"));
	std::string out;
	EXPECT_EQ(verify(&black_gate, out), 2);
	// Both accepted digests are shown in table order: digests[3] as expected and digests[1] behind
	// "Or". The actual one comes last.
	EXPECT_NE(out.find("Hash mismatch for file '<STATIC>/usecode':\n\tExpected hash: " + digests[3] +
	                   "\n\tOr:            " + digests[1] + "\n\tActual hash:   " + sha1_of("patched") + "\n"),
	          std::string::npos)
	    << out;
	EXPECT_EQ(out.find("\tOr:"), out.rfind("\tOr:")) << "only the entry with two digests has the Or line";
	EXPECT_TRUE(out.ends_with("2 files did not match the expected hashes; see the affected files above.\n"
	                          "If you did not modify these files, they are probably corrupt.\n"))
	    << out;
}

TEST_F(Data_verification, MissingAndUnreadableFilesCountWithoutAReport) {
	// A missing file has no actual digest to show. It is counted in the return value and the
	// closing text, but gets no mismatch lines.
	fs::remove(stat.path() / "u7ifix00");
	std::string out;
	EXPECT_EQ(verify(&black_gate, out), 1);
	EXPECT_EQ(out.find("Hash mismatch"), std::string::npos) << out;
	EXPECT_NE(out.find("1 file did not match"), std::string::npos);

	// A folder in a file's place exists but reads as nothing.
	fs::create_directory(stat.path() / "u7ifix00");
	EXPECT_EQ(verify(&black_gate, out), 1);
	EXPECT_EQ(out.find("Hash mismatch"), std::string::npos) << out;
}

TEST_F(Data_verification, AFileThatIsFoundButThenCannotBeOpenedCountsAsFailed) {
	// The file opens when its presence is tested, and no more afterwards (as
	// when its permissions change in between): the open raises, and the check
	// goes on.
	auto opens = std::make_shared<int>(0);
	// The counter is shared, so the test can read it even though the factory holds its own copy of
	// the lambda.
	istream_factory = [opens](const char* path, std::ios_base::openmode mode) -> std::unique_ptr<std::istream> {
		auto in = std::make_unique<std::ifstream>();
		// The count goes up only for shapes.vga, because the first condition already settles it
		// for other paths. The first open finds 0 and succeeds; from the second on the stream
		// comes back failed.
		if (!std::string(path).ends_with("shapes.vga") || (*opens)++ == 0) {
			in->open(path, mode);
		} else {
			in->setstate(std::ios::failbit); // as a refused open leaves it
		}
		return in;
	};
	std::string out;
	// Stays -1 if the check throws, so it cannot be taken for a count.
	int failed = -1;
	EXPECT_NO_THROW(failed = verify(&black_gate, out));
	EXPECT_GE(*opens, 2) << "the file was found first";
	EXPECT_EQ(failed, 1);
	EXPECT_EQ(out.find("Hash mismatch"), std::string::npos) << out;
	EXPECT_NE(out.find("1 file did not match"), std::string::npos) << out;
}

TEST_F(Data_verification, TheRunningGameIsCheckedWhenNoneIsGiven) {
	// The running game is a global variable, so the old value is kept here and put back at the end
	// for the tests that follow.
	const Orvan_Game saved_type = game_type;
	game_type = BLACK_GATE;
	game_language = 0;
	std::string out;
	// With a null game the type and language come from the globals: Black Gate in language 0 finds
	// the test table. DEV_GAME has none and gives 1 with no output.
	EXPECT_EQ(verify(nullptr, out), 0);
	game_type = DEV_GAME;
	EXPECT_EQ(verify(nullptr, out), 1);
	EXPECT_EQ(out, "");
	game_type = saved_type;
}

TEST_F(Data_verification, NoTableGivesOneSilently) {
	const Detected_kind others[] = {
	    {3, 0, false, false}, // the development game
	    {1, 4, false, false}, // a language without a table
	    {2, 1, false, false}, // no French Serpent Isle
	    {0, 0, false, false},
	};
	// The 1 is also what a single failed file gives; the empty output tells the two apart. Only
	// the English Black Gate has a table here, so each of these finds none.
	for (const Detected_kind& game : others) {
		std::string out;
		EXPECT_EQ(verify(&game, out), 1);
		EXPECT_EQ(out, "");
	}
	// The tables built in are empty: no digests ship with the program.
	clear_verification_tables();
	std::string out;
	EXPECT_EQ(verify(&black_gate, out), 1);
	EXPECT_EQ(out, "");
}

TEST(Verification_edition, ChosenByTypeLanguageAndFlags) {
	using E = Verification_edition;
	struct Case {
		int type, language;
		bool expansion, beta;
		std::optional<E> edition;
	};
	// The expansion flag is decided before language and beta: type 1 in language 2 gives
	// forge_of_virtue and not the German edition, and type 2 with both flags gives silver_seed.
	// Beta in turn goes before the language, as type 2 in language 3 shows. Without flags, a pair
	// that has no edition gives nullopt.
	const Case cases[] = {
	    {1, 0, false, false, E::black_gate},        {1, 1, false, false, E::black_gate_french},
	    {1, 2, false, false, E::black_gate_german}, {1, 3, false, false, E::black_gate_spanish},
	    {1, 4, false, false, std::nullopt},         {1, 2, true, false, E::forge_of_virtue},
	    {2, 0, false, false, E::serpent_isle},      {2, 3, false, false, E::serpent_isle_spanish},
	    {2, 2, false, false, std::nullopt},         {2, 0, true, true, E::silver_seed},
	    {2, 3, false, true, E::serpent_beta},       {3, 0, false, false, std::nullopt},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(verification_edition(c.type, c.language, c.expansion, c.beta), c.edition)
		    << c.type << " " << c.language << " " << c.expansion << " " << c.beta;
	}
}

} // namespace
