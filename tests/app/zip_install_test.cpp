// Unpacking zip archives: good and hostile archives, written byte by byte.
#include "app/zip_install.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "files/zip_reader.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::build_zip;
using test_support::Temp_dir;
using test_support::Zip_entry;

// The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
// the caller's next step. Binary mode keeps line ends as given.
void put_file(const fs::path& path, const std::string& text) {
	std::ofstream(path, std::ios::binary) << text;
}

// Everything below a folder, as paths relative to it.
std::set<std::string> tree(const fs::path& root) {
	std::set<std::string> names;
	for (const auto& entry : fs::recursive_directory_iterator(root)) {
		// Folders are listed as well as files. generic_string() joins with forward slashes on
		// every platform, so the expected sets can be written one way.
		names.insert(fs::relative(entry.path(), root).generic_string());
	}
	return names;
}

// A destination folder "data" inside a folder of its own, so that anything
// landing beside it shows.
class Extract_zip : public ::testing::Test {
protected:
	void SetUp() override {
		dest = root.path() / "data";
		fs::create_directory(dest);
		// Aliases outlive a test, being set through a static call, so TearDown has to take this
		// one away again; the folder it names goes when root is destroyed.
		Path_aliases::set_alias("<DATA>", dest.string());
	}
	void TearDown() override { Path_aliases::remove_alias("<DATA>"); }

	// Extracts the archive into <DATA>; standard error is kept in err.
	int extract(const std::vector<Zip_entry>& entries) {
		// Declared before the view and the reader, so it is destroyed after them: the view is
		// built on this vector's pointer.
		const std::vector<uint8_t> bytes = build_zip(entries);
		IBufferDataView source(bytes.data(), bytes.size());
		Zip_reader reader(source);
		// EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
		// function returning int.
		EXPECT_TRUE(reader.is_open());
		::testing::internal::CaptureStderr();
		const int rc = ExtractZip(reader.handle(), "<DATA>");
		// Replaced by each call, so in a loop err speaks of the latest archive only.
		err = ::testing::internal::GetCapturedStderr();
		return rc;
	}
	void expect_nothing_beside_the_destination() {
		// The listing of root holds all that dest holds, plus the entry "data" itself. With only
		// before.txt unpacked, root lists data and data/before.txt, which is 2, and dest lists 1,
		// so 1 + 1 matches; a stray file beside data would make it 3.
		EXPECT_EQ(tree(root.path()).size(), tree(dest).size() + 1) << "something landed outside <DATA>";
	}

	Temp_dir root;
	fs::path dest;
	std::string err;
};

TEST_F(Extract_zip, WritesStoredAndDeflatedFilesAndFolders) {
	const std::string big(200000, 'x'); // more than one copy chunk
	Zip_entry empty = Zip_entry::file("empty.dat", "");
	const int rc = extract({
	    Zip_entry::folder("maps/"),
	    Zip_entry::file("maps/u7map", "map bytes"),
	    Zip_entry::file("static/deep/shapes.vga", big + "end", true),
	    Zip_entry::file("notes.txt", "stored text"),
	    empty,
	    Zip_entry::folder("empty folder/"),
	});
	EXPECT_EQ(rc, 0) << err;
	EXPECT_EQ(err, "");
	EXPECT_EQ(test_support::read_text(dest / "maps/u7map"), "map bytes");
	EXPECT_EQ(test_support::read_text(dest / "static/deep/shapes.vga"), big + "end");
	EXPECT_EQ(test_support::read_text(dest / "notes.txt"), "stored text");
	EXPECT_TRUE(fs::is_regular_file(dest / "empty.dat"));
	EXPECT_EQ(fs::file_size(dest / "empty.dat"), 0u);
	EXPECT_TRUE(fs::is_directory(dest / "empty folder"));
	// The archive has no entries for static and static/deep: they must be made from the file's
	// path. The set is compared whole, so a leftover under another name fails too.
	EXPECT_EQ(tree(dest), (std::set<std::string>{"maps", "maps/u7map", "static", "static/deep",
	                                             "static/deep/shapes.vga", "notes.txt", "empty.dat", "empty folder"}))
	    << "no temporaries stay";
	expect_nothing_beside_the_destination();
}

TEST_F(Extract_zip, OverwritesFilesAlreadyThere) {
	fs::create_directory(dest / "maps");
	// Longer than the new text on purpose: written over without being cut, the file would read
	// "new and longer contents".
	put_file(dest / "maps/u7map", "old and longer contents");
	EXPECT_EQ(extract({Zip_entry::file("maps/u7map", "new", true)}), 0) << err;
	EXPECT_EQ(test_support::read_text(dest / "maps/u7map"), "new");
}

