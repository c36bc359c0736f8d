// The least form of the lobby-address rules the lobby links need; the
// public-address query itself comes with its own change.
#include "friend/public_address.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
bool is_lobby_code(const std::string& text) {
	std::string t = text;
	while (!t.empty() && isspace((unsigned char)t.back())) t.pop_back();
	size_t i = 0;
	while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
	if (i == t.size()) return false;
	size_t n = 0;
	while (i + n < t.size() && isalpha((unsigned char)t[i + n])) ++n;
	if (n < 2 || i + n == t.size()) return false;
	i += n;
	if (t[i] == '-' || t[i] == ' ') ++i;
	size_t d = 0;
	while (i + d < t.size() && isdigit((unsigned char)t[i + d])) ++d;
	return d >= 1 && d <= 4 && i + d == t.size();
}
std::string normalise_lobby_url(const std::string& address, std::string& failure_text) {
	std::string a = address;
	while (!a.empty() && (a.back() == '/' || isspace((unsigned char)a.back()))) a.pop_back();
	if (a.find("://") == std::string::npos) a = "wss://" + a;
	if (a.rfind("wss://", 0) == 0) return a;
	for (const char* p : {"ws://127.0.0.1", "ws://localhost", "ws://[::1]"}) {
		std::string s = p;
		if (a.rfind(s, 0) == 0 && (a.size() == s.size() || a[s.size()] == ':')) return a;
	}
	failure_text = "The lobby address must start with wss://";
	return {};
}
static bool started = false;
void init_network_logging() { started = true; }
bool network_logging_started() { return started; }
std::string ca_bundle_path() {
	const char* e = getenv("RTC_CA_FILE");
	if (e) { if (FILE* f = fopen(e, "r")) { fclose(f); return e; } }
	return {};
}
