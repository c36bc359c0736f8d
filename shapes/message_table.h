#ifndef LNTF_SHAPES_MESSAGE_TABLE_H
#define LNTF_SHAPES_MESSAGE_TABLE_H

#include <cstdint>
#include <string_view>

// The numbered texts the engine shows: item names (one per shape of the main
// shape archive), messages (the game's 256, then the engine's own from index
// 256) and misc names. A message's number is its index plus 1024.
//
// Texts handed out stay valid until their own element is set again or the
// table is cleared or reloaded; growing a list never moves the others.
namespace Message_table {
// "Missing String" for an index past the end of its list.
const char* message_text(uint32_t index);
const char* item_name(uint32_t shape);
const char* misc_name(uint32_t index);

int64_t message_count();
int64_t item_name_count();
int64_t misc_name_count();

// Rises whenever the texts change under their holders (clear, load, set_...),
// so caches of texts can tell that they must fetch again.
int32_t reload_count();

// Grow the list to index + 1 when needed, then store a copy of the text.
void set_item_name(uint32_t index, std::string_view text);
void set_message(uint32_t index, std::string_view text);
void set_misc_name(uint32_t index, std::string_view text);

void clear();

// Empties and refills the table for the game being started. language: 0
// English, 1 French, 2 German, 3 Spanish. font_map_choice is handed to the
// text converter of every message file read.
void load(bool serpent_isle, bool expansion, bool serpent_beta, int language, bool font_map_choice);

// Writes the whole table to <PATCH>/textmsg.txt in the form load reads back.
void write_textmsg();
} // namespace Message_table

#endif
