#include "app/keybinder.h"

#include "files/utils.h"

#include <iostream>
#include <istream>
#include <memory>

Keybinder* keybinder = nullptr;

namespace {
std::unique_ptr<Keybinder>& owned_keybinder() {
	static std::unique_ptr<Keybinder> owned;
	return owned;
}
} // namespace

void replace_keybinder() {
	owned_keybinder() = std::make_unique<Keybinder>();
	keybinder = owned_keybinder().get();
}

void Keybinder::clear() {
	last_file_read.clear();
	defaults = false;
	patch = false;
}

void Keybinder::read_file(const std::string& path) {
	std::unique_ptr<std::istream> in;
	open_istream(in, path);
	last_file_read = path;
}

void Keybinder::load_from_file(const std::string& path) {
	clear();
	std::cout << "Loading keybindings from file " << path << std::endl;
	read_file(path);
}

void Keybinder::load_default_bindings() {
	clear();
	std::cout << "Loading default keybindings" << std::endl;
	defaults = true;
}

void Keybinder::load_patch_bindings() {
	if (!file_exists("<PATCH>/patchkeys.txt")) {
		return;
	}
	std::cout << "Loading patch keybindings" << std::endl;
	read_file("<PATCH>/patchkeys.txt");
	patch = true;
}
