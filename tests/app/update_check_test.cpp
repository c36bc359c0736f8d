// The update check against a feed of our own: served from 127.0.0.1 or read
// from a file, its downloads signed with a key the test makes. Every check
// runs in a child, since the set-up holds for a process's life.
#include "app/update_check.h"

#include "files/path_aliases.h"
#include "platform/appcast.h"
#include "platform/running_marker.h"
#include "platform/update_check.h"
#include "support/child_process.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::Child_result;
using test_support::Http_response;
using test_support::Http_server;
using test_support::Temp_dir;

// EVP_EncodeBlock writes four characters for each group of three bytes begun, then a closing NUL,
// which is what the + 1 makes room for. The count it returns leaves the NUL out, so the resize
// drops it: a 32-byte key needs 4 * 11 + 1 = 45 bytes of room and comes back as 44 characters.
std::string base64(const std::string& bytes) {
	std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
	const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
	                              reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
	out.resize(static_cast<size_t>(n));
	return out;
}

// An Ed25519 key pair of the test's own.
class Signing_key {
public:
	// The null library context and property query choose OpenSSL's defaults. The object owns the
	// key and frees it once, which is why copying is deleted: a copy would free the same key
	// again.
	Signing_key() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
	~Signing_key() { EVP_PKEY_free(key_); }
	Signing_key(const Signing_key&) = delete;
	Signing_key& operator=(const Signing_key&) = delete;

	// A raw Ed25519 public key is 32 bytes long. The length goes in as the room in the buffer and
	// comes out as the bytes written. The result has the form that run() passes on as the second
	// member of Update_settings.
	std::string public_base64() const {
		std::string raw(32, '\0');
		size_t length = raw.size();
		EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
		return base64(raw);
	}
	// Ed25519 takes the whole message in one call and brings its own hash, so the digest argument
	// has to stay null and there is no update step. The signature is 64 bytes, or 88 characters in
	// Base64.
	std::string sign(const std::string& data) const {
		std::string signature(64, '\0');
		size_t length = signature.size();
		EVP_MD_CTX* context = EVP_MD_CTX_new();
		EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
		EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
		               reinterpret_cast<const unsigned char*>(data.data()), data.size());
		EVP_MD_CTX_free(context);
		return base64(signature);
	}

private:
	EVP_PKEY* key_;
};

// One feed entry, all text so that a test can also put in values that are no numbers. The defaults
// make a complete item one build above the 372 these tests run as; a test changes just the field
// it is about, and an empty field is left out of the feed.
struct Feed_item {
	std::string build = "373";
	std::string version = "0.9.3";
	std::string url = "https://example.invalid/lanterfel-373.zip";
	std::string length = "5";
	std::string signature = "c2lnbmF0dXJl";
};

// Values go in without XML escaping, so a field holding a quote, an ampersand or an angle bracket
// would break the feed instead of testing the field.
std::string appcast(const std::vector<Feed_item>& items) {
	std::string feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
	                   "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n";
	for (const Feed_item& i : items) {
		feed += "<item><title>Lanterfel</title>\n";
		// An empty field drops its whole element or attribute instead of writing an empty one, so
		// the tests that clear a field check for a missing value.
		if (!i.build.empty()) {
			feed += "<sparkle:version>" + i.build + "</sparkle:version>\n";
		}
		if (!i.version.empty()) {
			feed += "<sparkle:shortVersionString>" + i.version + "</sparkle:shortVersionString>\n";
		}
		feed += "<enclosure";
		if (!i.url.empty()) {
			feed += " url=\"" + i.url + "\"";
		}
		if (!i.length.empty()) {
			feed += " length=\"" + i.length + "\"";
		}
		if (!i.signature.empty()) {
			feed += " sparkle:edSignature=\"" + i.signature + "\"";
		}
		feed += " type=\"application/octet-stream\"/>\n</item>\n";
	}
	return feed + "</channel>\n</rss>\n";
}

