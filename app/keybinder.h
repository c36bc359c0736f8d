#ifndef LNTF_APP_KEYBINDER_H
#define LNTF_APP_KEYBINDER_H

#include <string>

// Maps keys with their modifiers to the key actions; rebuilt at each game
// set-up. The key actions come with the input code: until then a file is
// opened and counted line by line, and no key is bound.
class Keybinder {
public:
	virtual ~Keybinder() = default;

	// Clears the bindings, then reads the file; a file that cannot be
	// opened raises file_open_exception after the clearing.
	void load_from_file(const std::string& path);
	// "Loading default keybindings": the built-in set.
	void load_default_bindings();
	// Over the bindings there are: "<PATCH>/patchkeys.txt" when present.
	void load_patch_bindings();

	// The last key file read since the bindings were cleared; empty for none.
	const std::string& last_file() const { return last_file_read; }
	bool defaults_loaded() const { return defaults; }
	bool patch_loaded() const { return patch; }

private:
	void clear();
	void read_file(const std::string& path);

	std::string last_file_read;
	bool defaults = false;
	bool patch = false;
};

// Null while no game has set its bindings up.
extern Keybinder* keybinder;
// Deletes the key binder there is and makes a new, empty one.
void replace_keybinder();

#endif
