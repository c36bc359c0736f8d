#ifndef LNTF_INPUT_OBJECT_TEXTS_H
#define LNTF_INPUT_OBJECT_TEXTS_H

#include <string>

class Game_object;
class Gump;

// How hints, menus and prompts name objects, so that every caller words
// them the same way.

// The item's name, with the key's quality where the shape counts one.
std::string item_display_name(const Game_object* obj);
// A counted part of a stack: "12 gold coins".
std::string counted_item_text(int count, const Game_object* obj);
// An object with the total of its contents.
std::string item_with_contents_text(int total, const Game_object* obj);
// What a container window shows, with the actor carrying it.
std::string gump_owner_text(const Gump* gump);

#endif