bool has(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// A set-up in a child with its own home folder and runtime folder; the body
// runs after it. The child waits for the automatic check before it ends.
class Update_check : public testing::Test {
protected:
	// Both folders are made by the parent inside root, so what a child leaves there can still be
	// looked at after the child has ended.
	void SetUp() override {
		home = root.path() / "home";
		fs::create_directories(home);
		fs::create_directories(root.path() / "run");
	}
	// The exit code carries two answers. A code other than 0 from the body wins; otherwise it is 0
	// when the update check is active and 50 when it never started. Without a body the code
	// depends on the active state alone.
	Child_result run(const Update_settings& settings, const std::function<int()>& after = nullptr,
	                 const char* feed_variable = nullptr) {
		return test_support::run_in_child([&] {
			// The environment is changed inside the child, so neither the test process nor the
			// next case inherits it.
			setenv("XDG_RUNTIME_DIR", (root.path() / "run").c_str(), 1);
			setenv("SDL_VIDEO_DRIVER", "dummy", 1);
			// Null and empty differ here: null removes the variable, so a value from the caller's
			// shell cannot choose the feed, while an empty string is set as it is, a case with a
			// test of its own.
			if (feed_variable != nullptr) {
				setenv("LNTF_UPDATE_FEED", feed_variable, 1);
			} else {
				unsetenv("LNTF_UPDATE_FEED");
			}
			// The alias has to stand before the set-up, which looks at the home folder: the "home
			// ." case expects it to start nothing.
			Path_aliases::set_alias("<HOME>", home_alias.empty() ? home.string() : home_alias);
			setup_update_check(settings);
			// Waiting before the body runs keeps the automatic check's output and request apart
			// from what the body does, and the request counts below rely on that check having
			// ended.
			platform::updater_wait_for_automatic_check();
			int code = after ? after() : 0;
			platform::updater_cleanup();
			return code != 0 ? code : (update_check_active() ? 0 : 50);
		});
	}
	// The check with questions, answering yes; 0 when it asked.
	static int check_saying_yes() {
		// Every prompt is answered yes, but just those that carry a question are counted. One
		// question gives 0; none, or more than one, gives 40, which run() passes on as the exit
		// code. The text is printed so that the parent can look for it in the child's output.
		int asked = 0;
		platform::updater_set_prompt([&](const std::string&, const std::string& text, bool question) {
			std::cout << "prompt: " << text << std::endl;
			asked += question ? 1 : 0;
			return true;
		});
		check_for_updates_with_ui();
		return asked == 1 ? 0 : 40;
	}

	Temp_dir root;
	fs::path home;
	// The text to set for the home alias; while it is empty, run() uses the real folder in home.
	std::string home_alias;
	Signing_key key;
};

struct Build_case {
	const char* build;
	const char* line;
};

// The running build is 372, so 373 is offered while 372 and 371 give the same line. That line
// names the running version 0.9.2, although the feed's item says 0.9.3 in every case.
TEST_F(Update_check, TellsOfANewerBuildOnly) {
	const Build_case cases[] = {
	    {"373", "Update check: Lanterfel 0.9.3 (build 373) is available from https://example.invalid/lanterfel-373.zip"},
	    {"372", "Update check: Lanterfel 0.9.2 (build 372) is up to date"},
	    {"371", "Update check: Lanterfel 0.9.2 (build 372) is up to date"},
	};
	for (const Build_case& c : cases) {
		SCOPED_TRACE(c.build);
		Feed_item item;
		item.build = c.build;
		Http_server server({{"/appcast.xml", {appcast({item})}}});
		const Child_result result = run({server.url("/appcast.xml"), key.public_base64()});
		EXPECT_EQ(result.exit_code, 0) << result.err;
		EXPECT_TRUE(has(result.out, c.line)) << result.out;
		// One automatic check means one request, whether or not it finds something newer.
		EXPECT_EQ(server.requests(), 1);
	}
}

// The two files differ in their build, so the line printed tells which one was read: 373 for the
// feed in the settings, 372 for the one the variable names.
TEST_F(Update_check, ReadsAFeedFromAFileAddressAndTheVariableChoosesIt) {
	Feed_item newer;
	const std::string feed = root.write("feed.xml", appcast({newer}));
	Feed_item same;
	same.build = "372";
	const std::string other = root.write("other.xml", appcast({same}));
	// An empty variable leaves the build's feed; any other text replaces it.
	Child_result result = run({"file://" + feed, key.public_base64()}, nullptr, "");
	EXPECT_EQ(result.exit_code, 0) << result.err;
	EXPECT_TRUE(has(result.out, "(build 373) is available")) << result.out;
	result = run({"file://" + feed, key.public_base64()}, nullptr, ("file://" + other).c_str());
	EXPECT_EQ(result.exit_code, 0) << result.err;
	EXPECT_TRUE(has(result.out, "(build 372) is up to date")) << result.out;
}

// A feed that cannot be used is reported in the output but does not switch the check off: the
// child still ends with 0, not with 50.
TEST_F(Update_check, ReportsFeedsItCannotUse) {
	struct Case {
		const char* name;
		Http_response response;
		const char* line;
	};
	Feed_item no_signature;
	no_signature.signature.clear();
	// The first body is one byte over the limit of 1048576. Blanks are no XML either, so the
	// expected text matters: it shows that the size was refused before the content was judged.
	const Case cases[] = {
	    {"oversize", {std::string(1024 * 1024 + 1, ' ')}, "more than 1048576 bytes"},
	    {"no XML", {"<rss><channel>"}, "the feed is no well-formed XML"},
	    {"incomplete item", {appcast({no_signature})}, "the feed has no item with"},
	    {"missing", {"gone", 404}, "cannot read the feed"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Http_server server({{"/appcast.xml", c.response}});
		const Child_result result = run({server.url("/appcast.xml"), key.public_base64()});
		EXPECT_EQ(result.exit_code, 0) << result.err;
		EXPECT_TRUE(has(result.out, "Update check failed: ")) << result.out;
		EXPECT_TRUE(has(result.out, c.line)) << result.out;
	}
}

// Each case spoils one of the three things the set-up needs. The body then asks for the check with
// questions as well, which has to stay just as silent.
TEST_F(Update_check, StartsNothingWithoutAFeedAValidKeyOrAHome) {
	struct Case {
		const char* name;
		std::string feed;
		std::string key;
		std::string home;
	};
	// The feed served here is a good one with a newer build, so a check started by mistake would
	// succeed and be counted. One server serves the whole table, and its count has to be 0 at the
	// end.
	Http_server server({{"/appcast.xml", {appcast({Feed_item{}})}}});
	const std::string good_key = key.public_base64();
	// The short key is sound Base64 but decodes to 31 bytes instead of 32. The next one has the 44
	// characters of a real key's text, but characters that Base64 does not use, so a test of the
	// length alone would let it through.
	const Case cases[] = {
	    {"no feed", "", good_key, ""},
	    {"no key", server.url("/appcast.xml"), "", ""},
	    {"short key", server.url("/appcast.xml"), base64(std::string(31, 'k')), ""},
	    {"no Base64", server.url("/appcast.xml"), std::string(43, '*') + "=", ""},
	    {"home .", server.url("/appcast.xml"), good_key, "."},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		home_alias = c.home;
		const Child_result result = run({c.feed, c.key}, [] {
			check_for_updates_with_ui();
			return 0;
		});
		EXPECT_EQ(result.exit_code, 50) << result.out;
		EXPECT_FALSE(has(result.out, "Update check:")) << result.out;
		// The marker is there all the same.
		EXPECT_TRUE(fs::exists(root.path() / "run" / platform::running_marker_name));
	}
	EXPECT_EQ(server.requests(), 0);
}

TEST_F(Update_check, ASecondSetUpStartsNothingMore) {
	Http_server server({{"/appcast.xml", {appcast({Feed_item{}})}}});
	const Update_settings settings{server.url("/appcast.xml"), key.public_base64()};
	// By the time the body runs, the first automatic check is over, so a check begun by the second
	// set-up would show as a further request.
	const Child_result result = run(settings, [&] {
		setup_update_check(settings);
		return 0;
	});
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(server.requests(), 1);
}

TEST_F(Update_check, TheCheckWithQuestionsDoesNothingBeforeTheSetUp) {
	// The child is started directly, since run() would do the set-up that has to be missing here.
	const Child_result result = test_support::run_in_child([] {
		bool asked = false;
		// The assignment is also the answer: it notes that a prompt came and returns true.
		platform::updater_set_prompt([&](const std::string&, const std::string&, bool) { return asked = true; });
		check_for_updates_with_ui();
		return asked || update_check_active() ? 1 : 0;
	});
	EXPECT_EQ(result.exit_code, 0);
}

TEST_F(Update_check, KeepsOnlyADownloadThatIsWholeAndSigned) {
	const std::string update = "the new build's archive";
	// A key pair as good as the test's own, so its signature is well formed and fails just because
	// it belongs to another key.
	Signing_key stranger;
	struct Case {
		const char* name;
		Http_response response;
		std::string signature;
		bool kept;
		const char* line;
	};
	// The item announces the 23 bytes of the real archive in every case, and the bodies depart
	// from that: "changed" sends 24 bytes and "longer than announced" 46. Two cases send the right
	// bytes with a signature that must not pass.
	const Case cases[] = {
	    {"signed", {update}, key.sign(update), true, "Update check: downloaded "},
	    {"signed by another key", {update}, stranger.sign(update), false, "does not verify"},
	    {"changed", {update + "!"}, key.sign(update), false, "Update check: the download was refused"},
	    {"cut", {update, 200, 5}, key.sign(update), false, "failed"},
	    {"longer than announced", {update + update}, key.sign(update), false, "more than"},
	    {"no signature text", {update}, "%%%%", false, "does not verify"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Http_server server({{"/lanterfel-373.zip", c.response}, {"/appcast.xml", {}}}, 3);
		Feed_item item;
		item.url = server.url("/lanterfel-373.zip");
		item.length = std::to_string(update.size());
		item.signature = c.signature;
		const std::string feed = root.write("feed.xml", appcast({item}));
		// The first case leaves a kept archive behind. Without this the later cases, which expect
		// no file, would find that one.
		fs::remove_all(home / "updates");
		// The variable chose the feed: the download still answers to the
		// build's key, not to anything the feed's maker holds.
		const Child_result result =
		    run({"https://example.invalid/none.xml", key.public_base64()}, check_saying_yes, ("file://" + feed).c_str());
		EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
		EXPECT_TRUE(has(result.out, c.line)) << result.out;
		EXPECT_TRUE(has(result.out, "prompt: Lanterfel 0.9.3 (build 373) is available. Download it?")) << result.out;
		// The partial file has to be gone both after a refusal and after a success, where the
		// final name takes its place.
		EXPECT_FALSE(fs::exists(home / "updates" / "lanterfel-373.zip.part"));
		EXPECT_EQ(fs::exists(home / "updates" / "lanterfel-373.zip"), c.kept);
		if (c.kept) {
			EXPECT_EQ(test_support::read_text(home / "updates" / "lanterfel-373.zip"), update);
		}
	}
}

TEST_F(Update_check, ANoAnswerDownloadsNothing) {
	Http_server server({{"/appcast.xml", {appcast({Feed_item{}})}}}, 4);
	const Child_result result = run({server.url("/appcast.xml"), key.public_base64()}, [] {
		platform::updater_set_prompt([](const std::string&, const std::string&, bool) { return false; });
		check_for_updates_with_ui();
		return 0;
	});
	EXPECT_EQ(result.exit_code, 0);
	// Not even the folder for downloads may be made before the user has said yes.
	EXPECT_FALSE(fs::exists(home / "updates"));
	// The automatic check and the one asked for.
	EXPECT_EQ(server.requests(), 2);
}

TEST(Update_check_callbacks, TheShutdownRequestIsAQuitEvent) {
	// SDL's state belongs to the process, so this too runs in a child. The code tells the step
	// that failed: 2 for SDL, 3 for a shutdown that is not allowed, 1 for a queue that held no
	// quit event.
	const Child_result result = test_support::run_in_child([] {
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		if (!SDL_Init(SDL_INIT_EVENTS)) {
			return 2;
		}
		if (!update_can_shutdown()) {
			return 3;
		}
		update_shutdown_request();
		SDL_Event event;
		// The queue is read until it is empty, since other events may stand before the quit event.
		while (SDL_PollEvent(&event)) {
			if (event.type == SDL_EVENT_QUIT) {
				return 0;
			}
		}
		return 1;
	});
	EXPECT_EQ(result.exit_code, 0);
}

// The wanted item is neither the first nor the last: 500 is the highest build but has no length,
// so 400 has to win over both 500 and 300.
TEST(Appcast, ReadsTheHighestCompleteItem) {
	Feed_item older;
	older.build = "300";
	older.version = "0.8";
	Feed_item newest;
	newest.build = "400";
	newest.version = "1.0";
	Feed_item incomplete;
	incomplete.build = "500";
	incomplete.length.clear();
	std::string error;
	const auto item = platform::read_appcast(appcast({older, newest, incomplete}), error);
	ASSERT_TRUE(item) << error;
	EXPECT_EQ(item->build, 400);
	EXPECT_EQ(item->version, "1.0");
	EXPECT_EQ(item->length, 5u);
	EXPECT_EQ(item->url, "https://example.invalid/lanterfel-373.zip");
	EXPECT_EQ(item->signature, "c2lnbmF0dXJl");
}

// The prefix is s instead of sparkle, so the reader may not depend on how the prefix is spelled.
// Build and version stand as attributes of the enclosure, with no elements of their own.
TEST(Appcast, TakesTheBuildAndVersionFromTheEnclosureToo) {
	const std::string feed =
	    "<rss xmlns:s=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
	    "<enclosure url=\"https://a/b.zip\" length=\"9\" s:version=\"380\" s:shortVersionString=\"0.9.9\" "
	    "s:edSignature=\"QUJD\"/></item></channel></rss>";
	std::string error;
	const auto item = platform::read_appcast(feed, error);
	ASSERT_TRUE(item) << error;
	EXPECT_EQ(item->build, 380);
	EXPECT_EQ(item->version, "0.9.9");
}

// An item opened inside a version being read moves the item list; the text
// after it belongs to no field of the first (a read of freed memory under
// the sanitizers before).
TEST(Appcast, AnItemOpenedInsideAFieldEndsTheField) {
	std::string error;
	const std::string feed = "<rss><channel><item><sparkle:version>12<item><sparkle:version>13</sparkle:version>"
	                         "</item>4</sparkle:version></item></channel></rss>";
	// Neither item has an enclosure, so an error is the right answer however the numbers are read.
	// What counts is that the parse gets through the nested item and ends in an orderly failure.
	const auto item = platform::read_appcast(feed, error);
	EXPECT_FALSE(item);
	EXPECT_FALSE(error.empty());
}

TEST(Appcast, RefusesItemsLackingAField) {
	struct Case {
		const char* name;
		Feed_item item;
	};
	std::vector<Case> cases;
	// Pointers to members let one loop clear each of the five fields in turn, so every case lacks
	// exactly one.
	for (auto field : {&Feed_item::build, &Feed_item::version, &Feed_item::url, &Feed_item::length,
	                   &Feed_item::signature}) {
		Feed_item item;
		item.*field = "";
		cases.push_back({"empty field", item});
	}
	// The cases from here on have every field, but with a value out of range: a build must be a
	// number to its last character and at least 1, and a length of 0 counts as none.
	Feed_item bad_build;
	bad_build.build = "37x";
	cases.push_back({"build not a number", bad_build});
	Feed_item zero_length;
	zero_length.length = "0";
	cases.push_back({"no length", zero_length});
	Feed_item negative;
	negative.build = "-5";
	cases.push_back({"build below 1", negative});
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string error;
		EXPECT_FALSE(platform::read_appcast(appcast({c.item}), error));
		EXPECT_TRUE(has(error, "no item")) << error;
	}
}

TEST(Appcast, DecodesOnlyStrictBase64) {
	EXPECT_EQ(platform::decode_base64("QUJD"), "ABC");
	EXPECT_EQ(platform::decode_base64("QUI="), "AB");
	EXPECT_EQ(platform::decode_base64("QQ=="), "A");
	EXPECT_EQ(platform::decode_base64(""), "");
	// In order: a length that is no multiple of four, too much padding, padding before the last
	// character, text after the padding, a character outside the alphabet, and padding at the
	// start.
	for (const char* bad : {"QUJ", "Q===", "QU=I", "QQ==QUJD", "QU*D", "=QUJ"}) {
		EXPECT_FALSE(platform::decode_base64(bad)) << bad;
	}
}
} // namespace
