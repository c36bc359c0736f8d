/*
 * Builds a small game as a tree of named files and lays that tree out by hand as a Flex save or as
 * a zip save of either level. Two lists of names, listed_files and files_before_maps, set the
 * order of the files, and object_file gives the tree key of a map's object file, so the layouts
 * agree on what they pack. flex_save_of and zip_save_entries_of choose and order the contents;
 * flex_with_slots, save_records and zip_save put down the bytes. A file the tree lacks is passed
 * over, except that a Flex keeps an empty entry for a missing object file.
 */
#include "support/save_fixtures.h"

#include "support/temp_dir.h"

#include <cstdio>
#include <fstream>

namespace test_support {
namespace {
// The save file list in its order; Black Gate saves keyring.dat only when it
// is there, behind friendbar.dat.
std::vector<std::string> listed_files(bool black_gate) {
	// The length of this list also sets the number of index slots in flex_save_of: 10 names for
	// Black Gate, 11 otherwise.
	std::vector<std::string> names{"orvan.ver",   "newgame.ver",  "npc.dat",     "monsnpcs.dat",
	                               "usecode.var", "usecode.dat",  "flaginit",    "gamewin.dat",
	                               "schedule.dat"};
	if (!black_gate) {
		names.push_back("keyring.dat");
	}
	names.push_back("notebook.xml");
	return names;
}

// The files before the maps, in the order every layout but the records keeps.
std::vector<std::string> files_before_maps(bool black_gate) {
	// keyring.dat comes once either way: inside the listed files, or for Black Gate behind
	// friendbar.dat.
	std::vector<std::string> names{"scrnshot.shp", "saveinfo.dat", "identity"};
	for (const std::string& name : listed_files(black_gate)) {
		names.push_back(name);
	}
	names.push_back("friendbar.dat");
	if (black_gate) {
		names.push_back("keyring.dat");
	}
	return names;
}

// Two lowercase digits with a leading zero, as the file names need them: 5 gives "05", 143 gives
// "8f".
std::string hex2(int n) {
	char text[8];
	std::snprintf(text, sizeof text, "%02x", n);
	return text;
}

// The key of an object file in the tree; only maps other than 0 have a folder. Map 0 with 5 gives
// "u7ireg05", map 1 with 0x1a gives "map01/u7ireg1a".
std::string object_file(int map, int superchunk) {
	const std::string name = "u7ireg" + hex2(superchunk);
	return map == 0 ? name : "map" + hex2(map) + "/" + name;
}

// Bytes that depend on size and seed alone, so a test can compare against a fresh tree. The top
// byte of the state is used because the low bits of such a generator repeat after a few steps.
Bytes pattern(size_t size, uint32_t seed) {
	Bytes out(size);
	uint32_t x = seed;
	for (auto& b : out) {
		x = x * 1103515245u + 12345u;
		// Runs of a few values, so that deflate has something to do.
		b = static_cast<uint8_t>((x >> 24) % 7);
	}
	return out;
}

// Null means the file is missing, which differs from a file with no bytes. The pointer looks into
// the tree and lasts only as long as its entry there.
const Bytes* find(const Gamedat_tree& tree, const std::string& name) {
	const auto it = tree.find(name);
	return it == tree.end() ? nullptr : &it->second;
}
} // namespace

Gamedat_tree synthetic_gamedat(bool with_keyring, bool with_screenshot) {
	Gamedat_tree tree;
	if (with_screenshot) {
		tree["scrnshot.shp"] = pattern(200, 1);
	}
	tree["saveinfo.dat"] = pattern(128, 2);
	tree["identity"] = bytes_of("ULTIMA7");
	tree["orvan.ver"] = bytes_of("Lanterfel test build\n");
	tree["newgame.ver"] = bytes_of("Unknown");
	tree["npc.dat"] = pattern(5000, 3);
	tree["monsnpcs.dat"] = pattern(40, 4);
	tree["usecode.var"] = pattern(17, 5);
	tree["usecode.dat"] = pattern(300, 6);
	tree["flaginit"] = pattern(1024, 7);
	tree["gamewin.dat"] = pattern(30, 8);
	tree["schedule.dat"] = pattern(90, 9);
	if (with_keyring) {
		tree["keyring.dat"] = pattern(12, 10);
	}
	tree["notebook.xml"] = bytes_of("<notebook></notebook>\n");
	tree["friendbar.dat"] = pattern(21, 11);
	// Each patterned file has its own seed, so contents that change places show up in a
	// comparison. 0x8f is 143, the last of the 144 object files the layouts go through.
	tree[object_file(0, 0x00)] = pattern(700, 12);
	tree[object_file(0, 0x05)] = pattern(3, 13);
	tree[object_file(0, 0x8f)] = pattern(64, 14);
	tree[object_file(1, 0x00)] = pattern(99, 15);
	tree[object_file(1, 0x1a)] = pattern(1500, 16);
	return tree;
}

// Adds to the folder or overwrites in it; files already there under other names stay.
void write_tree(const std::filesystem::path& dir, const Gamedat_tree& tree) {
	for (const auto& [name, bytes] : tree) {
		const auto path = dir / name;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}
}

// A missing folder reads as an empty tree. Folders themselves leave no key, so an empty one goes
// unseen.
Gamedat_tree read_tree(const std::filesystem::path& dir) {
	Gamedat_tree tree;
	if (!std::filesystem::exists(dir)) {
		return tree;
	}
	for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
		if (entry.is_regular_file()) {
			// Relative names with forward slashes, the form the keys of a Gamedat_tree have.
			tree[entry.path().lexically_relative(dir).generic_string()] = read_file(entry.path());
		}
	}
	return tree;
}

