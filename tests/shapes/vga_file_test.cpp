#include "files/data_source.h"
#include "files/exceptions.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_file.h"
#include "shapes/vga_file.h"
#include "support/archive_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using test_support::Art;
using test_support::Bytes;
using test_support::Scanlines;

namespace {
constexpr uint8_t vga_file_background = 200;

Art painted(const Shape_frame* f) {
	return test_support::painted_frame(f, vga_file_background);
}

// A one-row RLE shape whose frames show the given digits, one frame each.
Bytes digits_shape(const std::string& digits, Scanlines kind = Scanlines::plain) {
	std::vector<Bytes> frames;
	for (char c : digits) {
		frames.push_back(test_support::rle_frame({std::string(1, c) + c + "."}, 0, 0, kind));
	}
	return test_support::rle_shape_entry(frames);
}

Art digit_art(char c) {
	return {std::string(1, c) + c + "."};
}

struct Archives : testing::Test {
	test_support::Temp_dir dir;
	test_support::Shape_archive_set set;
	void write(const std::vector<Bytes>& statics, const std::vector<Bytes>& patches,
	           const std::vector<Bytes>& imports = {}) {
		set = test_support::write_shape_archives(dir, statics, patches, imports);
	}
};
} // namespace

TEST_F(Archives, PatchShapesOverrideStaticOnesEntryByEntry) {
	std::vector<Bytes> statics;
	for (char c : std::string("012345")) {
		statics.push_back(digits_shape(std::string(1, c)));
	}
	std::vector<Bytes> patches(8);
	patches[5] = digits_shape("9");
	patches[7] = digits_shape("77");
	patches[2] = {}; // an empty patch entry does not hide the static one
	write(statics, patches);
	Vga_file vga(File_spec(set.static_spec), File_spec(set.patch_spec));
	EXPECT_TRUE(vga.is_flex());
	EXPECT_EQ(vga.get_num_shapes(), 8);
	EXPECT_EQ(painted(vga.get_frame(5, 0)), digit_art('9'));
	EXPECT_EQ(painted(vga.get_frame(2, 0)), digit_art('2'));
	EXPECT_EQ(painted(vga.get_frame(0, 0)), digit_art('0'));
	EXPECT_EQ(painted(vga.get_frame(7, 1)), digit_art('7'));
	EXPECT_EQ(vga.get_frame(6, 0), nullptr);
	EXPECT_EQ(vga.get_frame(8, 0), nullptr);
	EXPECT_EQ(vga.get_frame(-1, 0), nullptr);
	Shape* seven = vga.get_shape(7);
	ASSERT_NE(seven, nullptr);
	EXPECT_EQ(seven->get_num_frames(), 2U);
	EXPECT_TRUE(seven->get_from_patch());
	EXPECT_NE(seven->get_frame(0), nullptr);
	EXPECT_NE(seven->get_frame(1), nullptr);
	EXPECT_FALSE(vga.get_shape(0)->get_from_patch());
}

TEST_F(Archives, ZeroOffsetInThePatchFallsBackToo) {
	write({digits_shape("1")}, {digits_shape("2")});
	Bytes patch = test_support::shape_archive({digits_shape("2")});
	test_support::poke_u32_le(patch, test_support::flex_index_record(0), 0);
	dir.write("patch/shapes.vga", patch);
	Vga_file vga(File_spec(set.static_spec), File_spec(set.patch_spec));
	EXPECT_EQ(painted(vga.get_frame(0, 0)), digit_art('1'));
}

TEST_F(Archives, MissingFilesAndSingleShapeFiles) {
	write({}, {digits_shape("3"), digits_shape("4")});
	Vga_file vga;
	// The static file is missing: the patch shapes are served, and the
	// answer says the first file was not there.
	EXPECT_FALSE(vga.load_files(File_spec(set.static_spec), File_spec(set.patch_spec)));
	EXPECT_EQ(vga.get_num_shapes(), 2);
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('4'));

	try {
		vga.load_files(File_spec("<STATIC>/nothing.vga"), std::nullopt);
		FAIL() << "no exception";
	} catch (const file_open_exception& e) {
		EXPECT_EQ(std::string(e.what()), "Error opening file " + dir.str() + "/static/nothing.vga");
	}

	// A file that is a shape entry of its own.
	dir.write("static/pointer.shp", digits_shape("56"));
	Vga_file single(File_spec("<STATIC>/pointer.shp"));
	EXPECT_FALSE(single.is_flex());
	EXPECT_EQ(single.get_num_shapes(), 1);
	EXPECT_EQ(painted(single.get_frame(0, 1)), digit_art('6'));
	EXPECT_EQ(single.reset_shape(1), nullptr);
	EXPECT_NE(single.reset_shape(0), nullptr);
}

