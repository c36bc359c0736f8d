// Any bytes as save information and thumbnail: parsed on their own, as the
// entries of a zip and a Flex save slot, and as a slot file of their own.
// Reading never writes: the temporary folder stays as it was.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "game/saveinfo.h"
#include "shapes/shape.h"
#include "shapes/shape_file.h"
#include "support/save_fixtures.h"
#include "support/save_fuzz.h"

#include <iostream>

using namespace test_support;

namespace {
void read_slot(Save_fuzz_world& world) {
	std::string title;
	auto shape = std::make_unique<Shape>();
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> party;
	try {
		world.gwin().read_slot_saveinfo(0, title, shape, details, party);
	} catch (const file_exception&) {
	}
	if (details && party.size() != static_cast<size_t>(std::max(0, static_cast<int>(int8_t(details->party_size))))) {
		__builtin_trap();
	}
	if (title.size() > 79) {
		__builtin_trap();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Save_fuzz_world& world = Save_fuzz_world::get();
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	{
		IBufferDataView in(data, size);
		std::unique_ptr<Saveinfo_details> details;
		std::vector<Saveinfo_member> party;
		Game_window::parse_saveinfo(in, details, party);
		IBufferDataView shape_in(data, size);
		Shape_file shape(&shape_in);
	}
	const Bytes bytes(data, data + size);
	const size_t half = size / 2;
	const Bytes first(bytes.begin(), bytes.begin() + static_cast<long>(half));
	const Bytes second(bytes.begin() + static_cast<long>(half), bytes.end());
	Zip_entry info;
	info.name = "saveinfo.dat";
	info.data = first;
	Zip_entry shot;
	shot.name = "scrnshot.shp";
	shot.data = second;
	shot.deflate = true;
	world.put_save(zip_save("fuzz", {info, shot}, std::string(first.begin(), first.begin() + std::min<size_t>(half, 90))));
	read_slot(world);
	world.put_save(flex_with_slots("fuzz", {flex_save_entry("scrnshot.shp", second), flex_save_entry("saveinfo.dat", first)}));
	read_slot(world);
	world.put_save(bytes);
	read_slot(world);
	std::cerr.rdbuf(err);
	world.check_untouched();
	return 0;
}
