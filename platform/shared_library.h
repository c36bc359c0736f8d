#ifndef LNTF_PLATFORM_SHARED_LIBRARY_H
#define LNTF_PLATFORM_SHARED_LIBRARY_H

#include <memory>
#include <string>
#include <vector>

namespace platform {
// A shared library loaded at run time, for optional outside libraries that
// the engine does not link. Unloaded when destroyed.
class Shared_library {
public:
	// The first of the file names that loads, each tried first in the folders
	// of the environment variable LNTF_LIBRARY_PATH (separated by ':'), then
	// through the system's own search. Null when none loads; `error` then
	// says why the last try failed.
	static std::unique_ptr<Shared_library> open(const std::vector<std::string>& names, std::string& error);
	// The same search, for a library that stays loaded until the program
	// ends: what it made may outlive any one user, and libraries with
	// threads or type registries of their own cannot be unloaded safely. One
	// object per file, however often it is asked for.
	static const Shared_library* open_kept(const std::vector<std::string>& names, std::string& error);

	~Shared_library();
	Shared_library(const Shared_library&) = delete;
	Shared_library& operator=(const Shared_library&) = delete;

	// The address of an exported function or variable; null when missing.
	void* symbol(const char* name) const;
	// Points the function at the export of that name; false (and null) when
	// the library lacks it.
	template <class Function> bool bind(Function*& function, const char* name) const {
		function = reinterpret_cast<Function*>(symbol(name));
		return function != nullptr;
	}
	const std::string& path() const { return file; }

private:
	Shared_library(void* handle, std::string file) : handle(handle), file(std::move(file)) {}

	void* handle;
	std::string file;
};
}  // namespace platform

#endif
