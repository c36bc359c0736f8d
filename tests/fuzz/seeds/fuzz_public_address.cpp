// Answers to "GET /ip": an address, a refusal, an IPv6 address, a body too
// long and one that is no address.
#include "seeds.h"

namespace {
std::vector<fuzz_seeds::Seed> answers() {
	const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n";
	return {fuzz_seeds::of_text(ok + "203.0.113.7\n"),
	        fuzz_seeds::of_text("HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\nnot here"),
	        fuzz_seeds::of_text(ok + "2001:db8::1\n"),
	        fuzz_seeds::of_text(ok + std::string(46, '1')),
	        fuzz_seeds::of_text(ok + "dead.beef\r\n")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_public_address, answers);