TEST_F(Archives, AnArchiveWithoutEntriesHasNoFrames) {
	write({}, {});
	dir.write("static/empty.vga", test_support::shape_archive({}));
	Vga_file vga(File_spec("<STATIC>/empty.vga"));
	EXPECT_EQ(vga.get_num_shapes(), 0);
	EXPECT_EQ(vga.get_frame(0, 0), nullptr);
	EXPECT_EQ(vga.get_shape(0), nullptr);
}

TEST_F(Archives, AnEntryWithoutFramesIsEmptyAndSaysNothing) {
	write({test_support::rle_shape_entry({}), digits_shape("7")}, {});
	Vga_file vga(File_spec(set.static_spec));
	testing::internal::CaptureStderr();
	EXPECT_EQ(vga.get_frame(0, 0), nullptr);
	EXPECT_EQ(vga.get_frame(0, 3), nullptr);
	const Shape* shape = vga.get_shape(0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	ASSERT_NE(shape, nullptr);
	EXPECT_EQ(shape->get_num_frames(), 0U);
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('7'));
}

TEST_F(Archives, ReflectionsAndFramesBeyondTheCount) {
	write({test_support::rle_shape_entry({test_support::rle_frame({"1"}, 0, 0, Scanlines::plain),
	                                      test_support::rle_frame({"123", "4.."}, 0, 0, Scanlines::encoded),
	                                      test_support::rle_frame({"2"}, 0, 0, Scanlines::plain),
	                                      test_support::rle_frame({"3"}, 0, 0, Scanlines::plain)})},
	      {});
	Vga_file vga(File_spec(set.static_spec));
	testing::internal::CaptureStderr();
	EXPECT_EQ(vga.get_frame(0, 5), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Shape::store_frame:  framenum >= frames.size() (5 >= 4)\n");
	Shape_frame* reflected = vga.get_frame(0, 33);
	ASSERT_NE(reflected, nullptr);
	EXPECT_EQ(painted(reflected), (Art{"14", "2.", "3."}));
	Shape* shape = vga.get_shape(0);
	EXPECT_EQ(shape->get_num_frames(), 4U);
	EXPECT_EQ(shape->get_frame(33), reflected);
	testing::internal::CaptureStderr();
	EXPECT_EQ(vga.get_frame(0, 5), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	// Asked again, the stored reflection answers.
	EXPECT_EQ(vga.get_frame(0, 33), reflected);
}

TEST_F(Archives, DamagedFramesAndCountsAreMissingNotFatal) {
	Bytes damaged = digits_shape("12");
	// Frame 1's scanline record claims more colour bytes than it has.
	damaged[damaged.size() - 6] = 0x7e;
	write({damaged, digits_shape("3")}, {});
	Bytes file = test_support::shape_archive({damaged, digits_shape("3")});
	test_support::poke_u32_le(file, 84, 0xFFFFFF00u); // entry count far beyond the file
	dir.write("static/shapes.vga", file);
	Vga_file vga(File_spec(set.static_spec));
	// The count is bounded by the index records that fit in the file.
	EXPECT_LE(vga.get_num_shapes(), static_cast<int>((file.size() - 128) / 8));
	EXPECT_EQ(painted(vga.get_frame(0, 0)), digit_art('1'));
	testing::internal::CaptureStderr();
	EXPECT_EQ(vga.get_frame(0, 1), nullptr);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Damaged shape frame"), std::string::npos);
	// Asked again on the next repaint: still missing, and not read or reported again.
	testing::internal::CaptureStderr();
	EXPECT_EQ(vga.get_frame(0, 1), nullptr);
	EXPECT_EQ(vga.get_shape(0)->get_frame(1), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('3'));
	// Shapes whose index records lie past the end of the file have no frames.
	EXPECT_EQ(vga.get_frame(40, 0), nullptr);
}

TEST_F(Archives, ImportsBorrowShapesFromAnotherArchive) {
	write({digits_shape("0"), digits_shape("1"), digits_shape("2")}, {}, {digits_shape("5"), digits_shape("67")});
	Vga_file vga(File_spec(set.static_spec));
	EXPECT_TRUE(vga.load_imports(File_spec(set.import_spec), {{2, 1}, {9, 0}, {2, 1}}));
	EXPECT_TRUE(vga.is_imported(2));
	EXPECT_FALSE(vga.is_imported(1));
	EXPECT_EQ(painted(vga.get_frame(2, 1)), digit_art('7'));
	EXPECT_EQ(painted(vga.get_frame(9, 0)), digit_art('5'));
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('1'));
	Shape* imported = vga.get_shape(2);
	ASSERT_NE(imported, nullptr);
	EXPECT_EQ(imported->get_num_frames(), 2U);
	const Vga_file::Import_record* rec = vga.find_import(2);
	ASSERT_NE(rec, nullptr);
	EXPECT_EQ(rec->source_shape, 1);
	EXPECT_EQ(rec->imported_index, 2); // the later record of the two for shape 2

	// Without the import source the listed shapes have no frames.
	EXPECT_FALSE(vga.load_imports(File_spec("<STATIC>/gone.vga"), {{1, 0}}));
	EXPECT_EQ(vga.get_frame(1, 0), nullptr);
	EXPECT_EQ(vga.get_shape(1), nullptr);
	EXPECT_EQ(vga.find_import(1)->imported_index, -1);
	// An import file that is no Flex is as good as missing.
	dir.write("static/plain.shp", digits_shape("4"));
	EXPECT_FALSE(vga.load_imports(File_spec("<STATIC>/plain.shp"), {{1, 0}}));
	EXPECT_EQ(vga.get_frame(1, 0), nullptr);
	EXPECT_TRUE(vga.is_flex());
	// Loading again with imports kept.
	vga.load_files(File_spec(set.static_spec), std::nullopt, false);
	EXPECT_TRUE(vga.is_imported(1));
	vga.load_files(File_spec(set.static_spec), std::nullopt, true);
	EXPECT_FALSE(vga.is_imported(1));
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('1'));
}

