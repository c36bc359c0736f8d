#include "support/engine_data_folder.h"

#include "engine_data_paths.h"

namespace test_support {
void copy_built_engine_archives(const std::filesystem::path& folder) {
	std::filesystem::create_directories(folder);
	for (const char* name : {"orvan.flx", "orvan_bg.flx", "orvan_si.flx"}) {
		std::filesystem::copy_file(std::filesystem::path(Engine_data::built_data_dir) / name, folder / name,
		                           std::filesystem::copy_options::overwrite_existing);
	}
}
} // namespace test_support
