/*
 * Checks the file helpers: opening streams, testing, removing, copying and listing files, handling
 * folders, and small functions on names and numbers. The disk tests point the STATIC and PATCH
 * aliases into a temporary folder. A name is expanded first and, if its own spelling does not open
 * for reading, tried again with more and more of its tail in capitals. Streams come from global
 * factories, which several tests replace to record calls or force failures. Some tests keep two
 * files whose names differ only in case, so the file system must tell them apart.
 */
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Temp_dir;

namespace {
// Takes everything from the current position to the end, and leaves the stream there.
std::string utils_slurp(std::istream& in) {
	std::ostringstream all;
	all << in.rdbuf();
	return all.str();
}

// A folder is listed in no fixed order, so both sides of a comparison are sorted first.
std::vector<std::string> sorted(std::vector<std::string> names) {
	std::sort(names.begin(), names.end());
	return names;
}

// A temporary game installation: <STATIC> and <PATCH> point into it, and the
// aliases and factories are put back afterwards.
class FileUtils : public ::testing::Test {
protected:
	// Sets names only and creates neither folder, so a test can rely on the PATCH folder being
	// absent until it writes there.
	void SetUp() override {
		Path_aliases::set_alias("<STATIC>", dir_.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir_.str() + "/patch");
	}
	// GoogleTest runs this after a failed assertion too. Aliases and factories are global, so
	// anything left here would reach the next test.
	void TearDown() override {
		Path_aliases::remove_alias("<STATIC>");
		Path_aliases::remove_alias("<PATCH>");
		reset_istream_factory();
		reset_ostream_factory();
	}
	// Builds the real path without aliases or changes of case, which lets a check look at the disk
	// independently of the helpers under test.
	std::string path(const std::string& relative) const { return dir_.str() + "/" + relative; }

