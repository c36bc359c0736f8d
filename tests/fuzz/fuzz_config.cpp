// The configuration parser takes whatever a settings, mod or notebook file
// holds; every tree it builds must also survive the writer and the key walks.
#include "conf/config_node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string_view text(reinterpret_cast<const char*>(data), size);
	Config_node root;
	std::size_t pos = text.empty() || text[0] != '<' ? 0 : 1;
	root.parse(text, pos);
	if (pos > text.size()) {
		__builtin_trap();
	}
	const std::string written = root.dump(0);
	Config_node again;
	std::size_t again_pos = written.empty() ? 0 : 1;
	again.parse(written, again_pos);

	std::vector<std::pair<std::string, std::string>> values;
	root.collect_values(values, root.name, "");
	for (const auto& [key, value] : values) {
		root.find(root.name + "/" + key);
	}
	std::vector<std::string> keys;
	root.list_child_keys(root.name, keys, true);
	for (const auto& key : keys) {
		root.remove(key, true);
	}
	return 0;
}
