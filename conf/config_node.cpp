/*
 * Parses, searches, edits and writes back trees of markup elements. The parser recurses once per
 * element and hands one cursor, pos, down by reference, so a child leaves it exactly where its
 * parent goes on. Lookups, changes and removals walk a slash-separated key through the child
 * lists, taking the first child whose name matches. Dumping rebuilds the tags from the stored
 * names and escapes the values. Parsing appends to the node's strings and children, so it has to
 * start on a node that holds nothing yet.
 */
#include "conf/config_node.h"

#include <iostream>

namespace {
bool ends_entity(char c) {
	return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_markup(char c) {
	return c == '<' || c == '>' || c == '&';
}

// Copies the run of plain bytes from pos on, so the parser does not grow its
// strings one byte at a time.
void append_run(std::string_view text, std::size_t& pos, std::string& out) {
	// Callers come here only on a byte that is not markup, so end moves at least once and their
	// loops always advance.
	std::size_t end = pos;
	while (end < text.size() && !is_markup(text[end])) {
		++end;
	}
	out.append(text.substr(pos, end - pos));
	pos = end;
}

// pos is at an "&". Only the five named entities are decoded; any other
// reference is kept byte for byte so it is written back as it was read.
void read_entity(std::string_view text, std::size_t& pos, std::string& out) {
	std::size_t end = pos + 1;
	while (end < text.size() && !ends_entity(text[end])) {
		++end;
	}
	// With no terminator before the end of the text, the remainder is kept raw and pos lands on
	// the end, which stops the caller's loop.
	if (end >= text.size()) {
		std::cerr << "Warning: configuration text ends inside the entity reference '" << text.substr(pos) << "'"
		          << std::endl;
		out.append(text.substr(pos));
		pos = text.size();
		return;
	}
	const std::string_view entity = text.substr(pos + 1, end - pos - 1);
	if (entity == "amp") {
		out += '&';
	} else if (entity == "lt") {
		out += '<';
	} else if (entity == "gt") {
		out += '>';
	} else if (entity == "quot") {
		out += '"';
	} else if (entity == "apos") {
		out += '\'';
	} else {
		// The count takes in the "&" and the terminator: for "&copy;" at pos 0, end is 5 and six
		// bytes are copied.
		out.append(text.substr(pos, end - pos + 1));
	}
	pos = end + 1;
}

bool is_blank_or_control(char c) {
	// The cast keeps bytes above 127 from comparing as negative, which would trim UTF-8 text.
	return static_cast<unsigned char>(c) <= 32;
}

void trim(std::string& s) {
	std::size_t first = 0;
	while (first < s.size() && is_blank_or_control(s[first])) {
		++first;
	}
	std::size_t last = s.size();
	while (last > first && is_blank_or_control(s[last - 1])) {
		--last;
	}
	// The tail goes first, since cutting the front would shift the index held in last.
	s.erase(last);
	s.erase(0, first);
}

// Both "/" tests look at the byte before the ">" just consumed.
bool slash_before_close(std::string_view text, std::size_t pos) {
	// For "a/>" pos is 3 once the ">" is consumed, so the byte tested is at index 1.
	return pos >= 2 && text[pos - 2] == '/';
}
} // namespace

bool Config_node::parse(std::string_view text, std::size_t& pos) {
	return parse_at_depth(text, pos, 0);
}

// The answer is false only when the nesting bound was hit, and each level then passes it straight
// up. Text that simply ends early still answers true with whatever was gathered.
bool Config_node::parse_at_depth(std::string_view text, std::size_t& pos, int depth) {
	const std::size_t n = text.size();
	auto parse_child = [&]() {
		if (depth + 1 > max_depth) {
			std::cerr << "Warning: configuration text nests elements deeper than " << max_depth
			          << " levels; the rest of it is ignored" << std::endl;
			// Moving pos to the end drops the rest of the text for every enclosing element too.
			pos = n;
			return false;
		}
		// The child joins the tree before it is parsed, so a parse that is cut short keeps what it
		// had read.
		children.push_back(std::make_unique<Config_node>());
		return children.back()->parse_at_depth(text, pos, depth + 1);
	};

	// The start tag: everything up to ">" is the name, attribute text included.
	while (pos < n && text[pos] != '>') {
		if (text[pos] == '<') {
			++pos;
			if (!parse_child()) {
				trim(value);
				return false;
			}
		} else if (text[pos] == '&') {
			read_entity(text, pos, value);
		} else {
			append_run(text, pos, name);
		}
	}
	if (pos >= n) {
		trim(value);
		return true;
	}
	++pos;
	if (slash_before_close(text, pos) || name.starts_with("!--")) {
		// The name keeps its trailing "/", which dump_into later uses to tell a self-closing
		// element. A comment ends at its first ">", whatever precedes it.
		no_close_tag = true;
		return true;
	}

	while (pos < n) {
		const char c = text[pos];
		if (c == '<') {
			if (pos + 1 < n && text[pos + 1] == '/') {
				// The closing tag's name is not checked against ours.
				const std::size_t close = text.find('>', pos + 2);
				// An unfinished closing tag swallows the rest of the text.
				pos = close == std::string_view::npos ? n : close + 1;
				break;
			}
			++pos;
			if (!parse_child()) {
				trim(value);
				return false;
			}
		} else if (c == '&') {
			read_entity(text, pos, value);
		} else if (c == '>') {
			++pos;
			if (slash_before_close(text, pos)) {
				no_close_tag = true;
				return true;
			}
		} else {
			append_run(text, pos, value);
		}
	}
	trim(value);
	return true;
}

namespace {
// A key's first element stands for the node the walk starts at; the element
// after it names the child to go on with.
struct Key_step {
	std::string_view rest;
	std::string_view head;
};

// For "config/video/scale" the rest is "video/scale" and the head "video"; a key with no slash
// left answers false, which ends the walk.
bool next_step(std::string_view key, Key_step& step) {
	const std::size_t slash = key.find('/');
	if (slash == std::string_view::npos) {
		return false;
	}
	step.rest = key.substr(slash + 1);
	step.head = step.rest.substr(0, step.rest.find('/'));
	return true;
}
} // namespace

// In a key with a slash the first element is never compared with this node's name. Each later one
// must match a child, and a missing child gives null.
const Config_node* Config_node::find(std::string_view key) const {
	const Config_node* node = this;
	Key_step step;
	while (next_step(key, step)) {
		const Config_node* next = nullptr;
		for (const auto& child : node->children) {
			if (child->name == step.head) {
				next = child.get();
				break;
			}
		}
		if (next == nullptr) {
			return nullptr;
		}
		node = next;
		key = step.rest;
	}
	// After at least one step this holds already, because the child was chosen by that name; it
	// decides only for a key without a slash.
	return node->name == key ? node : nullptr;
}

Config_node* Config_node::find(std::string_view key) {
	// The cast is sound because this overload runs on a node that is not const.
	return const_cast<Config_node*>(static_cast<const Config_node*>(this)->find(key));
}

void Config_node::set_at(std::string_view key, std::string_view new_value) {
	Config_node* node = this;
	Key_step step;
	while (next_step(key, step)) {
		Config_node* next = nullptr;
		for (const auto& child : node->children) {
			if (child->name == step.head) {
				next = child.get();
				break;
			}
		}
		if (next == nullptr) {
			// Missing elements are created along the way, each with an empty value.
			node->children.push_back(std::make_unique<Config_node>(std::string(step.head)));
			next = node->children.back().get();
		}
		node = next;
		key = step.rest;
	}
	// A key without a slash that is not this node's name changes nothing.
	if (node->name == key) {
		node->value = new_value;
	}
}

void Config_node::remove(std::string_view key, bool keep_children) {
	remove_at(key, keep_children);
}

// Answers whether the key named a node, so that an empty element on the way to
// a key that is not there is left alone.
bool Config_node::remove_at(std::string_view key, bool keep_children) {
	Key_step step;
	if (!next_step(key, step)) {
		if (name != key) {
			return false;
		}
		// With keep_children only the value goes, so an element that still has children survives
		// the pruning in its parent's call.
		value.clear();
		if (!keep_children) {
			children.clear();
		}
		return true;
	}
	for (auto it = children.begin(); it != children.end(); ++it) {
		if ((*it)->name == step.head) {
			if (!(*it)->remove_at(step.rest, keep_children)) {
				return false;
			}
			// Pruning happens as the recursion unwinds: removing "config/a/b" also drops "a" if it
			// is left without value and children. The starting node itself is only emptied, never
			// erased.
			if ((*it)->value.empty() && (*it)->children.empty()) {
				// The erase invalidates it, so the loop must be left right after.
				children.erase(it);
			}
			return true;
		}
	}
	return false;
}

std::string Config_node::closing_name() const {
	// Attribute text is part of the name, so the closing tag takes only what stands before the
	// first space.
	return name.substr(0, name.find(' '));
}

std::string Config_node::dump(int indent) const {
	std::string out;
	dump_into(out, indent);
	return out;
}

void Config_node::dump_into(std::string& out, int indent) const {
	out.append(static_cast<std::size_t>(indent), ' ');
	out += '<';
	out += name;
	out += '>';
	// A self-closing element is complete at this point.
	if (name.ends_with('/')) {
		return;
	}
	for (const auto& child : children) {
		out += '\n';
		child->dump_into(out, indent + 2);
	}
	// A declaration-like element took the rest of its document as content, so
	// it gets no closing tag of its own.
	const bool declaration = name.starts_with('?');
	if (!value.empty()) {
		out += xml_escape(value);
		if (declaration) {
			return;
		}
	} else {
		if (declaration) {
			return;
		}
		// Without a value the closing tag gets its own line at the element's indent; with one it
		// follows the value directly.
		out += '\n';
		out.append(static_cast<std::size_t>(indent), ' ');
	}
	if (no_close_tag) {
		return;
	}
	out += "</";
	out += closing_name();
	out += '>';
}

void Config_node::list_child_keys(const std::string& prefix, std::vector<std::string>& out, bool full_path) const {
	for (const auto& child : children) {
		out.push_back(full_path ? prefix + "/" + child->name : child->name);
	}
}

bool Config_node::collect_values(std::vector<std::pair<std::string, std::string>>& out, const std::string& key,
                                 const std::string& prefix) const {
	// Every path below here starts with prefix, so one already longer than the key cannot match
	// and the branch is skipped.
	if (key.size() < prefix.size() || name.starts_with('!')) {
		return false;
	}
	const std::string full = prefix + name;
	if (full == key) {
		for (const auto& child : children) {
			if (!child->name.starts_with('!')) {
				// The empty prefix makes the reported paths start at the child's name: below
				// "config/mods" they read "a", then "a/title". The matched node's own value is not
				// reported.
				child->collect_all(out, std::string());
			}
		}
		return true;
	}
	const std::string child_prefix = full + "/";
	for (const auto& child : children) {
		if (child->collect_values(out, key, child_prefix)) {
			return true;
		}
	}
	return false;
}

void Config_node::collect_all(std::vector<std::pair<std::string, std::string>>& out, const std::string& prefix) const {
	// A parent is listed before its children, even when its value is empty.
	out.emplace_back(prefix + name, value);
	const std::string child_prefix = prefix + name + "/";
	for (const auto& child : children) {
		child->collect_all(out, child_prefix);
	}
}

std::string xml_escape(std::string_view text) {
	std::string out;
	out.reserve(text.size());
	for (const char c : text) {
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		case '\'':
			out += "&apos;";
			break;
		default:
			out += c;
		}
	}
	return out;
}
