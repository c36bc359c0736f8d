// A stand-in map editor: connects through the engine's port file, sends a
// script of frames and prints the replies it gets.
//
//   editor_client <port file> <step>...
//
// A step "T" or "T:HEX" sends a frame of type T (decimal) with the payload
// given in hex digits; "!HEX" sends the bytes as they stand, whatever frame
// they make (a hostile editor's); "?N" waits for N replies and prints each
// as "reply <type> <length>", a status record also as its fields and any
// other payload in hex digits after the length; "?=T" prints the replies up
// to and with the first of type T; "?~T" reads the replies up to the first
// of type T without a word and prints that one. "@FILE" takes the steps of
// the file, one a line ('#' starts a comment line; blank lines are
// skipped), as if they stood there. The exit code is 0 when every step
// worked, 1 when the connection failed, 2 when a step failed.
#include "platform/local_socket.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {
bool parse_hex(const std::string& text, std::vector<unsigned char>& out) {
	if (text.size() % 2 != 0) {
		return false;
	}
	for (size_t i = 0; i < text.size(); i += 2) {
		char* end = nullptr;
		const std::string pair = text.substr(i, 2);
		const long v = std::strtol(pair.c_str(), &end, 16);
		if (end != pair.c_str() + 2) {
			return false;
		}
		out.push_back(static_cast<unsigned char>(v));
	}
	return true;
}

// The type of the reply read, or -1. Printed unless only the type `only`
// is to be printed and the reply is of another.
int print_reply(int only = -1) {
	// A generous bound for a loaded machine; the engine answers in its next pass.
	if (platform::socket_wait_readable(editor_get_client_socket(), 20000) != 1) {
		std::cout << "no reply" << std::endl;
		return -1;
	}
	unsigned char buffer[editor_max_payload];
	int type = -1;
	const int length = editor_receive_message(&editor_client_state, type, buffer, editor_max_payload);
	if (length < 0) {
		std::cout << "no reply" << std::endl;
		return -1;
	}
	if (only >= 0 && type != only) {
		return type;
	}
	std::cout << "reply " << type << " " << length;
	if (type != editor_msg_status && length > 0) {
		std::cout << " ";
		for (int i = 0; i < length; i++) {
			char digits[3];
			std::snprintf(digits, sizeof digits, "%02x", buffer[i]);
			std::cout << digits;
		}
	}
	std::cout << std::endl;
	Editor_status_fields status;
	if (type == editor_msg_status && decode_status_record(buffer, length, status)) {
		std::cout << "status edit_lift=" << status.edit_lift << " skip_lift=" << status.skip_lift
		          << " map_edit=" << status.map_edit << " tile_grid=" << status.tile_grid
		          << " modified=" << status.modified << " edit_mode=" << status.edit_mode << std::endl;
	}
	return type;
}

// The steps of the command line, those of its "@FILE" steps in their place.
bool gather_steps(int argc, char** argv, std::vector<std::string>& steps) {
	for (int i = 2; i < argc; i++) {
		const std::string step = argv[i];
		if (step.empty() || step[0] != '@') {
			steps.push_back(step);
			continue;
		}
		std::ifstream in(step.substr(1));
		if (!in) {
			std::cerr << "cannot read " << step.substr(1) << std::endl;
			return false;
		}
		for (std::string line; std::getline(in, line);) {
			if (!line.empty() && line[0] != '#') {
				steps.push_back(line);
			}
		}
	}
	return true;
}

// Replies up to and with the first of the type; with quiet only that one
// is printed.
bool replies_up_to(int wanted, bool quiet) {
	for (int got = -2; got != wanted;) {
		got = print_reply(quiet ? wanted : -1);
		if (got < 0) {
			return false;
		}
	}
	return true;
}
} // namespace

int main(int argc, char** argv) {
	if (argc < 2) {
		std::cerr << "usage: editor_client <port file> <step>..." << std::endl;
		return 2;
	}
	std::vector<std::string> steps;
	if (!gather_steps(argc, argv, steps)) {
		return 2;
	}
	if (!editor_client_connect(argv[1])) {
		return 1;
	}
	std::cout << "connected" << std::endl;
	for (const std::string& step : steps) {
		if (step.size() > 1 && step[0] == '?' && (step[1] == '=' || step[1] == '~')) {
			if (!replies_up_to(std::atoi(step.c_str() + 2), step[1] == '~')) {
				return 2;
			}
			continue;
		}
		if (!step.empty() && step[0] == '?') {
			const int count = std::atoi(step.c_str() + 1);
			for (int n = 0; n < count; n++) {
				if (print_reply() < 0) {
					return 2;
				}
			}
			continue;
		}
		std::vector<unsigned char> bytes;
		if (!step.empty() && step[0] == '!') {
			if (!parse_hex(step.substr(1), bytes)) {
				std::cerr << "bad step " << step.substr(0, 40) << std::endl;
				return 2;
			}
			if (!platform::socket_send_all(editor_get_client_socket(), bytes.data(), bytes.size(), 20000)) {
				std::cout << "send failed" << std::endl;
				return 2;
			}
			continue;
		}
		const size_t colon = step.find(':');
		if (colon != std::string::npos && !parse_hex(step.substr(colon + 1), bytes)) {
			std::cerr << "bad step " << step.substr(0, 40) << std::endl;
			return 2;
		}
		const int type = std::atoi(step.substr(0, colon).c_str());
		if (editor_send_message(editor_client_state, type, bytes.data(), static_cast<int>(bytes.size())) != 0) {
			std::cout << "send failed" << std::endl;
			return 2;
		}
	}
	editor_close_all();
	return 0;
}
