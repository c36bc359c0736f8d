// Any bytes as a zip save, and a zip save built from the bytes (plain
// entries, "GAMEDAT" and map record entries with records of the input's
// bytes, sizes and CRCs that lie): restoring either writes nothing outside
// the gamedat directory, and a refused save leaves it as it was.
#include "support/save_fixtures.h"
#include "support/save_fuzz.h"

using namespace test_support;

namespace {
Bytes records_from(Fuzz_reader& in) {
	std::vector<Save_record> records;
	while (!in.done() && records.size() < 8) {
		const uint8_t kind = in.byte();
		if (kind % 5 == 0) {
			// Raw bytes: sizes and names as they come.
			return in.bytes(in.byte());
		}
		if (kind % 5 == 1) {
			break;
		}
		const std::string name = in.name();
		records.push_back({name, in.bytes(in.byte())});
	}
	return save_records(records, in.byte() % 4 != 0);
}

Bytes zip_from(Fuzz_reader& in) {
	std::vector<Zip_entry> entries;
	while (!in.done() && entries.size() < 16) {
		const uint8_t kind = in.byte();
		Zip_entry e;
		e.name = in.name();
		e.data = kind % 3 == 0 ? records_from(in) : in.bytes(in.byte());
		e.deflate = (kind & 8) != 0;
		if ((kind & 0x30) == 0x30) {
			e.stated_size = uint32_t{in.byte()} << (in.byte() % 25);
		}
		if ((kind & 0xC0) == 0xC0) {
			e.stated_crc = in.byte();
		}
		entries.push_back(std::move(e));
	}
	return zip_save("fuzz", entries, "fuzz");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Save_fuzz_world& world = Save_fuzz_world::get();
	world.reset_gamedat();
	Bytes raw = save_title_prefix("fuzz");
	raw.insert(raw.end(), data, data + size);
	world.restore_and_check(world.put_save(raw));
	Fuzz_reader in(data, size);
	world.reset_gamedat();
	world.restore_and_check(world.put_save(zip_from(in)));
	return 0;
}