TEST_F(Extract_zip, NamesLeadingOutsideAreRefusedAndNothingIsWrittenForThem) {
	// Lies inside root, so a file wrongly written there is seen by the checks below and goes with
	// the temporary folder.
	const std::string absolute = (root.path() / "absolute").string();
	// Both slashes count as separators here, and a colon is refused wherever it stands. "a/b/.."
	// would resolve to a folder inside the destination and is refused all the same: the parts of
	// the name decide, not where it ends up.
	const std::string hostile[] = {
	    "../evil", "a/../../evil", "a\\..\\..\\evil", "a/b/..",   "..",  "/evil", "\\evil",
	    absolute,  "C:evil",       "c:\\evil",        "a:b/file", "../", "",
	};
	for (const std::string& name : hostile) {
		Zip_entry bad = Zip_entry::file(name, "payload");
		// The refused entry stands between two good ones, which shows that the walk neither undoes
		// what came before nor goes on to what follows.
		const int rc = extract({Zip_entry::file("before.txt", "kept"), bad, Zip_entry::file("after.txt", "never")});
		// The same code as for a file that cannot be written; the name in the message tells which
		// entry it was.
		EXPECT_EQ(rc, -106) << name;
		EXPECT_EQ(test_support::read_text(dest / "before.txt"), "kept") << "the entries before stay written";
		EXPECT_FALSE(fs::exists(dest / "after.txt")) << "the walk ends at the refused entry";
		EXPECT_EQ(tree(dest), (std::set<std::string>{"before.txt"})) << name;
		EXPECT_FALSE(fs::exists(absolute));
		expect_nothing_beside_the_destination();
		EXPECT_NE(err.find(name), std::string::npos) << err;
	}
}