TEST_F(Archives, ResetShapeGrowsAFlexTable) {
	std::vector<Bytes> statics(1000);
	statics[3] = digits_shape("3");
	write(statics, {});
	Vga_file vga(File_spec(set.static_spec));
	EXPECT_EQ(vga.reset_shape(2048), nullptr);
	EXPECT_EQ(vga.reset_shape(-1), nullptr);
	ASSERT_NE(vga.get_frame(3, 0), nullptr);
	Shape* three = vga.reset_shape(3);
	ASSERT_NE(three, nullptr);
	EXPECT_EQ(three->get_num_frames(), 0U);
	EXPECT_TRUE(three->is_modified());
	EXPECT_NE(vga.reset_shape(2047), nullptr);
	EXPECT_EQ(vga.get_num_shapes(), 2048);
}

TEST(ShapeFile, ReadsAllFramesOfASource) {
	const Bytes entry = digits_shape("123", Scanlines::encoded);
	IBufferDataView src(entry.data(), entry.size());
	Shape_file shape(&src);
	EXPECT_EQ(shape.get_num_frames(), 3U);
	for (int f = 0; f < 3; f++) {
		EXPECT_EQ(painted(shape.get_frame(f)), digit_art(static_cast<char>('1' + f)));
	}
	// An empty source, one positioned at its end, and an entry that holds its
	// length word alone: shapes without frames, which is no error to report.
	const Bytes none;
	const Bytes length_only = test_support::rle_shape_entry({});
	ASSERT_EQ(length_only.size(), 4u);
	IBufferDataView empty(none.data(), 0);
	IBufferDataView bare(length_only.data(), length_only.size());
	testing::internal::CaptureStderr();
	Shape_file nothing(&empty);
	src.seek(entry.size());
	Shape_file at_end(&src);
	Shape_file no_frames(&bare);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	for (const Shape_file* empty_shape : {&nothing, &at_end, &no_frames}) {
		EXPECT_EQ(empty_shape->get_num_frames(), 0U);
	}

	test_support::Temp_dir dir;
	const std::string path = dir.write("mouse.shp", entry);
	Shape_file from_file(path);
	EXPECT_EQ(from_file.get_num_frames(), 3U);
	testing::internal::CaptureStderr();
	Shape_file missing(dir.str() + "/none.shp");
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(missing.get_num_frames(), 0U);
}

