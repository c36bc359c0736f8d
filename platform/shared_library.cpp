/*
 * Loads shared libraries by trying candidate paths in turn until dlopen accepts one. A
 * Shared_library owns its handle and unloads it when destroyed, while open_kept stores the object
 * in a list that lasts as long as the process.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {
std::vector<std::string> search_folders() {
	std::vector<std::string> folders;
	const char* list = std::getenv("LNTF_LIBRARY_PATH");
	if (list == nullptr) {
		return folders;
	}
	std::string rest = list;
	size_t start = 0;
	// Empty parts are skipped: "/a::/b" gives /a and /b.
	while (start <= rest.size()) {
		const size_t end = rest.find(':', start);
		const std::string folder = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (!folder.empty()) {
			folders.push_back(folder);
		}
		if (end == std::string::npos) {
			break;
		}
		start = end + 1;
	}
	return folders;
}
}  // namespace

std::unique_ptr<Shared_library> Shared_library::open(const std::vector<std::string>& names, std::string& error) {
	error = "no library name";
	std::vector<std::string> tries;
	for (const std::string& name : names) {
		// Every name is tried in the listed folders before any bare name goes to the system's own
		// search.
		for (const std::string& folder : search_folders()) {
			tries.push_back(folder + "/" + name);
		}
	}
	tries.insert(tries.end(), names.begin(), names.end());
	for (const std::string& path : tries) {
		// Clears an older message, so that the text read below belongs to this attempt; the last
		// failure is what the caller sees.
		dlerror();
		if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
			return std::unique_ptr<Shared_library>(new Shared_library(handle, path));
		}
		const char* why = dlerror();
		error = why != nullptr ? why : "cannot be loaded";
	}
	return nullptr;
}

const Shared_library* Shared_library::open_kept(const std::vector<std::string>& names, std::string& error) {
	std::unique_ptr<Shared_library> library = open(names, error);
	if (!library) {
		return nullptr;
	}
	static std::mutex lock;
	// Never destroyed: no unloading at exit either, while other threads or
	// static destructors may still call in.
	static auto* const kept = new std::vector<std::unique_ptr<Shared_library>>;
	const std::lock_guard<std::mutex> hold(lock);
	for (const auto& known : *kept) {
		// The newly opened duplicate is destroyed on return. dlopen counts references, so the kept
		// one stays loaded.
		if (known->path() == library->path()) {
			return known.get();
		}
	}
	kept->push_back(std::move(library));
	return kept->back().get();
}

Shared_library::~Shared_library() {
	dlclose(handle);
}

void* Shared_library::symbol(const char* name) const {
	return dlsym(handle, name);
}
}  // namespace platform
