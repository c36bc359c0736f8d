/*
 * Holds the name, sex and skin chosen for a new game's Avatar in one shared record, which the
 * setters fill, the getters read and the clear functions reset one choice at a time.
 */
#include "gamemgr/new_avatar.h"

#include "actors/npc_record.h"

namespace {
struct New_avatar {
	std::string name;
	int sex = -1;
	int skin = -1;
};

// Built on first use, so no other file's static initialisation can reach it too early.
New_avatar& chosen() {
	static New_avatar avatar;
	return avatar;
}
} // namespace

const char* get_new_avatar_name() {
	return chosen().name.empty() ? nullptr : chosen().name.c_str();
}

int get_new_avatar_sex() {
	return chosen().sex;
}

int get_new_avatar_skin() {
	return chosen().skin;
}

void set_new_avatar_name(const std::string& name) {
	constexpr size_t longest_name = 31;
	chosen().name = name.substr(0, longest_name);
}

void set_new_avatar_sex(int sex) {
	chosen().sex = sex;
}

void set_new_avatar_skin(int skin) {
	chosen().skin = skin;
}

void set_new_avatar(const std::string& name, int sex, int skin) {
	set_new_avatar_name(name);
	set_new_avatar_sex(sex);
	set_new_avatar_skin(skin);
}

void clear_new_avatar_name() {
	chosen().name.clear();
	npc_first_load = false;
}

void clear_new_avatar_sex() {
	chosen().sex = -1;
}

void clear_new_avatar_skin() {
	chosen().skin = -1;
}