	Temp_dir dir_;
};

TEST(UppercasePathTail, EachCallUpperCasesOneMoreComponent) {
	std::string name = "games\\Static\\u7map";
	const char* expected[] = {"games\\Static\\U7MAP", "games\\STATIC\\U7MAP", "GAMES\\STATIC\\U7MAP"};
	// The same string goes through the calls, so it gains one component in capitals each time,
	// counted from the end. A fourth component does not exist, so the last call returns false and
	// changes nothing.
	for (int n = 1; n <= 3; ++n) {
		EXPECT_TRUE(uppercase_path_tail(name, n)) << n;
		EXPECT_EQ(name, expected[n - 1]) << n;
	}
	EXPECT_FALSE(uppercase_path_tail(name, 4));
	EXPECT_EQ(name, "GAMES\\STATIC\\U7MAP");
}

TEST(UppercasePathTail, Cases) {
	struct Case {
		const char* path;
		int n;
		bool result;
		const char* after;
	};
	// A component may be empty: "dir/" ends in one and "/abs/f" starts with one, so these counts
	// succeed without changing any letter. A drive such as "c:" is a component too, which makes
	// three in "c:data/x". A count of 0 or one beyond the components gives false.
	const Case cases[] = {
	    {"a", 1, true, "A"},
	    {"a", 2, false, "A"},
	    {"c:data/x", 1, true, "c:data/X"},
	    {"c:data/x", 2, true, "c:DATA/X"},
	    {"c:data/x", 3, true, "C:DATA/X"},
	    {"c:data/x", 4, false, "C:DATA/X"},
	    {"/abs/f", 2, true, "/ABS/F"},
	    {"/abs/f", 3, true, "/ABS/F"},
	    {"/abs/f", 4, false, "/ABS/F"},
	    {"dir/", 1, true, "dir/"},
	    {"", 1, true, ""},
	    {"", 2, false, ""},
	    {"x", 0, false, "x"},
	};
	for (const auto& c : cases) {
		// Each case starts from a fresh copy, which shows that one call with n = 2 raises both of
		// the last two components.
		std::string text = c.path;
		EXPECT_EQ(uppercase_path_tail(text, c.n), c.result) << c.path << " " << c.n;
		EXPECT_EQ(text, c.after) << c.path << " " << c.n;
	}
}

TEST_F(FileUtils, OpenIstreamFindsAFileWrittenInCapitals) {
	dir_.write("static/U7MAP", std::string("map data"));
	dir_.write("STATICX/DATA/TEXT.FLX", std::string("upper"));
	// The alias itself ends in lower case while the folder on disk is in capitals, so the search
	// has to reach back three components, into the expanded alias.
	Path_aliases::set_alias("<X>", dir_.str() + "/staticx");
	std::unique_ptr<std::istream> in;
	open_istream(in, "<STATIC>/u7map");
	ASSERT_TRUE(in);
	EXPECT_EQ(utils_slurp(*in), "map data");
	in.reset();
	open_istream(in, "<X>/data/text.flx", true);
	ASSERT_TRUE(in);
	EXPECT_EQ(utils_slurp(*in), "upper");
	// TearDown removes only the two standard aliases, so this one goes here.
	Path_aliases::remove_alias("<X>");
}

TEST_F(FileUtils, OpenIstreamPrefersTheNameAsWritten) {
	dir_.write("static/u7map", std::string("lower"));
	// Both spellings exist, and the capitals may only be tried after the name as written has
	// failed.
	dir_.write("static/U7MAP", std::string("upper"));
	std::unique_ptr<std::istream> in;
	open_istream(in, std::string("<STATIC>/u7map"));
	EXPECT_EQ(utils_slurp(*in), "lower");
}

TEST_F(FileUtils, OpenFailureNamesTheExpandedLowerCaseName) {
	fs::create_directories(dir_.path() / "static");
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, "<STATIC>/missing");
		FAIL() << "no exception";
	} catch (const file_open_exception& e) {
		// The message carries the name after alias expansion but in its first spelling, not the
		// last variant in capitals that was tried.
		EXPECT_EQ(std::string(e.what()), "Error opening file " + Path_aliases::expand_path("<STATIC>/missing"));
		ASSERT_NE(e.get_source_file(), nullptr);
		EXPECT_NE(std::string(e.get_source_file()).find("files/utils"), std::string::npos);
		EXPECT_GT(e.get_source_line(), 0);
	}
	EXPECT_FALSE(in);
}

TEST_F(FileUtils, OpenOstreamCreatesTruncatesAndFailsWithoutItsFolder) {
	dir_.write("static/out.txt", std::string("old content that is long"));
	{
		// The stream is destroyed at the end of this block, so its bytes are on disk before they
		// are compared. Three bytes are left, because opening truncates the longer old content.
		std::unique_ptr<std::ostream> out;
		open_ostream(out, "<STATIC>/out.txt", true);
		*out << "new";
	}
	EXPECT_EQ(read_file(path("static/out.txt")), std::vector<uint8_t>({'n', 'e', 'w'}));
	std::unique_ptr<std::ostream> out;
	EXPECT_THROW(open_ostream(out, "<STATIC>/no/such/folder/f"), file_open_exception);
	EXPECT_FALSE(out);
	// A failed open for writing must not leave a folder behind, also not one spelled in capitals.
	EXPECT_FALSE(fs::exists(path("static/NO")));
}

