/*
 * Checks a feed for a newer build and, in the interactive check, downloads it and keeps it only
 * once its signature verifies. Setters fill one shared Updater; updater_init then tests the feed
 * and key, makes the transport and may start the automatic check on a worker. Both checks go
 * through read_feed and compare build numbers, and the checking mutex lets one run at a time.
 * Transfers run through an Update_transport, by default libcurl. Configure before updater_init,
 * and call updater_cleanup before the program ends, since destroying a worker that is still
 * joinable terminates it.
 */
#include "platform/update_check.h"

#include "platform/appcast.h"
#include "platform/shared_library.h"

#include <SDL3/SDL.h>
#include <atomic>
#include <charconv>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <openssl/evp.h>
#include <thread>
#include <vector>

namespace platform {
namespace {
constexpr uint64_t feed_limit = 1024 * 1024;
// Ed25519 checks the whole file at once, so it is read into memory.
constexpr uint64_t download_limit = uint64_t{1} << 30;
constexpr size_t key_size = 32;
constexpr size_t signature_size = 64;

// libcurl and OpenSSL's libcrypto are not linked: they and the many
// libraries they need are loaded when the update check first reaches the
// network or checks a download, so that the program starts without them.
// The headers give the functions' types.
struct Curl_api {
	decltype(&::curl_global_init) global_init = nullptr;
	decltype(&::curl_easy_init) easy_init = nullptr;
	decltype(&::curl_easy_setopt) easy_setopt = nullptr;
	decltype(&::curl_easy_perform) easy_perform = nullptr;
	decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
	decltype(&::curl_easy_strerror) easy_strerror = nullptr;

	bool bind(const Shared_library& lib) {
		return lib.bind(global_init, "curl_global_init") && lib.bind(easy_init, "curl_easy_init") &&
		       lib.bind(easy_setopt, "curl_easy_setopt") && lib.bind(easy_perform, "curl_easy_perform") &&
		       lib.bind(easy_cleanup, "curl_easy_cleanup") && lib.bind(easy_strerror, "curl_easy_strerror");
	}
};

struct Crypto_api {
	decltype(&::EVP_PKEY_new_raw_public_key) pkey_new_raw_public_key = nullptr;
	decltype(&::EVP_PKEY_free) pkey_free = nullptr;
	decltype(&::EVP_MD_CTX_new) md_ctx_new = nullptr;
	decltype(&::EVP_MD_CTX_free) md_ctx_free = nullptr;
	decltype(&::EVP_DigestVerifyInit) digest_verify_init = nullptr;
	decltype(&::EVP_DigestVerify) digest_verify = nullptr;