Bytes flex_save_entry(const std::string& name, const Bytes& data) {
	Bytes out(13, 0);
	for (size_t i = 0; i < name.size() && i < 13; ++i) {
		out[i] = static_cast<uint8_t>(name[i]);
	}
	out.insert(out.end(), data.begin(), data.end());
	return out;
}

Bytes flex_with_slots(const std::string& title, const std::vector<std::optional<Bytes>>& slots) {
	Bytes out;
	for (size_t i = 0; i < 80; ++i) {
		out.push_back(i < title.size() ? static_cast<uint8_t>(title[i]) : 0);
	}
	put_u32_le(out, 0xFFFF1A00u);
	put_u32_le(out, static_cast<uint32_t>(slots.size()));
	put_u32_le(out, 0xCC);
	for (int i = 0; i < 9; ++i) {
		put_u32_le(out, 0);
	}
	// The header is 80 bytes of title and 12 words, 128 in all, and each slot takes 8 bytes of
	// index. With three slots of 3 bytes, none and empty bytes, the data begins at 152 and the
	// index reads (152, 3), (0, 0), (155, 0).
	uint32_t offset = static_cast<uint32_t>(128 + 8 * slots.size());
	for (const auto& slot : slots) {
		put_u32_le(out, slot ? offset : 0);
		put_u32_le(out, slot ? static_cast<uint32_t>(slot->size()) : 0);
		offset += slot ? static_cast<uint32_t>(slot->size()) : 0;
	}
	// The same order as in the index loop, since the offsets were summed up that way.
	for (const auto& slot : slots) {
		if (slot) {
			out.insert(out.end(), slot->begin(), slot->end());
		}
	}
	return out;
}

Bytes flex_save_of(const std::string& title, const Gamedat_tree& tree, const std::vector<int>& maps,
                   bool black_gate) {
	const std::vector<std::string> listed = listed_files(black_gate);
	std::vector<std::optional<Bytes>> slots;
	auto add = [&](const std::string& name) {
		if (const Bytes* bytes = find(tree, name)) {
			slots.emplace_back(flex_save_entry(name, *bytes));
		}
	};
	// A missing file leaves no gap here: the ones behind it move up a slot.
	for (const std::string& name : files_before_maps(black_gate)) {
		add(name);
	}
	for (const int map : maps) {
		if (map == 0) {
			for (int sc = 0; sc < 144; ++sc) {
				const Bytes* bytes = find(tree, object_file(0, sc));
				// A missing object file still takes a slot, with empty bytes and not even a name,
				// so that the place in the run of 144 tells the superchunk.
				slots.emplace_back(bytes ? flex_save_entry(object_file(0, sc), *bytes) : Bytes{});
			}
			continue;
		}
		// Any other map is a whole Flex of its own, 144 slots long, packed as the data of a single
		// outer entry named "map01" or the like. Its inner names carry no folder.
		std::vector<std::optional<Bytes>> inner;
		for (int sc = 0; sc < 144; ++sc) {
			const Bytes* bytes = find(tree, object_file(map, sc));
			inner.emplace_back(bytes ? flex_save_entry("u7ireg" + hex2(sc), *bytes) : Bytes{});
		}
		const std::string map_title = "<GAMEDAT>/map" + hex2(map) + "/";
		slots.emplace_back(flex_save_entry("map" + hex2(map), flex_with_slots(map_title, inner)));
	}
	// For Black Gate with maps 0 and 1 this is 10 + 148 + 2 = 160, just enough when both the
	// thumbnail and keyring.dat are there. With fewer files the resize adds unfilled slots at the
	// end; with map 0 listed once it cuts none off.
	const size_t count = listed.size() + 148 + maps.size();
	slots.resize(count);
	return flex_with_slots(title, slots);
}