TEST_F(FileUtils, FactoriesSeeTheVariantsAndTheModes) {
	struct Call {
		std::string path;
		std::ios_base::openmode mode;
	};
	std::vector<Call> calls;
	// Stands in for the disk: it records each attempt and reports failure through the fail bit
	// until the path contains "B/C". That happens on the third spelling, so exactly three calls
	// are expected.
	istream_factory = [&](const char* p, std::ios_base::openmode mode) -> std::unique_ptr<std::istream> {
		calls.push_back({p, mode});
		auto in = std::make_unique<std::istringstream>("x");
		if (std::string(p).find("B/C") == std::string::npos) {
			in->setstate(std::ios::failbit);
		}
		return in;
	};
	std::unique_ptr<std::istream> in;
	open_istream(in, "a/b/c");
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0].path, "a/b/c");
	EXPECT_EQ(calls[1].path, "a/b/C");
	EXPECT_EQ(calls[2].path, "a/B/C");
	EXPECT_EQ(calls[0].mode, std::ios::in | std::ios::binary);
	calls.clear();
	// The third argument asks for text mode, which shows as the missing binary flag.
	open_istream(in, "x/b/c", true);
	EXPECT_EQ(calls.back().mode, std::ios::in);

	std::vector<std::ios_base::openmode> out_modes;
	ostream_factory = [&](const char*, std::ios_base::openmode mode) -> std::unique_ptr<std::ostream> {
		out_modes.push_back(mode);
		return std::make_unique<std::ostringstream>();
	};
	std::unique_ptr<std::ostream> out;
	open_ostream(out, "o");
	open_ostream(out, "o", true);
	// An output stream that opens at once costs a single factory call.
	ASSERT_EQ(out_modes.size(), 2u);
	EXPECT_EQ(out_modes[0], std::ios::out | std::ios::trunc | std::ios::binary);
	EXPECT_EQ(out_modes[1], std::ios::out | std::ios::trunc);
}

TEST_F(FileUtils, AThrowingOrEmptyInputFactoryIsAFailedOpen) {
	dir_.write("static/f", std::string("f"));
	int calls = 0;
	istream_factory = [&](const char*, std::ios_base::openmode) -> std::unique_ptr<std::istream> {
		// The count shows that an exception ends only the current attempt: the next spelling is
		// still tried, and the caller sees the usual open failure at the end.
		++calls;
		throw std::runtime_error("factory broke");
	};
	std::unique_ptr<std::istream> in;
	EXPECT_THROW(open_istream(in, "<STATIC>/f"), file_open_exception);
	EXPECT_GT(calls, 1);
	// A null stream counts as a failed attempt as well. file_exists also answers false although
	// the file is on disk, since it depends on the same factory.
	istream_factory = [](const char*, std::ios_base::openmode) { return std::unique_ptr<std::istream>(); };
	EXPECT_THROW(open_istream(in, "<STATIC>/f"), file_open_exception);
	EXPECT_FALSE(file_exists("<STATIC>/f"));
	reset_istream_factory();
	EXPECT_NO_THROW(open_istream(in, "<STATIC>/f"));
}

TEST_F(FileUtils, OutputFactoryExceptionsReachTheCaller) {
	ostream_factory = [](const char*, std::ios_base::openmode) -> std::unique_ptr<std::ostream> {
		throw std::runtime_error("no space");
	};
	std::unique_ptr<std::ostream> out;
	// Output differs from input here: the factory's own exception passes through and is not turned
	// into an open failure.
	EXPECT_THROW(open_ostream(out, "<STATIC>/f"), std::runtime_error);
}

TEST_F(FileUtils, FileExistsForFilesAndFolders) {
	dir_.write("static/u7map", std::string("m"));
	dir_.write("static/SHAPES.VGA", std::string("s"));
	fs::create_directories(dir_.path() / "static" / "MAP01");
	// A folder counts as existing, with or without the slash at its end, and is found in capitals
	// as well. An alias that was never set gives false instead of an error.
	EXPECT_TRUE(file_exists("<STATIC>/"));
	EXPECT_TRUE(file_exists("<STATIC>"));
	EXPECT_TRUE(file_exists("<STATIC>/u7map"));
	EXPECT_TRUE(file_exists("<STATIC>/shapes.vga"));
	EXPECT_TRUE(file_exists(std::string("<STATIC>/map01")));
	EXPECT_FALSE(file_exists("<STATIC>/missing"));
	EXPECT_FALSE(file_exists("<PATCH>/"));
	EXPECT_FALSE(file_exists("<UNDEFINED>/u7map"));
}

