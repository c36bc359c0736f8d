/*
 * Reads one key of a configuration file through a fresh store, separate from any other store.
 */
#include "support/config_file.h"

#include "conf/config_store.h"

namespace test_support {
std::string config_file_key(const std::filesystem::path& file, const std::string& key) {
	Config_store store;
	store.read_file(file.string());
	std::string value;
	store.get_string(key, value, "(missing)");
	return value;
}
} // namespace test_support
