#ifndef LNTF_TESTS_SUPPORT_GOLDEN_PICTURE_H
#define LNTF_TESTS_SUPPORT_GOLDEN_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

class Image_window8;

// Frames as the renderer composed them, against PNG pictures kept beside the
// tests. The pixels are compared through a checksum, not the PNG bytes, so
// that another PNG writer keeps the pictures good.
namespace test_support {
struct Picture {
	int width = 0;
	int height = 0;
	std::vector<uint32_t> xrgb;
};

// FNV-1a over the size and the 24 colour bits of every pixel.
uint32_t picture_checksum(const Picture& p);
bool read_png(const std::string& path, Picture& out);
void write_png(const Picture& p, const std::string& path);
// The same through a writer that spends little on compressing, for frames
// a test only reads back (a replay's marks, handed from its child).
void write_png_quickly(const Picture& p, const std::string& path);
// Presents the window and reads back what its renderer drew.
Picture composed_frame(Image_window8& win);
// Fails the test when the frame differs from the picture at path;
// LNTF_UPDATE_GOLDEN=1 writes the picture anew first.
void expect_golden(const Picture& frame, const std::string& path);
} // namespace test_support

#endif