TEST(ShapeEdits, FrameListOperations) {
	auto one = [](char c) {
		const auto pixels = std::vector<uint8_t>{static_cast<uint8_t>(c - '0')};
		return std::make_unique<Shape_frame>(pixels.data(), 1, 1, 0, 0, true);
	};
	Shape shape(one('1'));
	EXPECT_EQ(shape.get_num_frames(), 1U);
	shape.insert_frame(one('2'), 1);
	shape.insert_frame(one('0'), 0);
	EXPECT_EQ(shape.get_num_frames(), 3U);
	EXPECT_EQ(painted(shape.get_frame(0)), (Art{"0"}));
	EXPECT_EQ(painted(shape.get_frame(2)), (Art{"2"}));
	shape.replace_frame(one('5'), 1);
	EXPECT_EQ(painted(shape.get_frame(1)), (Art{"5"}));
	shape.remove_frame(0);
	EXPECT_EQ(shape.get_num_frames(), 2U);
	EXPECT_EQ(painted(shape.get_frame(0)), (Art{"5"}));
	shape.set_modified(false);
	shape.set_frame_count(2);
	EXPECT_FALSE(shape.is_modified());
	shape.set_frame_count(-1);
	EXPECT_FALSE(shape.is_modified());
	shape.set_frame_count(4);
	EXPECT_TRUE(shape.is_modified());
	EXPECT_EQ(shape.get_num_frames(), 4U);
	EXPECT_EQ(shape.get_frame(3), nullptr);
	std::unique_ptr<Shape_frame> f = one('7');
	testing::internal::CaptureStderr();
	EXPECT_EQ(shape.store_frame(f, -2), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Shape::store_frame:  framenum < 0 (-2 >= 4)\n");
	EXPECT_NE(f, nullptr); // the caller keeps a frame that was not stored
	EXPECT_NE(shape.store_frame(f, 3), nullptr);
	EXPECT_EQ(f, nullptr);
}

TEST(ShapeWriters, EntriesMatchTheFormat) {
	const std::vector<Bytes> frames = {test_support::rle_frame({"11.2"}, 1, 0, Scanlines::plain),
	                                   test_support::rle_frame({"333", ".4."}, 0, 1, Scanlines::plain)};
	const Bytes entry = test_support::rle_shape_entry(frames);
	IBufferDataView src(entry.data(), entry.size());
	Shape_file shape(&src);
	ASSERT_EQ(shape.get_num_frames(), 2U);
	EXPECT_EQ(shape.encoded_size(), entry.size());

	std::stringstream seekable;
	OStreamDataSource out(&seekable);
	out.write_u8(0xEE); // the entry need not start at 0
	shape.write_frames(out);
	const std::string written = seekable.str();
	EXPECT_EQ(Bytes(written.begin() + 1, written.end()), entry);

	Bytes plain(entry.size());
	OBufferDataSpan span(plain.data(), plain.size());
	shape.write_rle_shape(span);
	EXPECT_TRUE(span.good());
	EXPECT_EQ(plain, entry);

	Shape empty;
	Bytes four(4);
	OBufferDataSpan small(four.data(), four.size());
	empty.write_rle_shape(small);
	EXPECT_EQ(four, (Bytes{4, 0, 0, 0}));
	EXPECT_EQ(empty.encoded_size(), 4U);
	std::stringstream nothing;
	OStreamDataSource none(&nothing);
	empty.write_frames(none);
	EXPECT_EQ(nothing.str(), "");

	// A flat shape: its tiles one after another.
	const Bytes tiles = test_support::flat_shape_entry(
	    {test_support::flat_tile(Art(8, "12345678")), test_support::flat_tile(Art(8, "87654321"))});
	IBufferDataView flat_src(tiles.data(), tiles.size());
	Shape_file flat(&flat_src);
	ASSERT_EQ(flat.get_num_frames(), 2U);
	std::stringstream flat_out;
	OStreamDataSource flat_sink(&flat_out);
	flat.write_frames(flat_sink);
	const std::string flat_written = flat_out.str();
	EXPECT_EQ(Bytes(flat_written.begin(), flat_written.end()), tiles);

	// A frame encoded by the engine, written and read back, paints the same.
	const std::vector<uint8_t> pic = {1, 1, 1, 255, 2, 3, 3, 255, 255, 4, 4, 4};
	Shape made(std::make_unique<Shape_frame>(pic.data(), 4, 3, 1, 2, true));
	Bytes made_bytes(made.encoded_size());
	OBufferDataSpan made_out(made_bytes.data(), made_bytes.size());
	made.write_rle_shape(made_out);
	IBufferDataView back(made_bytes.data(), made_bytes.size());
	Shape_file reread(&back);
	EXPECT_EQ(painted(reread.get_frame(0)), (Art{"111.", "233.", ".444"}));
}

TEST_F(Archives, ShapeArchiveInsideAnotherArchive) {
	write({digits_shape("0")}, {});
	dir.write(
	    "static/outer.flx",
	    test_support::flex_file({Bytes{1, 2, 3}, test_support::shape_archive({digits_shape("8"), digits_shape("9")})}));
	Vga_file vga(std::vector<File_spec>{File_spec("<STATIC>/outer.flx", 1)});
	EXPECT_TRUE(vga.is_flex());
	EXPECT_EQ(vga.get_num_shapes(), 2);
	EXPECT_EQ(painted(vga.get_frame(1, 0)), digit_art('9'));
	EXPECT_FALSE(vga.get_shape(1)->get_from_patch());
	// An entry that is not there opens nothing.
	EXPECT_THROW(Vga_file(std::vector<File_spec>{File_spec("<STATIC>/outer.flx", 7)}), file_open_exception);
}

// Ground tiles: frame numbers f and f + 32 name one tile, so whichever is
// asked first, both answer the same frame and neither frees the other.
TEST_F(Archives, FlatTileNumbersThatShareATileShareTheFrame) {
	const Bytes tiles = test_support::flat_shape_entry(
	    {test_support::flat_tile(Art(8, "11111111")), test_support::flat_tile(Art(8, "22222222"))});
	for (const bool low_first : {true, false}) {
		write({tiles}, {});
		Vga_file vga(File_spec(set.static_spec));
		Shape_frame* first = vga.get_frame(0, low_first ? 1 : 33);
		ASSERT_NE(first, nullptr) << low_first;
		Shape_frame* second = vga.get_frame(0, low_first ? 33 : 1);
		EXPECT_EQ(second, first) << low_first;
		// The first pointer still reads its tile.
		EXPECT_EQ(painted(first)[0], "22222222") << low_first;
		EXPECT_EQ(vga.get_frame(0, 1), first) << low_first;
		EXPECT_EQ(vga.get_frame(0, 33), first) << low_first;
	}
}

// RLE frame numbers past the count with bit 5 set and the same low five bits
// (33 and 97) name one reflection: whichever is asked first, both answer the
// frame made first and neither frees it under the other's pointer. In a shape
// of more than 32 frames the slot of such a reflection holds a frame of the
// shape's own, which stays itself and is not handed out as the reflection.
TEST_F(Archives, FrameNumbersNamingOneReflectionShareTheFrame) {
	write({digits_shape("0123"), digits_shape(std::string(32, '5') + "6789")}, {});
	for (const bool low_first : {true, false}) {
		Vga_file vga(File_spec(set.static_spec));
		Shape_frame* first = vga.get_frame(0, low_first ? 33 : 97);
		ASSERT_NE(first, nullptr) << low_first;
		EXPECT_EQ(vga.get_frame(0, low_first ? 97 : 33), first) << low_first;
		// The first pointer still reads the reflection of frame 1.
		EXPECT_EQ(painted(first), (Art{"1", "1", "."})) << low_first;
		EXPECT_EQ(vga.get_shape(0)->get_num_frames(), 4U) << low_first;

		Shape_frame* own = low_first ? vga.get_frame(1, 32) : nullptr;
		EXPECT_EQ(vga.get_frame(1, 96), nullptr) << low_first;
		if (own == nullptr) {
			own = vga.get_frame(1, 32);
		}
		ASSERT_NE(own, nullptr) << low_first;
		EXPECT_EQ(painted(own), digit_art('6')) << low_first;
		EXPECT_EQ(vga.get_frame(1, 32), own) << low_first;
	}
}
