#ifndef LNTF_TESTS_SUPPORT_GOLDEN_PICTURES_H
#define LNTF_TESTS_SUPPORT_GOLDEN_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

class Image_window8;

// Frames as the renderer composed them, compared by their pixels with the
// pictures kept beside a test (not by the PNG bytes). LNTF_UPDATE_GOLDEN=1
// writes the pictures anew.
namespace test_support {

struct Picture {
	int width = 0;
	int height = 0;
	std::vector<uint32_t> xrgb;
};

uint32_t picture_checksum(const Picture& p);
bool read_png_picture(const std::string& path, Picture& out);
// Presents the window and reads the composed frame back.
Picture compose_frame(Image_window8& win);
void write_png_picture(const Picture& p, const std::string& path);
// Writes the golden first under LNTF_UPDATE_GOLDEN=1, then compares.
void expect_matches_golden(const Picture& frame, const std::string& golden);

} // namespace test_support

#endif
