// Lobby messages of every kind, each as the host's and as the guest's, and
// a binary frame.
#include "seeds.h"

namespace {
// Each text is paired with two role bytes, so eight texts give sixteen seeds, and one more with
// head byte 1 makes seventeen.
std::vector<fuzz_seeds::Seed> messages() {
	const char* const texts[] = {
	    R"({"type":"code","code":"WOLF-1234","ice":[{"urls":"stun:127.0.0.1:3478"},{"urls":["turn:127.0.0.1:3478?transport=udp"],"username":"u","credential":"p"}]})",
	    R"({"type":"guest","id":7})",
	    R"({"type":"signal","from":7,"data":{"sdp":"v=0\r\n","kind":"offer"}})",
	    R"({"type":"signal","data":{"candidate":"candidate:1 1 UDP 1 127.0.0.1 9 typ host","mid":"0"}})",
	    R"({"type":"left","id":7})",
	    R"({"type":"joined","id":3,"ice":{"urls":"turns:relay.example"}})",
	    R"({"type":"closed"})",
	    R"({"type":"error","message":"Room\tfull"})",
	};
	std::vector<fuzz_seeds::Seed> seeds;
	for (const char* text : texts) {
		for (const char role : {'\0', '\2'}) {
			// The role goes in through the count-and-character constructor because a string
			// literal that begins with a zero byte would convert to an empty string and lose it.
			seeds.push_back(fuzz_seeds::of_text(std::string(1, role) + text));
		}
	}
	// Head byte 1 stays out of the loop, so it is tried with the first text alone.
	seeds.push_back(fuzz_seeds::of_text(std::string(1, '\1') + texts[0]));
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_lobby_message, messages);
