/*
 * Encodes pictures as shape entries, packs entries into Flex archives and puts finished bytes on
 * disk. Both encoders let an engine writer fill a string stream through a data source and copy the
 * text out only after checking it. A failure therefore ends in an exception, not in short bytes
 * for the caller to store.
 */
#include "writers.h"

#include "files/crc.h"
#include "files/data_source.h"
#include "files/flex.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace Data_build {

namespace {

Bytes stream_bytes(const std::ostringstream& s) {
	const std::string text = s.str();
	return Bytes(text.begin(), text.end());
}

} // namespace

Bytes encode_shape(const Shape_pictures& pictures) {
	Shape shape;
	for (const auto& pic : pictures)
		shape.insert_frame(
		    std::make_unique<Shape_frame>(pic.pixels.data(), pic.width, pic.height, pic.origin_x, pic.origin_y, true),
		    static_cast<int>(shape.get_num_frames()));
	std::ostringstream text;
	OStreamDataSource out(&text);
	shape.write_rle_shape(out);
	out.flush();
	// The size test also catches output whose length differs from what the shape works out for
	// itself, which the stream state would not show.
	if (!out.good() || text.str().size() != shape.encoded_size())
		throw std::runtime_error("writing a shape entry failed");
	return stream_bytes(text);
}

Bytes flex_archive(const std::string& title, const std::vector<Bytes>& entries) {
	std::ostringstream text;
	OStreamDataSource out(&text);
	{
		Flex_writer writer(out, title, entries.size());
		for (const auto& e : entries) {
			// An empty entry still ends its slot, so {A, empty, B} keeps B at index 2.
			if (!e.empty())
				out.write_bytes(e.data(), e.size());
			writer.end_entry();
		}
		writer.close();
	}
	if (!out.good())
		throw std::runtime_error("writing an archive failed");
	return stream_bytes(text);
}

void write_file_if_changed(const std::filesystem::path& file, const Bytes& bytes) {
	{
		std::ifstream in(file, std::ios::binary);
		if (in && Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes)
			return;
	}
	auto temp = file;
	temp += ".new";
	{
		std::ofstream out(temp, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
		// Closing flushes what is still buffered, so the test below sees late write errors before
		// the rename.
		out.close();
		if (!out)
			throw std::runtime_error("cannot write " + temp.string());
	}
	std::filesystem::rename(temp, file);
}

std::uint32_t file_checksum(const std::filesystem::path& file) {
	return file_crc32(file.string().c_str(), false);
}

} // namespace Data_build