Bytes save_title_prefix(const std::string& title) {
	Bytes out(80, 0);
	for (size_t i = 0; i < title.size() && i < 80; ++i) {
		out[i] = static_cast<uint8_t>(title[i]);
	}
	return out;
}

Bytes zip_save(const std::string& title, const std::vector<Zip_entry>& entries, const std::string& comment) {
	Bytes out = save_title_prefix(title);
	// 80 is the length of the title in front, which the zip's offsets have to take in.
	const Bytes zip = build_zip(entries, Zip_options{comment, 80});
	out.insert(out.end(), zip.begin(), zip.end());
	return out;
}

Bytes save_records(const std::vector<Save_record>& records, bool end_record) {
	Bytes out;
	for (const Save_record& r : records) {
		// One byte shorter than the name of a Flex entry: "monsnpcs.dat" fills all 12 with no NUL
		// behind it.
		for (size_t i = 0; i < 12; ++i) {
			out.push_back(i < r.name.size() ? static_cast<uint8_t>(r.name[i]) : 0);
		}
		put_u32_le(out, static_cast<uint32_t>(r.data.size()));
		out.insert(out.end(), r.data.begin(), r.data.end());
	}
	if (end_record) {
		// The end record is a name alone, without the size that follows the others.
		out.insert(out.end(), 12, 0);
	}
	return out;
}

std::vector<std::pair<std::string, Bytes>> zip_save_entries_of(int level, const Gamedat_tree& tree,
                                                               const std::vector<int>& maps, bool black_gate) {
	std::vector<std::pair<std::string, Bytes>> entries;
	auto add = [&](const std::string& name) {
		if (const Bytes* bytes = find(tree, name)) {
			entries.emplace_back(name, *bytes);
		}
	};
	// Level 1 keeps the tree's paths as entry names, folder included; any other level is packed as
	// records.
	if (level == 1) {
		for (const std::string& name : files_before_maps(black_gate)) {
			add(name);
		}
		for (const int map : maps) {
			for (int sc = 0; sc < 144; ++sc) {
				add(object_file(map, sc));
			}
		}
		return entries;
	}
	// These stay entries of their own. The 13 letters of friendbar.dat would not fit the name of a
	// record.
	for (const char* name : {"scrnshot.shp", "saveinfo.dat", "identity", "friendbar.dat"}) {
		add(name);
	}
	std::vector<Save_record> records;
	auto record = [&](const std::string& path, const std::string& name) {
		if (const Bytes* bytes = find(tree, path)) {
			records.push_back({name, *bytes});
		}
	};
	for (const std::string& name : listed_files(black_gate)) {
		record(name, name);
	}
	if (black_gate) {
		record("keyring.dat", "keyring.dat");
	}
	std::string entry = "GAMEDAT";
	for (const int map : maps) {
		// Records gather until a map other than 0 begins, so the listed files and map 0 share
		// "GAMEDAT". Map 0 must therefore come first in maps: behind map 1 its objects would land
		// in "map01".
		if (map != 0) {
			entries.emplace_back(entry, save_records(records));
			records.clear();
			entry = "map" + hex2(map);
		}
		for (int sc = 0; sc < 144; ++sc) {
			record(object_file(map, sc), "u7ireg" + hex2(sc));
		}
	}
	// The last entry has no following map to close it. A map without object files still gets its
	// entry, holding only the end record.
	entries.emplace_back(entry, save_records(records));
	return entries;
}

Bytes zip_save_of(int level, const std::string& title, const Gamedat_tree& tree, const std::vector<int>& maps,
                  bool black_gate) {
	std::vector<Zip_entry> entries;
	for (const auto& [name, bytes] : zip_save_entries_of(level, tree, maps, black_gate)) {
		Zip_entry e;
		e.name = name;
		e.data = bytes;
		e.deflate = true;
		entries.push_back(std::move(e));
	}
	// The title goes in twice: cut or padded in front of the zip, and whole as the zip's comment.
	return zip_save(title, entries, title);
}
} // namespace test_support
