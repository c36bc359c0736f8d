#ifndef LNTF_PLATFORM_UPDATE_CHECK_H
#define LNTF_PLATFORM_UPDATE_CHECK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Our update framework: configured by a few calls, then started; a worker
// reads the feed (platform/appcast.h) and tells of a newer build, and the
// check with its questions offers to download it. A download is kept only
// when its Ed25519 signature verifies against the configured key, and it is
// never run: installing stays the player's act.
namespace platform {

// How the feed and the downloads are fetched.
class Update_transport {
public:
	virtual ~Update_transport() = default;
	// Hands the body to the sink piece by piece; a sink that answers false,
	// or a body beyond the limit, ends the transfer as failed. False with the
	// reason in error when the transfer did not complete.
	virtual bool fetch(const std::string& url, uint64_t limit, const std::function<bool(const char*, size_t)>& sink,
	                   std::string& error) = 0;
	// Ends the transfers under way soon, and refuses new ones.
	virtual void stop() = 0;
};
// libcurl, for http, https and file addresses only (redirects to http and
// https only), with connection and stall time-outs.
std::unique_ptr<Update_transport> make_network_transport(const std::string& user_agent);

// Asks the player; question true wants a yes or no, false only tells. The
// answer is true for yes.
using Update_prompt = std::function<bool(const std::string& title, const std::string& text, bool question)>;

void updater_set_appcast_url(const std::string& url);
void updater_set_eddsa_public_key(const std::string& base64);
void updater_set_app_details(const std::string& company, const std::string& name, const std::string& version);
void updater_set_app_build_version(const std::string& build);
void updater_set_automatic_check_for_updates(int on);
void updater_set_can_shutdown_callback(bool (*callback)());
void updater_set_shutdown_request_callback(void (*callback)());
// Where downloads go; made when needed.
void updater_set_download_folder(const std::string& folder);
// In place of the network and the SDL message box (tests, embedders).
void updater_set_transport(std::shared_ptr<Update_transport> transport);
void updater_set_prompt(Update_prompt prompt);

// Starts the framework, with the automatic check on a worker when that is
// on. Nothing starts without a feed address and a key of 32 bytes; false then.
bool updater_init();
// Waits until the automatic check has told its result.
void updater_wait_for_automatic_check();
// Stops the transfers, waits for the worker and forgets the configuration.
void updater_cleanup();
// Checks now on the calling thread, asking the player through the prompt
// before it downloads anything.
void updater_check_update_with_ui();

// Whether the signature (Base64 of 64 bytes) is the key's (32 bytes) over
// the file's bytes.
bool verify_update_signature(const std::string& file, const std::string& signature_base64,
                             const std::string& key);
} // namespace platform

#endif
