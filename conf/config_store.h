#ifndef LNTF_CONF_CONFIG_STORE_H
#define LNTF_CONF_CONFIG_STORE_H

#include "conf/config_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A settings file held as a Config_node tree, addressed by key paths such as
// "config/video/scale". Every value is text: booleans read true for "yes" (any
// case) or "1", integers as decimal text. The same class reads the other files
// of the format (mod descriptions, the notebook).
class Config_store {
public:
	explicit Config_store(std::string root_name = "config");
	Config_store(const Config_store&) = delete;
	Config_store& operator=(const Config_store&) = delete;

	// A bare name is looked for under "<CONFIG>/" (an old copy in the working
	// folder is copied there once); then as read_file.
	bool read_config_file(const std::string& file_name, const std::string& root_name = {});
	// Reads the file into a fresh tree and binds the store to it, so that
	// write_back creates or replaces it. A file that is there but cannot be
	// read or is not in this format leaves the store unbound: it is never
	// overwritten with what little could be made of it.
	bool read_file(const std::string& file_name, const std::string& root_name = {});
	void reset_root(const std::string& root_name = {});
	// False (with a line on standard error) when the text does not begin with
	// an element or nests too deep to be read whole.
	bool parse_text(std::string_view text);
	// Writes the tree to the bound file: to the file a link ends at, never
	// over the link; through a new temporary beside it, renamed over it, or in
	// place when the file has other names, another owner, or a folder closed
	// to new files. A file its user may not write is reported and left alone.
	// False when the tree did not reach the file: no file bound, or the write
	// failed, so that a caller never shows a lost save as done.
	bool write_back();

	void get_string(const std::string& key, std::string& out, const std::string& default_value) const;
	void get_string_cstr(const char* key, std::string& out, const char* default_value) const;
	void get_string_default_cstr(const std::string& key, std::string& out, const char* default_value) const;
	void get_bool(const std::string& key, bool& out, bool default_value) const;
	void get_bool_cstr(const char* key, bool& out, bool default_value) const;
	void get_int(const std::string& key, int32_t& out, int32_t default_value) const;
	void get_int_cstr(const char* key, int32_t& out, int32_t default_value) const;
	// The number at the key held to low .. high (the default when the key is
	// missing, which must lie in the range): the one read of a numeric
	// setting that later sums and products rely on.
	int32_t get_int_in_range(const std::string& key, int32_t default_value, int32_t low, int32_t high) const;
	bool has_key(const std::string& key) const;

	void set_string_for_key(const std::string& key, const std::string& value, bool write_out);
	void set_string_value(const char* key, const std::string& value, bool write_out);
	void set_string(const char* key, const char* value, bool write_out);
	void set_int_for_key(const std::string& key, int32_t value, bool write_out);
	void set_int(const char* key, int32_t value, bool write_out);
	void remove_key(const std::string& key, bool write_out);

	std::vector<std::string> list_child_keys(const std::string& key, bool full_path = false) const;
	std::vector<std::string> list_child_keys_cstr(const char* key, bool full_path = false) const;
	void get_subkey_values(const std::string& key, std::vector<std::pair<std::string, std::string>>& out) const;

	const std::string& get_filename() const { return filename; }
	bool is_bound_to_file() const { return bound_to_file; }
	Config_node& get_root() { return *root; }

private:
	bool refuse_file(const std::string& why);

	std::unique_ptr<Config_node> root;
	std::string root_name;
	std::string filename;
	bool bound_to_file = false;
};

// The engine's own settings; made by the start-up, null before it.
extern Config_store* config;

#endif
