#include "shapes/message_table.h"

#include <deque>
#include <string>

namespace {
const char missing_string[] = "Missing String";

// A deque, so that growing a list keeps every other element (and the text
// pointers handed out for it) where it is.
using Text_list = std::deque<std::string>;

struct Table {
	Text_list item_names;
	Text_list messages;
	Text_list misc_names;
	int32_t reloads = 0;
};

Table& table() {
	static Table instance;
	return instance;
}

const char* lookup(const Text_list& list, uint32_t index) {
	return index < list.size() ? list[index].c_str() : missing_string;
}

void store(Text_list& list, uint32_t index, std::string_view text) {
	if (index >= list.size()) {
		list.resize(static_cast<size_t>(index) + 1);
	}
	list[index].assign(text.data(), text.size());
}
}  // namespace

namespace Message_table {
const char* message_text(uint32_t index) { return lookup(table().messages, index); }
const char* item_name(uint32_t shape) { return lookup(table().item_names, shape); }
const char* misc_name(uint32_t index) { return lookup(table().misc_names, index); }

int64_t message_count() { return static_cast<int64_t>(table().messages.size()); }
int64_t item_name_count() { return static_cast<int64_t>(table().item_names.size()); }
int64_t misc_name_count() { return static_cast<int64_t>(table().misc_names.size()); }

int32_t reload_count() { return table().reloads; }

// Setting an element replaces the text a holder may still point at, so the
// holders that cache (the message objects) are told through the reload count.
void set_item_name(uint32_t index, std::string_view text) {
	store(table().item_names, index, text);
	++table().reloads;
}

void set_message(uint32_t index, std::string_view text) {
	store(table().messages, index, text);
	++table().reloads;
}

void set_misc_name(uint32_t index, std::string_view text) {
	store(table().misc_names, index, text);
	++table().reloads;
}

void clear() {
	Table& t = table();
	++t.reloads;
	t.item_names.clear();
	t.messages.clear();
	t.misc_names.clear();
}
}  // namespace Message_table