TEST_F(FileUtils, RemoveFileDeletesOnlyTheFileTheNameOpens) {
	dir_.write("static/save.dat", std::string("lower"));
	dir_.write("static/SAVE.DAT", std::string("upper"));
	remove_file("<STATIC>/save.dat");
	EXPECT_FALSE(fs::exists(path("static/save.dat")));
	EXPECT_TRUE(fs::exists(path("static/SAVE.DAT")));
	// Now the name opens as the upper-case file, which goes next.
	remove_file("<STATIC>/save.dat");
	EXPECT_FALSE(fs::exists(path("static/SAVE.DAT")));
	// With nothing left to remove, the call returns quietly.
	EXPECT_NO_THROW(remove_file("<STATIC>/save.dat"));
}

TEST_F(FileUtils, RemoveFileLeavesFoldersAndOtherFiles) {
	fs::create_directories(dir_.path() / "static" / "empty");
	dir_.write("static/EMPTY", std::string("x"));
	// The name as written leads to a folder, which is left alone. The search must also stop there,
	// or it would go on to the file EMPTY and delete that instead.
	remove_file("<STATIC>/empty");
	EXPECT_TRUE(fs::is_directory(path("static/empty")));
	EXPECT_TRUE(fs::exists(path("static/EMPTY")));
}

TEST_F(FileUtils, MakeDirectoryWithAndWithoutParents) {
	fs::create_directories(dir_.path() / "a");
	// Without the last argument a missing parent is an error, and the parent is not created on the
	// way.
	EXPECT_NE(make_directory(path("x/y").c_str(), 0755, false), 0);
	EXPECT_FALSE(fs::exists(path("x")));
	EXPECT_EQ(make_directory(path("a/b/c").c_str(), 0755, true), 0);
	EXPECT_TRUE(fs::is_directory(path("a/b/c")));
	// A folder that already exists gives a result other than 0, even when parents may be created.
	EXPECT_NE(make_directory(path("a/b/c").c_str(), 0755, true), 0);
	EXPECT_EQ(make_directory("<STATIC>", 0755), 0);
	EXPECT_TRUE(fs::is_directory(path("static")));
	EXPECT_EQ(make_directory(std::string("<STATIC>/sub")), 0);
	EXPECT_TRUE(fs::is_directory(path("static/sub")));
}