TEST(Zip_entry_names, SafeAndUnsafe) {
	struct Case {
		const char* name;
		bool safe;
	};
	// Two dots are refused only as a whole part of the name: "a..b", "..a/b" and "a/b../c" pass,
	// while "a/../b" fails even though it resolves to "b". "a/..\b" mixes the separators, so
	// splitting at one kind alone would miss its "..".
	const Case cases[] = {
	    {"file", true},  {"a/b/c", true},   {"a..b", true},      {"..a/b", true},    {"a/b../c", true},
	    {"./a", true},   {"dir/", true},    {"a\\b", true},      {"..", false},      {"a/..", false},
	    {"../a", false}, {"a/../b", false}, {"a\\..\\b", false}, {"a/..\\b", false}, {"/a", false},
	    {"\\a", false},  {"a:b", false},    {"C:\\a", false},    {"", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(zip_entry_name_is_safe(c.name), c.safe) << c.name;
	}
}

TEST_F(Extract_zip, AnEntryFailingItsCrcLeavesNoFile) {
	for (bool deflate : {false, true}) {
		Zip_entry bad = Zip_entry::file("bad.dat", "some data to check", deflate);
		// Overrides the checksum the archive states; the data itself is intact, so only the
		// comparison can fail.
		bad.stated_crc = 0x12345678;
		const int rc = extract({Zip_entry::file("good.dat", "ok"), bad});
		EXPECT_EQ(rc, -105) << deflate;
		EXPECT_EQ(err, "ExtractZip: error trying to extract file: bad.dat\n");
		EXPECT_EQ(tree(dest), (std::set<std::string>{"good.dat"})) << "neither the file nor a temporary stays";
		// Empties the destination, so the deflated round has to write good.dat itself.
		fs::remove(dest / "good.dat");
	}
}

// minizip without bzip2 hands such entries out raw and checks no CRC: the
// compressed bytes would pass for the game file.
TEST_F(Extract_zip, AnEntryOfAMethodNotDecodedIsRefusedAndNothingIsWritten) {
	for (const uint16_t method : {12, 14, 93}) {
		// A wrong CRC must not alter the answer: -103 both times, not the -105 of a checksum
		// mismatch, shows that the method alone is the ground for refusal.
		for (const bool wrong_crc : {false, true}) {
			Zip_entry odd = Zip_entry::file("odd.dat", "BZh91AY&SY compressed bytes");
			odd.stated_method = method;
			if (wrong_crc) {
				odd.stated_crc = 0xDEADBEEF;
			}
			const int rc =
			    extract({Zip_entry::file("before.dat", "kept"), odd, Zip_entry::file("after.dat", "never")});
			EXPECT_EQ(rc, -103) << method << " " << wrong_crc;
			EXPECT_EQ(err, "ExtractZip: error trying to extract file: odd.dat\n");
			EXPECT_EQ(tree(dest), (std::set<std::string>{"before.dat"})) << method;
			expect_nothing_beside_the_destination();
			// Otherwise the next round could find this round's before.dat and pass without writing
			// its own.
			fs::remove(dest / "before.dat");
		}
	}
}

TEST_F(Extract_zip, AnEntryShorterThanItsHeaderSaysStopsWith103) {
	for (bool deflate : {false, true}) {
		Zip_entry bad = Zip_entry::file("short.dat", "only this much", deflate);
		// The text has 14 bytes, so the data runs out long before the 1000 stated. The answer is
		// -103, not the -105 of a bad checksum.
		bad.stated_size = 1000;
		EXPECT_EQ(extract({bad}), -103) << deflate;
		EXPECT_EQ(err, "ExtractZip: error trying to extract file: short.dat\n");
		EXPECT_TRUE(tree(dest).empty());
	}
}

TEST_F(Extract_zip, LyingSizesAndHugeClaimsFailWithoutAFile) {
	struct Case {
		// An empty optional leaves that field of the header as it truly is, so each case lies
		// about one size only.
		std::optional<uint32_t> size;
		std::optional<uint32_t> compressed;
		bool deflate;
		const char* what;
	};
	// The data is 20 bytes long: the first case states fewer, the next two nearly 4 GiB, and the
	// last two misstate the compressed length, once far past the archive's end and once as 3
	// bytes.
	const Case cases[] = {
	    {4, std::nullopt, false, "less stated than there is"},
	    {0xFFFFFFF0u, std::nullopt, false, "a size no buffer may be made for"},
	    {0xFFFFFFF0u, std::nullopt, true, "a deflated size no buffer may be made for"},
	    {std::nullopt, 0x7FFFFFF0u, false, "compressed data beyond the archive"},
	    {std::nullopt, 3, true, "compressed data cut short"},
	};
	for (const Case& c : cases) {
		Zip_entry bad = Zip_entry::file("liar.dat", "twenty bytes of data", c.deflate);
		bad.stated_size = c.size;
		bad.stated_compressed_size = c.compressed;
		if (c.size) {
			// The CRC of what is stated, so only the size tells the lie.
			bad.stated_crc.reset();
		}
		const int rc = extract({bad});
		// Only failure is asked for: which negative code comes back is left open, since the lies
		// differ in kind.
		EXPECT_LT(rc, 0) << c.what;
		EXPECT_TRUE(tree(dest).empty()) << c.what;
		expect_nothing_beside_the_destination();
	}
}

TEST_F(Extract_zip, AFileThatCannotBeWrittenStopsWith106) {
	// A folder stands where the file would go.
	fs::create_directories(dest / "taken");
	// The name itself is harmless, so this -106 comes from the write and not from the check of
	// names. The message gives the real path, with <DATA> resolved.
	const int rc = extract({Zip_entry::file("taken", "data")});
	EXPECT_EQ(rc, -106);
	EXPECT_NE(err.find("ExtractZip: error trying to write file " + (dest / "taken").string()), std::string::npos)
	    << err;
	EXPECT_TRUE(fs::is_directory(dest / "taken"));

	// A file stands where a folder would go.
	put_file(dest / "file", "x");
	// The parent "file" is a regular file, so inner cannot be opened below it. The code is again
	// -106, but the message is a different one.
	EXPECT_EQ(extract({Zip_entry::file("file/inner", "data")}), -106);
	EXPECT_NE(err.find("ExtractZip: exception trying open file \"" + (dest / "file/inner").string() + "\" for writing"),
	          std::string::npos)
	    << err;
}

TEST_F(Extract_zip, DamagedArchivesNeverWriteOutsideTheDestination) {
	// Bytes of an archive with good and hostile entries, changed at random: the
	// reader may refuse them or write garbage, but only inside <DATA>.
	const std::vector<uint8_t> original = build_zip({
	    Zip_entry::folder("maps/"),
	    Zip_entry::file("maps/u7map", "map data", true),
	    Zip_entry::file("a/../b", "hostile"),
	    Zip_entry::file("..x/../../y", "hostile"),
	    Zip_entry::file("plain", std::string(300, 'p'), true),
	});
	// A fixed seed: the standard lays down this generator's sequence, so a failing round number
	// can be run again with the same bytes.
	std::mt19937 rng(2024);
	for (int round = 0; round < 1500; ++round) {
		std::vector<uint8_t> bytes = original;
		// Between one and four changes a round, which may hit the same byte twice.
		const int changes = 1 + static_cast<int>(rng() % 4);
		for (int i = 0; i < changes; ++i) {
			uint8_t& b = bytes[rng() % bytes.size()];
			// Either a random new value or one flipped bit: 0x41 with bit 3 flipped becomes 0x49.
			// Single bits keep more of the structure, so more archives get past opening.
			b = (rng() % 2) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(b ^ (1u << (rng() % 8)));
		}
		IBufferDataView source(bytes.data(), bytes.size());
		Zip_reader reader(source);
		// Damage may keep the archive from opening at all; the checks below are made in either
		// case.
		if (reader.is_open()) {
			::testing::internal::CaptureStderr();
			// The result is ignored, as a damaged archive may succeed or fail; what matters is
			// what lies on disk afterwards.
			ExtractZip(reader.handle(), "<DATA>");
			::testing::internal::GetCapturedStderr();
		}
		// This and the next check belong together: the first entry of root is dest, and there is
		// just one, so nothing lies beside it.
		ASSERT_EQ(fs::directory_iterator(root.path())->path(), dest) << "round " << round;
		ASSERT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1) << round;
		for (const auto& entry : fs::recursive_directory_iterator(dest)) {
			ASSERT_FALSE(entry.path().string().ends_with(".lntf-unzip")) << "a temporary stayed: " << entry.path();
		}
		// Each round starts from an empty destination, and the folder must exist again because
		// <DATA> still names it.
		fs::remove_all(dest);
		fs::create_directory(dest);
	}
}