	bool bind(const Shared_library& lib) {
		return lib.bind(pkey_new_raw_public_key, "EVP_PKEY_new_raw_public_key") &&
		       lib.bind(pkey_free, "EVP_PKEY_free") && lib.bind(md_ctx_new, "EVP_MD_CTX_new") &&
		       lib.bind(md_ctx_free, "EVP_MD_CTX_free") && lib.bind(digest_verify_init, "EVP_DigestVerifyInit") &&
		       lib.bind(digest_verify, "EVP_DigestVerify");
	}
};

// The library bound once for the program; null when it is missing or lacks
// a function.
template <class Api> const Api* bound_library(const std::vector<std::string>& names) {
	// There is one static for each Api, so the names of the first call decide. A failure is
	// remembered as well: a library installed later is not picked up until the program restarts,
	// and the message is printed once. Concurrent first calls wait for the one that runs the
	// lambda.
	static const Api* const api = [&names]() -> const Api* {
		std::string error;
		const Shared_library* lib = Shared_library::open_kept(names, error);
		static Api functions;
		if (lib == nullptr || !functions.bind(*lib)) {
			std::cerr << "Update check: " << names.front() << " cannot be loaded" << (lib == nullptr ? " (" + error + ")" : "")
			          << std::endl;
			return nullptr;
		}
		return &functions;
	}();
	return api;
}

const Curl_api* curl_library() {
	return bound_library<Curl_api>({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"});
}

const Crypto_api* crypto_library() {
	return bound_library<Crypto_api>({"libcrypto.so.3", "libcrypto.so"});
}

// Each fetch sets up its own curl handle, so the object's only state is the agent text and the
// stop flag. The flag is never cleared: after stop, fetching again takes a new transport.
class Curl_transport : public Update_transport {
public:
	explicit Curl_transport(std::string agent) : agent_(std::move(agent)) {}

	bool fetch(const std::string& url, uint64_t limit, const std::function<bool(const char*, size_t)>& sink,
	           std::string& error) override {
		if (stopped_) {
			error = "the update check is stopping";
			return false;
		}
		const Curl_api* api = curl_library();
		if (api == nullptr) {
			error = "libcurl is not installed";
			return false;
		}
		CURL* curl = api->easy_init();
		if (curl == nullptr) {
			error = "no transfer could be set up";
			return false;
		}
		Transfer transfer{&sink, limit, 0, false, this};
		char message[CURL_ERROR_SIZE] = {};
		api->easy_setopt(curl, CURLOPT_URL, url.c_str());
		api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
		// A feed on the net must not send us to a file of this machine.
		api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
		// The numbers carry an L since the call is variadic and libcurl reads these options as
		// long; a plain int would be undefined behaviour.
		api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
		api->easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
		api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
		// With the next line: less than one byte a second for 30 seconds ends the transfer. Total
		// time has no cap, so a slow but moving download can finish.
		api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
		api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
		api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
		api->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
		api->easy_setopt(curl, CURLOPT_USERAGENT, agent_.c_str());
		api->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
		// libcurl can apply this early when the size is announced, but takes 0 as no limit;
		// on_data counts what arrives and holds the limit in either case.
		api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
		api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
		api->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
		// libcurl calls the progress function only with this option off; otherwise stop would not
		// interrupt a running transfer.
		api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
		api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
		api->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
		const CURLcode result = api->easy_perform(curl);
		api->easy_cleanup(curl);
		if (result == CURLE_OK) {
			return true;
		}
		// A refusal in on_data comes back as a plain write error, so the flag is what tells too
		// much data from a sink that failed.
		if (transfer.over_limit || result == CURLE_FILESIZE_EXCEEDED) {
			error = "more than " + std::to_string(limit) + " bytes";
		} else {
			error = message[0] != 0 ? message : api->easy_strerror(result);
		}
		return false;
	}

	void stop() override { stopped_ = true; }

private:
	struct Transfer {
		const std::function<bool(const char*, size_t)>* sink;
		uint64_t limit;
		uint64_t received;
		bool over_limit;
		Curl_transport* transport;
	};

	static size_t on_data(char* data, size_t size, size_t count, void* user) {
		auto* t = static_cast<Transfer*>(user);
		const size_t n = size * count;
		// The subtraction cannot wrap, since received never exceeds limit. With a limit of 1000
		// and 900 received, 100 more bytes pass, while 101 are refused before the sink sees them;
		// returning 0 for them makes libcurl abort.
		if (n > t->limit - t->received) {
			t->over_limit = true;
			return 0;
		}
		t->received += n;
		return (*t->sink)(data, n) ? n : 0;
	}

	static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
		return static_cast<Transfer*>(user)->transport->stopped_ ? 1 : 0;
	}

	std::string agent_;
	std::atomic<bool> stopped_{false};
};

// Only the Yes button carries id 1. No, OK and the starting value are 0, so a notice or a box that
// cannot be shown comes back false.
bool default_prompt(const std::string& title, const std::string& text, bool question) {
	const SDL_MessageBoxButtonData yes_no[] = {
	    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
	    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
	};
	const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
	SDL_MessageBoxData box{};
	box.flags = SDL_MESSAGEBOX_INFORMATION;
	box.title = title.c_str();
	box.message = text.c_str();
	box.numbuttons = question ? 2 : 1;
	box.buttons = question ? yes_no : ok;
	int pressed = 0;
	// No window system (a dummy driver) answers no.
	return SDL_ShowMessageBox(&box, &pressed) && pressed == 1;
}

// The two mutexes have one order: checking first, then lock, taken briefly inside it through
// transport_of. Taking checking while holding lock could deadlock.
struct Updater {
	std::mutex lock; // the configuration
	std::mutex checking; // one check at a time
	std::string feed;
	std::string key; // the decoded bytes
	std::string company, name, version, build;
	bool automatic = false;
	bool (*can_shutdown)() = nullptr;
	void (*shutdown_request)() = nullptr;
	std::string download_folder;
	std::shared_ptr<Update_transport> transport;
	Update_prompt prompt = default_prompt;
	std::thread worker;
	bool started = false;
};

Updater& updater() {
	static Updater u;
	return u;
}

// Reads the leading digits and leaves 0 when there are none or the value overflows: "120" and
// "120b" both give 120, an empty text gives 0, and then a feed with a positive build counts as
// newer.
int64_t our_build(const Updater& u) {
	int64_t build = 0;
	std::from_chars(u.build.data(), u.build.data() + u.build.size(), build);
	return build;
}

std::string title_of(const Updater& u, const std::string& version, int64_t build) {
	return u.name + " " + version + " (build " + std::to_string(build) + ")";
}

// Makes the network transport on first need unless one was set. The agent text is built at that
// moment, as in "Name/1.2 (build 120)", so later changes to name, version or build do not reach
// it.
std::shared_ptr<Update_transport> transport_of(Updater& u) {
	std::lock_guard guard(u.lock);
	if (!u.transport) {
		u.transport = make_network_transport(u.name + "/" + u.version + " (build " + u.build + ")");
	}
	return u.transport;
}

std::optional<Appcast_item> read_feed(Updater& u, std::string& error) {
	std::string feed;
	auto transport = transport_of(u);
	if (!transport->fetch(u.feed, feed_limit, [&](const char* data, size_t n) { feed.append(data, n); return true; },
	                      error)) {
		error = "cannot read the feed " + u.feed + ": " + error;
		return std::nullopt;
	}
	return read_appcast(feed, error);
}

void automatic_check() {
	Updater& u = updater();
	std::lock_guard one(u.checking);
	std::string error;
	const auto item = read_feed(u, error);
	if (!item) {
		std::cout << "Update check failed: " << error << std::endl;
	} else if (item->build > our_build(u)) {
		std::cout << "Update check: " << title_of(u, item->version, item->build) << " is available from " << item->url
		          << std::endl;
	} else {
		std::cout << "Update check: " << title_of(u, u.version, our_build(u)) << " is up to date" << std::endl;
	}
}

// The last part of the address's path, of safe characters only.
std::string download_name(const std::string& url) {
	// Without a query find_first_of gives npos, which keeps the whole text; without a slash
	// find_last_of gives npos, and npos + 1 is 0, which keeps it too. "files/app 1.2.zip?x=1"
	// becomes "app1.2.zip".
	std::string path = url.substr(0, url.find_first_of("?#"));
	path = path.substr(path.find_last_of('/') + 1);
	std::string name;
	for (char c : path) {
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
		    c == '_') {
			name.push_back(c);
		}
	}
	// Catches a path that ends in a slash, and names such as ".." that the character filter lets
	// through.
	if (name.empty() || name[0] == '.') {
		name = "update.bin";
	}
	return name;
}

// The file, downloaded and verified, or empty with the reason in error.
std::string download(Updater& u, const Appcast_item& item, std::string& error) {
	namespace fs = std::filesystem;
	if (item.length > download_limit) {
		error = "the feed announces " + std::to_string(item.length) + " bytes, more than an update may have";
		return {};
	}
	std::error_code ec;
	fs::create_directories(u.download_folder, ec);
	const fs::path target = fs::path(u.download_folder) / download_name(item.url);
	// Data goes to a .part name first, so the final name is given only to a file that passed the
	// length and signature checks.
	const fs::path part = target.string() + ".part";
	fs::remove(part, ec);
	bool written = false;
	{
		std::ofstream out(part, std::ios::binary | std::ios::trunc);
		if (!out) {
			error = "cannot write " + part.string();
			return {};
		}
		auto transport = transport_of(u);
		written = transport->fetch(
		    item.url, item.length,
		    [&](const char* data, size_t n) { return static_cast<bool>(out.write(data, static_cast<std::streamsize>(n))); },
		    error);
		// Closing flushes the last buffered bytes, so a full disk may show up only here; that is
		// why fail is asked afterwards.
		out.close();
		written = written && !out.fail();
	}
	// Whatever fails from here leaves nothing behind.
	if (!written) {
		error = "the download from " + item.url + " failed: " + error;
	} else if (fs::file_size(part, ec) != item.length || ec) {
		// The fetch limit stops a body that is too long, and this finds one too short: of 1000
		// announced bytes, 1001 fail in the fetch and 999 fail here.
		error = "the download from " + item.url + " is " + std::to_string(fs::file_size(part, ec)) +
		        " bytes, not the " + std::to_string(item.length) + " the feed announces";
		written = false;
	} else if (!verify_update_signature(part.string(), item.signature, u.key)) {
		error = "the signature of " + target.filename().string() + " does not verify";
		written = false;
	}
	if (!written) {
		fs::remove(part, ec);
		return {};
	}
	fs::rename(part, target, ec);
	if (ec) {
		error = "cannot name the download " + target.string() + ": " + ec.message();
		fs::remove(part, ec);
		return {};
	}
	return target.string();
}
} // namespace

std::unique_ptr<Update_transport> make_network_transport(const std::string& user_agent) {
	static std::once_flag global;
	// curl_global_init must come before the first handle, and older libcurl releases do not make
	// it thread-safe, so it runs once. Without libcurl the transport is still made, and its fetch
	// reports the reason.
	std::call_once(global, [] {
		if (const Curl_api* api = curl_library()) {
			api->global_init(CURL_GLOBAL_DEFAULT);
		}
	});
	return std::make_unique<Curl_transport>(user_agent);
}

void updater_set_appcast_url(const std::string& url) {
	std::lock_guard guard(updater().lock);
	updater().feed = url;
}

void updater_set_eddsa_public_key(const std::string& base64) {
	const auto key = decode_base64(base64);
	std::lock_guard guard(updater().lock);
	// Text that does not decode to 32 bytes is stored as an empty key, which updater_init turns
	// down; a good key set earlier is replaced too.
	updater().key = key && key->size() == key_size ? *key : std::string();
}

void updater_set_app_details(const std::string& company, const std::string& name, const std::string& version) {
	std::lock_guard guard(updater().lock);
	updater().company = company;
	updater().name = name;
	updater().version = version;
}

void updater_set_app_build_version(const std::string& build) {
	std::lock_guard guard(updater().lock);
	updater().build = build;
}

void updater_set_automatic_check_for_updates(int on) {
	std::lock_guard guard(updater().lock);
	updater().automatic = on != 0;
}

void updater_set_can_shutdown_callback(bool (*callback)()) {
	std::lock_guard guard(updater().lock);
	updater().can_shutdown = callback;
}

void updater_set_shutdown_request_callback(void (*callback)()) {
	std::lock_guard guard(updater().lock);
	updater().shutdown_request = callback;
}

void updater_set_download_folder(const std::string& folder) {
	std::lock_guard guard(updater().lock);
	updater().download_folder = folder;
}

void updater_set_transport(std::shared_ptr<Update_transport> transport) {
	std::lock_guard guard(updater().lock);
	updater().transport = std::move(transport);
}

void updater_set_prompt(Update_prompt prompt) {
	std::lock_guard guard(updater().lock);
	updater().prompt = prompt ? std::move(prompt) : default_prompt;
}

bool updater_init() {
	Updater& u = updater();
	{
		std::lock_guard guard(u.lock);
		// A second call changes nothing: assigning a new thread over a joinable worker would end
		// the program.
		if (u.started) {
			return true;
		}
		// Builds without a feed are the usual case: nothing to say.
		if (u.feed.empty()) {
			return false;
		}
		if (u.key.size() != key_size) {
			std::cerr << "Update check: no valid signature key, no check" << std::endl;
			return false;
		}
		u.started = true;
	}
	// Made before the worker starts, so that updater_cleanup finds a transport to stop, and
	// outside the block above because transport_of takes the same non-recursive lock.
	transport_of(u);
	if (u.automatic) {
		u.worker = std::thread(automatic_check);
	}
	return true;
}

void updater_wait_for_automatic_check() {
	Updater& u = updater();
	if (u.worker.joinable()) {
		u.worker.join();
	}
}

void updater_cleanup() {
	Updater& u = updater();
	std::shared_ptr<Update_transport> transport;
	{
		// Only the pointer is copied under the lock. Holding the lock through the join could
		// deadlock, as the worker takes it in transport_of. The stop comes before the join, which
		// would otherwise wait for a whole transfer.
		std::lock_guard guard(u.lock);
		transport = u.transport;
	}
	if (transport) {
		transport->stop();
	}
	if (u.worker.joinable()) {
		u.worker.join();
	}
	std::lock_guard guard(u.lock);
	u.transport.reset();
	u.started = false;
}

void updater_check_update_with_ui() {
	Updater& u = updater();
	{
		std::lock_guard guard(u.lock);
		if (!u.started) {
			return;
		}
	}
	// Waits for an automatic check under way, and is held through the prompts and the download.
	std::lock_guard one(u.checking);
	const std::string title = u.name + " update";
	std::string error;
	const auto item = read_feed(u, error);
	if (!item) {
		std::cout << "Update check failed: " << error << std::endl;
		u.prompt(title, "The update check failed: " + error, false);
		return;
	}
	// Equal builds count as up to date; the version text is not compared.
	if (item->build <= our_build(u)) {
		std::cout << "Update check: " << title_of(u, u.version, our_build(u)) << " is up to date" << std::endl;
		u.prompt(title, title_of(u, u.version, our_build(u)) + " is up to date.", false);
		return;
	}
	const std::string newer = title_of(u, item->version, item->build);
	std::cout << "Update check: " << newer << " is available from " << item->url << std::endl;
	if (!u.prompt(title, newer + " is available. Download it?", true)) {
		return;
	}
	const std::string file = download(u, *item, error);
	if (file.empty()) {
		std::cout << "Update check: the download was refused: " << error << std::endl;
		u.prompt(title, "The download was refused: " + error, false);
		return;
	}
	std::cout << "Update check: downloaded " << file << "; it was not run" << std::endl;
	u.prompt(title, "The update is saved as " + file + ". It was not run: install it when you are ready.", false);
}

bool verify_update_signature(const std::string& file, const std::string& signature_base64, const std::string& key) {
	const auto signature = decode_base64(signature_base64);
	if (!signature || signature->size() != signature_size || key.size() != key_size) {
		return false;
	}
	std::ifstream in(file, std::ios::binary);
	if (!in) {
		return false;
	}
	const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const Crypto_api* api = crypto_library();
	if (api == nullptr) {
		return false;
	}
	EVP_PKEY* public_key = api->pkey_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
	                                                    reinterpret_cast<const unsigned char*>(key.data()), key.size());
	if (public_key == nullptr) {
		return false;
	}
	bool good = false;
	if (EVP_MD_CTX* context = api->md_ctx_new()) {
		// Ed25519 does its own hashing, so the digest argument must be null. Only 1 means success:
		// OpenSSL may report errors as negative values, which a plain truth test would take for
		// good.
		good = api->digest_verify_init(context, nullptr, nullptr, nullptr, public_key) == 1 &&
		       api->digest_verify(context, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
		                        bytes.data(), bytes.size()) == 1;
		api->md_ctx_free(context);
	}
	api->pkey_free(public_key);
	return good;
}
} // namespace platform