TEST_F(FileUtils, MakeDirectoryUsesTheMode) {
	ASSERT_EQ(make_directory(path("private").c_str(), 0700), 0);
	const auto perms = fs::status(path("private")).permissions();
	// The process mask can only take bits away from 0700, so checking that group and others have
	// none holds under any mask.
	EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(FileUtils, RemoveDirectoryRecursiveRemovesTheTree) {
	dir_.write("static/a/f1", std::string("1"));
	dir_.write("static/a/b/f2", std::string("2"));
	dir_.write("static/a/b/c/.hidden", std::string("3"));
	fs::create_directories(dir_.path() / "static" / "a" / "empty");
	// Without the recursive argument a folder with content is refused and its files stay.
	EXPECT_NE(remove_directory("<STATIC>/a"), 0);
	EXPECT_TRUE(fs::exists(path("static/a/f1")));
	EXPECT_EQ(remove_directory("<STATIC>/a", true), 0);
	EXPECT_FALSE(fs::exists(path("static/a")));
	EXPECT_TRUE(fs::is_directory(path("static")));
	// The tree is gone by now, and a missing folder is reported as a failure, not as work already
	// done.
	EXPECT_NE(remove_directory("<STATIC>/a", true), 0);
}

TEST_F(FileUtils, RemoveDirectoryRemovesLinksNotWhatTheyPointAt) {
	dir_.write("keep/precious", std::string("p"));
	fs::create_directories(dir_.path() / "static" / "tree");
	// Both links lead out of the tree. Following one during the removal would delete the file in
	// keep, so links have to be removed as entries of their own.
	fs::create_directory_symlink(dir_.path() / "keep", dir_.path() / "static" / "tree" / "link");
	fs::create_symlink(dir_.path() / "keep" / "precious", dir_.path() / "static" / "tree" / "file_link");
	EXPECT_EQ(remove_directory("<STATIC>/tree", true), 0);
	EXPECT_FALSE(fs::exists(path("static/tree")));
	EXPECT_TRUE(fs::exists(path("keep/precious")));
}

TEST_F(FileUtils, RemoveDirectoryOnALinkRemovesTheLinkAlone) {
	dir_.write("keep/precious", std::string("p"));
	dir_.write("keep/inner/deep", std::string("d"));
	fs::create_directories(dir_.path() / "static");
	struct Case {
		const char* what;
		fs::path target;
	};
	const Case cases[] = {
	    {"to a folder", dir_.path() / "keep"},
	    {"to a file", dir_.path() / "keep" / "precious"},
	    {"dangling", dir_.path() / "nowhere"},
	};
	for (const Case& c : cases) {
		// A slash at the end makes the system look through the link at its target, so this
		// spelling could reach the folder behind it. Both forms must remove just the link.
		for (const char* spelling : {"<STATIC>/link", "<STATIC>/link/"}) {
			SCOPED_TRACE(std::string(c.what) + " " + spelling);
			fs::create_symlink(c.target, path("static/link"));
			EXPECT_EQ(remove_directory(spelling, true), 0);
			// symlink_status looks at the link itself. A check that follows links would report the
			// dangling one as absent while it is still there.
			EXPECT_FALSE(fs::symlink_status(path("static/link")).type() == fs::file_type::symlink);
			EXPECT_EQ(read_file(path("keep/precious")), std::vector<uint8_t>{'p'});
			EXPECT_EQ(read_file(path("keep/inner/deep")), std::vector<uint8_t>{'d'});
			std::error_code ec;
			// If a check above failed, the link may still exist, and creating it again in the next
			// round would throw.
			fs::remove(path("static/link"), ec);
		}
	}
}

TEST_F(FileUtils, CopyFileCopiesEveryByte) {
	std::vector<uint8_t> data(200000);
	for (size_t i = 0; i < data.size(); ++i) {
		// The first term repeats every 256 bytes, and the second adds one every 512, so byte 0 is
		// 0 and byte 512 is 1. A block copied twice or out of order would therefore show.
		data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
	}
	// Line ends and 0x1a are bytes that text mode changes or takes for the end on some systems, so
	// they reveal a copy that is not binary.
	data[10] = '\n';
	data[11] = '\r';
	data[12] = 0x1a;
	dir_.write("static/big", data);
	copy_file("<STATIC>/big", "<STATIC>/copy");
	EXPECT_EQ(read_file(path("static/copy")), data);
}

TEST_F(FileUtils, CopyingAnEmptyFileGivesAnEmptyFile) {
	dir_.write("static/empty", std::vector<uint8_t>{});
	dir_.write("static/dest", std::string("old"));
	// Inserting an empty stream buffer into an output stream sets its fail bit, so a copy done
	// that way must not take this for a write error. The old content of the target has to go all
	// the same.
	EXPECT_NO_THROW(copy_file("<STATIC>/empty", "<STATIC>/dest"));
	EXPECT_TRUE(read_file(path("static/dest")).empty());
}

TEST_F(FileUtils, CopyFileErrors) {
	dir_.write("static/src", std::string("data"));
	try {
		copy_file("<STATIC>/missing", "<STATIC>/dest");
		FAIL() << "no exception";
	} catch (const file_open_exception& e) {
		EXPECT_EQ(std::string(e.what()), "Error opening file " + Path_aliases::expand_path("<STATIC>/missing"));
	}
	// A source that does not open leaves no empty target behind.
	EXPECT_FALSE(fs::exists(path("static/dest")));
	EXPECT_THROW(copy_file("<STATIC>/src", "<STATIC>/none/dest"), file_open_exception);
	// A folder opens as a stream here but cannot be read.
	fs::create_directories(dir_.path() / "static" / "folder");
	// Finds out whether a folder opens as a stream on this system. The read failure can only be
	// tested where it does.
	std::unique_ptr<std::istream> probe;
	bool folder_opens = true;
	try {
		open_istream(probe, "<STATIC>/folder");
	} catch (const file_open_exception&) {
		folder_opens = false;
	}
	if (folder_opens) {
		try {
			copy_file("<STATIC>/folder", "<STATIC>/dest");
			FAIL() << "no exception";
		} catch (const file_read_exception& e) {
			// A read error shows the name as the caller passed it, whereas the open error above
			// shows the expanded one.
			EXPECT_STREQ(e.what(), "Error reading from file <STATIC>/folder");
		}
	}
}

TEST_F(FileUtils, CopyFileReportsAWriteFailureWithTheNameAsPassed) {
	dir_.write("static/src", std::string("data"));
	ostream_factory = [](const char*, std::ios_base::openmode) -> std::unique_ptr<std::ostream> {
		// A stream that opens but takes nothing: its buffer has no room and no sink.
		struct Full : std::streambuf {};
		struct Full_stream : std::ostream {
			Full_stream() : std::ostream(&buffer) {}
			Full buffer;
		};
		return std::make_unique<Full_stream>();
	};
	try {
		copy_file("<STATIC>/src", "<STATIC>/dest");
		FAIL() << "no exception";
	} catch (const file_write_exception& e) {
		EXPECT_STREQ(e.what(), "Error writing to file <STATIC>/dest");
	}
}

TEST_F(FileUtils, ListFilesWithThePrefixAndTheDotEntries) {
	dir_.write("static/a.sav", std::string("a"));
	dir_.write("static/B.SAV", std::string("b"));
	dir_.write("static/c.txt", std::string("c"));
	fs::create_directories(dir_.path() / "static" / "sub");
	const std::string prefix = Path_aliases::expand_path("<STATIC>/");
	const std::string folder = prefix.substr(0, prefix.size() - 1);
	std::vector<std::string> list{"kept"};
	// The six are three files, the folder sub and the two dot entries. The result is added to the
	// list, so "kept" stays and is not counted.
	EXPECT_EQ(list_files("<STATIC>/*", list), 6);
	EXPECT_EQ(sorted(list), sorted({"kept", folder + ".", folder + "..", folder + "a.sav", folder + "B.SAV",
	                                folder + "c.txt", folder + "sub"}));

	list.clear();
	// The pattern ignores case, so B.SAV matches too. In the next pattern the question mark stands
	// for one character.
	EXPECT_EQ(list_files("<STATIC>/*.sav", list), 2);
	EXPECT_EQ(sorted(list), sorted({folder + "a.sav", folder + "B.SAV"}));
	list.clear();
	EXPECT_EQ(list_files("<STATIC>/?.txt", list), 1);
	EXPECT_EQ(list, std::vector<std::string>{folder + "c.txt"});
}

TEST_F(FileUtils, ListFilesReportsWhatItCouldNotFind) {
	fs::create_directories(dir_.path() / "static");
	std::vector<std::string> list{"kept"};
	::testing::internal::CaptureStderr();
	// The folder exists and only the pattern finds nothing, yet this is reported on stderr as
	// well.
	EXPECT_EQ(list_files("<STATIC>/*.none", list), 0);
	const std::string said = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(said.rfind("Error while listing files: ", 0), 0u) << said;
	// Being longer than the bare prefix and line end means that a reason was printed between them.
	EXPECT_GT(said.size(), std::string("Error while listing files: \n").size());
	EXPECT_EQ(said.back(), '\n');
	EXPECT_EQ(list, std::vector<std::string>{"kept"});

	::testing::internal::CaptureStderr();
	// The third argument silences the message for a folder that is missing; with false the same
	// call reports it.
	EXPECT_EQ(list_files("<PATCH>/*", list, true), 0);
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
	::testing::internal::CaptureStderr();
	EXPECT_EQ(list_files("<PATCH>/*", list, false), 0);
	EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error while listing files: "), std::string::npos);
	EXPECT_EQ(list.size(), 1u);
}

TEST_F(FileUtils, ListFilesWithoutAFolderSearchesTheWorkingFolder) {
	dir_.write("static/only_here.cfg", std::string("x"));
	const auto before = fs::current_path();
	ASSERT_EQ(change_directory("<STATIC>"), 0);
	std::vector<std::string> list;
	const int found = list_files("only_here.*", list);
	// The working folder belongs to the whole process, so it is put back before any check and
	// before the temporary folder is deleted.
	fs::current_path(before);
	EXPECT_EQ(found, 1);
	// A pattern without a folder gives names without one.
	EXPECT_EQ(list, std::vector<std::string>{"only_here.cfg"});
	EXPECT_NE(change_directory("<STATIC>/missing"), 0);
}

TEST_F(FileUtils, OpenDirectoryTriesCapitals) {
	fs::create_directories(dir_.path() / "static" / "MAP0A");
	EXPECT_TRUE(open_directory("<STATIC>/map0a"));
	EXPECT_FALSE(open_directory("<STATIC>/map0b"));
	dir_.write("static/file", std::string("x"));
	// A plain file under that name does not count as a folder.
	EXPECT_FALSE(open_directory("<STATIC>/file"));
}

TEST_F(FileUtils, OpenPatchOrStaticPrefersThePatch) {
	dir_.write("static/both", std::string("static"));
	dir_.write("patch/both", std::string("patch"));
	dir_.write("static/only_static", std::string("static only"));
	std::unique_ptr<std::istream> in;
	open_patch_or_static(in, "both");
	ASSERT_TRUE(in);
	EXPECT_EQ(utils_slurp(*in), "patch");
	open_patch_or_static(in, std::string("only_static"), true);
	ASSERT_TRUE(in);
	EXPECT_EQ(utils_slurp(*in), "static only");
	// Found in neither place, the name gives no exception: the pointer, which still held the
	// previous stream, is set to null and has to be checked.
	open_patch_or_static(in, "neither");
	EXPECT_FALSE(in);
}

TEST(FileUtilsNames, NullNamesAreCallerErrors) {
	std::unique_ptr<std::istream> in;
	std::unique_ptr<std::ostream> out;
	std::vector<std::string> list;
	// A null name is a programming error and gives std::logic_error, so it cannot be confused with
	// the exceptions for a file that does not open.
	EXPECT_THROW(open_istream(in, static_cast<const char*>(nullptr)), std::logic_error);
	EXPECT_THROW(open_ostream(out, static_cast<const char*>(nullptr)), std::logic_error);
	EXPECT_THROW(file_exists(static_cast<const char*>(nullptr)), std::logic_error);
	EXPECT_THROW(list_files(static_cast<const char*>(nullptr), list), std::logic_error);
	try {
		newstrdup(nullptr);
		FAIL() << "no exception";
	} catch (const std::invalid_argument& e) {
		EXPECT_STREQ(e.what(), "nullptr pointer passed to newstrdup");
	}
	char* copy = newstrdup("text");
	EXPECT_STREQ(copy, "text");
	// The copy belongs to the caller and is an array from new, so it takes delete[].
	delete[] copy;
}

TEST(FileUtilsNames, PathParts) {
	struct Case {
		const char* path;
		const char* file;
		const char* folder;
	};
	// The split is at the last slash or backslash, which belongs to neither part. For a file in
	// the root the folder is empty, also behind a drive of one letter: "X:/f" gives "", but
	// "XY:/f" gives "XY:".
	const Case cases[] = {
	    {"a/b/c", "c", "a/b"}, {"a\\b", "b", "a"}, {"abc", "abc", ""},  {"X:/f", "f", ""},
	    {"X:\\", "", ""},      {"/f", "f", ""},    {"dir/", "", "dir"}, {"a/b\\c.flx", "c.flx", "a/b"},
	    {"XY:/f", "f", "XY:"}, {"", "", ""},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(path_file_name(c.path), c.file) << c.path;
		EXPECT_EQ(path_directory(c.path), c.folder) << c.path;
	}
}

TEST(FileUtilsNames, UpperCase) {
	// Only the letters a to z change. The byte 0xE9, the digits and the punctuation come through
	// as they were.
	std::string text = "u7map\xe9-01";
	to_upper_string(text);
	EXPECT_EQ(text, "U7MAP\xe9-01");
	EXPECT_EQ(to_upper_copy("gamedat/Npc.dat"), "GAMEDAT/NPC.DAT");
}

TEST(FileUtilsNumbers, PowersOfTwo) {
	struct Case {
		uint32_t n;
		int log;
		uint32_t floor;
		uint32_t ceil;
	};
	// Zero has no logarithm and gives 0 in all three functions. 5 lies between 4 and 8 and has the
	// logarithm 2. Above 0x80000000 the next power would be 2 to the power 32, which does not fit,
	// so the upper result is 0.
	const Case cases[] = {
	    {0, 0, 0, 0},
	    {1, 0, 1, 1},
	    {2, 1, 2, 2},
	    {3, 1, 2, 4},
	    {5, 2, 4, 8},
	    {1024, 10, 1024, 1024},
	    {1025, 10, 1024, 2048},
	    {0x80000000u, 31, 0x80000000u, 0x80000000u},
	    {0x80000001u, 31, 0x80000000u, 0},
	    {0xffffffffu, 31, 0x80000000u, 0},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(floor_log2(c.n), c.log) << c.n;
		EXPECT_EQ(floor_power_of_two(c.n), c.floor) << c.n;
		EXPECT_EQ(ceil_power_of_two(c.n), c.ceil) << c.n;
	}
}

TEST(CompareNocase, Cases) {
	struct Case {
		const char* a;
		const char* b;
		int result;
	};
	// Letters are compared in capitals, as the signs between the two cases show: "[" is 0x5B and
	// comes after A, 0x41, but would come before a, 0x61. Bytes count as unsigned, so 0xE9 sorts
	// behind the letters. A string that ends first is the smaller one, and the result is exactly
	// -1, 0 or 1.
	const Case cases[] = {
	    {"abc", "ABC", 0},
	    {"abc", "abd", -1},
	    {"b", "A", 1},
	    {"ab", "abc", -1},
	    {"abc", "ab", 1},
	    {"", "", 0},
	    {"", "a", -1},
	    {"[", "a", 1},
	    {"_", "b", 1},
	    {"@", "a", -1},
	    {"Serpent", "SERPENTISLE", -1},
	    {"\xe9", "a", 1},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(compare_nocase(c.a, c.b), c.result) << c.a << " / " << c.b;
	}
}

TEST(CompareNocase, PrefixTest) {
	struct Case {
		const char* a;
		const char* b;
		size_t n;
		int result;
	};
	// At most n characters count, so abc and abd are equal for n = 2 and differ for n = 3. The end
	// of the second string ends the comparison as equal, as with abc and ab, while a first string
	// that ends early is smaller. With n = 0 nothing is compared and the result is 0.
	const Case cases[] = {
	    {"Hello world", "HELLO", 5, 0},
	    {"Hello", "HELLO world", 11, -1},
	    {"abc", "abd", 2, 0},
	    {"abc", "ab", 10, 0},
	    {"abc", "abd", 3, -1},
	    {"x", "y", 0, 0},
	    {"ac", "AB", 2, 1},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(compare_nocase_n(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " " << c.n;
	}
}
} // namespace