TEST_F(Extract_zip, NoArchiveIsABadParameter) {
	// A null handle is answered with a code of its own before any entry is looked at.
	EXPECT_EQ(ExtractZip(nullptr, "<DATA>"), -102);
}

// Inherits the <DATA> folder and err, and goes one level up: install_data is given the path of an
// archive on disk and opens it itself.
class Install_data : public Extract_zip {
protected:
	// Standard output goes to the caller's out, standard error to the inherited err. Both captures
	// are ended before returning, so the next call can start them anew.
	int install(const std::string& zip_name, std::string& out) {
		::testing::internal::CaptureStdout();
		::testing::internal::CaptureStderr();
		const int rc = install_data(zip_name);
		out = ::testing::internal::GetCapturedStdout();
		err = ::testing::internal::GetCapturedStderr();
		return rc;
	}
	// Kept apart from root, so the archives never count as something landing beside the
	// destination.
	Temp_dir zips;
};

TEST_F(Install_data, UnpacksIntoTheDataFolder) {
	const std::string zip =
	    zips.write("game data.zip", build_zip({Zip_entry::folder("maps/"), Zip_entry::file("maps/u7map", "m", true)}));
	std::string out;
	EXPECT_EQ(install(zip, out), 0);
	// Both streams are compared whole, so a change to the program's wording has to be made here
	// too.
	EXPECT_EQ(out, "\nInstallData: want to extract zip \"" + zip + "\" to <DATA>\n");
	EXPECT_EQ(err, "InstallData: Sucesssfully installed \"" + zip + "\" into <DATA>\n");
	EXPECT_EQ(test_support::read_text(dest / "maps/u7map"), "m");
}

TEST_F(Install_data, ReportsWhatWentWrong) {
	std::string out;
	const std::string missing = (zips.path() / "missing.zip").string();
	// -2 means the file could not be opened, -3 that it opened but is no zip archive; the codes of
	// ExtractZip are handed on unchanged.
	EXPECT_EQ(install(missing, out), -2);
	EXPECT_EQ(err, "InstallData: Failed to open file \"" + missing + "\" for reading\n");

	EXPECT_EQ(install(zips.str(), out), -2) << "a folder is no file";

	const std::string not_zip = zips.write("notes.zip", std::string("just some text, no archive"));
	EXPECT_EQ(install(not_zip, out), -3);
	EXPECT_EQ(err, "InstallData: Failed to open \"" + not_zip + "\" as a zip file\n");

	// An empty file can be opened, so it gets -3 and not -2.
	const std::string empty = zips.write("empty.zip", std::string());
	EXPECT_EQ(install(empty, out), -3);

	Zip_entry bad = Zip_entry::file("bad.dat", "data");
	bad.stated_crc = 1;
	const std::string damaged = zips.write("damaged.zip", build_zip({bad}));
	EXPECT_EQ(install(damaged, out), -105);
	// Two lines in this order: the extraction names the entry, then the installer names the
	// archive and repeats the code.
	EXPECT_EQ(err, "ExtractZip: error trying to extract file: bad.dat\n"
	               "InstallData: Failed to extract zip file \"" +
	                   damaged + "\" to <DATA>. Error code:-105\n");

	Zip_entry bzip2 = Zip_entry::file("static/u7map", "BZh91AY&SY not a map");
	bzip2.stated_method = 12;
	// The checksum is wrong as well, yet the answer is -103: the method is refused before a CRC
	// mismatch could give -105.
	bzip2.stated_crc = 1;
	const std::string odd = zips.write("bzip2.zip", build_zip({bzip2}));
	EXPECT_EQ(install(odd, out), -103);
	EXPECT_EQ(err, "ExtractZip: error trying to extract file: static/u7map\n"
	               "InstallData: Failed to extract zip file \"" +
	                   odd + "\" to <DATA>. Error code:-103\n");
	EXPECT_FALSE(fs::exists(dest / "static/u7map"));
}

} // namespace
