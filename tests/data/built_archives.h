#ifndef LNTF_TESTS_DATA_BUILT_ARCHIVES_H
#define LNTF_TESTS_DATA_BUILT_ARCHIVES_H

// Access to the engine archives this build made, through the engine's own
// archive and frame readers.
#include "engine_data_paths.h"
#include "files/data_source.h"
#include "files/flex.h"
#include "shapes/shape_frame.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace built_archives {

inline std::string path(const char* name) {
	return std::string(Engine_data::built_data_dir) + "/" + name;
}

inline std::vector<uint8_t> entry_bytes(Flex& flex, uint32_t n) {
	const Entry_location loc = flex.get_entry_location(n);
	std::vector<uint8_t> bytes(static_cast<std::size_t>(loc.size));
	IDataSource& src = *flex.get_data_source();
	src.seek(loc.offset);
	if (!bytes.empty())
		src.read_bytes(bytes.data(), bytes.size());
	return bytes;
}

inline std::string entry_text(const char* archive, uint32_t n) {
	U7DataFile<Flex> flex(File_spec(path(archive)));
	const auto bytes = entry_bytes(flex, n);
	return std::string(bytes.begin(), bytes.end());
}

// A nested archive held in an entry, read as the engine reads (name, N).
inline std::unique_ptr<U7DataBuffer<Flex>> nested(Flex& flex, uint32_t n, const std::string& name) {
	auto bytes = entry_bytes(flex, n);
	auto data = std::make_unique<uint8_t[]>(bytes.size());
	std::copy(bytes.begin(), bytes.end(), data.get());
	auto source = std::make_unique<IBufferDataSource>(std::move(data), bytes.size());
	EXPECT_TRUE(Flex::is_flex(*source)) << name << " entry " << n << " is not a Flex";
	return std::make_unique<U7DataBuffer<Flex>>(File_spec(name, static_cast<int32_t>(n)), std::move(source));
}

// The frames of the shape entry at loc of source, each read as the engine
// reads frames. A damaged frame comes back without data.
inline std::vector<std::unique_ptr<Shape_frame>> read_shape(IDataSource& source, Entry_location loc) {
	std::vector<std::unique_ptr<Shape_frame>> frames;
	const auto off = static_cast<uint32_t>(loc.offset);
	const auto len = static_cast<uint32_t>(loc.size);
	auto first = std::make_unique<Shape_frame>();
	const int count = first->read_frame(&source, off, len, 0);
	if (count <= 0)
		return frames;
	frames.push_back(std::move(first));
	for (int i = 1; i < count; ++i) {
		frames.push_back(std::make_unique<Shape_frame>());
		frames.back()->read_frame(&source, off, len, i);
	}
	return frames;
}

} // namespace built_archives

#endif
