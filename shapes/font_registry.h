#ifndef LNTF_SHAPES_FONT_REGISTRY_H
#define LNTF_SHAPES_FONT_REGISTRY_H

#include "files/file_spec.h"

#include <memory>

class Font;

// The program's named fonts (menu, intro, end-game and overlay fonts), shared
// with their users. Emptied by the start-up and shut-down code.
class Font_registry {
public:
	Font_registry() = delete;

	// Replace the name's font with one read from the entry (from the patch
	// file when that holds it).
	static void add_font(const char* name, const File_spec& spec, const File_spec& patch_spec, int entry, int hor_lead,
	                     int ver_lead);
	static void add_font_from_entry(const char* name, const File_spec& spec, int entry, int hor_lead, int ver_lead);
	// Empty for a name that is not registered.
	static std::shared_ptr<Font> get_font(const char* name);
	static void remove_font(const char* name);
	static void clear();
	// As clear, and gives back the table's memory.
	static void reset();
};

#endif
