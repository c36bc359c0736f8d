#ifndef LNTF_CONF_CONFIG_NODE_H
#define LNTF_CONF_CONFIG_NODE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One element of the engine's small markup format (configuration, mod
// descriptions, the notebook): a name, a text value and child elements.
// Comments and self-closing elements are kept as children so that a file
// written back looks like the one that was read.
class Config_node {
public:
	// Deeper nesting than this is not a settings file: the parser stops there
	// rather than recursing on whatever a hostile file holds.
	static constexpr int max_depth = 256;

	explicit Config_node(std::string node_name = {}) : name(std::move(node_name)) {}
	Config_node(const Config_node&) = delete;
	Config_node& operator=(const Config_node&) = delete;

	// Fills this node from text, starting just after its opening "<"; returns
	// with pos just after the element's end. Never fails on malformed text:
	// the answer is false only when the nesting bound cut the text short
	// (everything from the cut on is dropped).
	bool parse(std::string_view text, std::size_t& pos);

	Config_node* find(std::string_view key);
	const Config_node* find(std::string_view key) const;
	void set_at(std::string_view key, std::string_view new_value);
	void remove(std::string_view key, bool keep_children);

	std::string dump(int indent) const;
	std::string closing_name() const;

	void list_child_keys(const std::string& prefix, std::vector<std::string>& out, bool full_path) const;
	bool collect_values(std::vector<std::pair<std::string, std::string>>& out, const std::string& key,
	                    const std::string& prefix) const;
	void collect_all(std::vector<std::pair<std::string, std::string>>& out, const std::string& prefix) const;

	std::string name;
	std::string value;
	std::vector<std::unique_ptr<Config_node>> children;
	bool no_close_tag = false;

private:
	bool parse_at_depth(std::string_view text, std::size_t& pos, int depth);
	bool remove_at(std::string_view key, bool keep_children);
	void dump_into(std::string& out, int indent) const;
};

// The five special characters as entities; every writer of this format uses it.
std::string xml_escape(std::string_view text);

#endif
