/*
 * Checks the exception family: the message each type builds, which types a handler for file errors
 * catches, and what is recorded about the cause. Quitting is an exception too, carrying an exit
 * code, and it shares the common base but not the file branch.
 */
#include "files/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

TEST(Exceptions, MessagesAreBuiltFromTheArguments) {
	struct Case {
		const char* name;
		// Holds a copy, because what() points into a temporary that is gone once the table is
		// built.
		std::string what;
		std::string expected;
	};
	const Case cases[] = {
		{"open", file_open_exception("/games/u7/static/u7map").what(), "Error opening file /games/u7/static/u7map"},
		{"read", file_read_exception("a.flx").what(), "Error reading from file a.flx"},
		{"write", file_write_exception("b.sav").what(), "Error writing to file b.sav"},
		{"type", wrong_file_type_exception("c.flx", "FLEX").what(), "File c.flx is not of type FLEX"},
		{"plain", file_exception("disk full").what(), "disk full"},
		{"base", orvan_exception("broken").what(), "broken"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(c.what, c.expected) << c.name;
	}
}

TEST(Exceptions, QuitCarriesItsExitCodeAndNoSource) {
	try {
		throw quit_exception(-1);
	} catch (const orvan_exception& e) {
		EXPECT_STREQ(e.what(), "Quit");
		EXPECT_EQ(e.get_source_file(), nullptr);
		EXPECT_EQ(e.get_source_line(), 0);
		// Caught by its base, so the exit code is reached through a checked cast.
		const auto* q = dynamic_cast<const quit_exception*>(&e);
		ASSERT_NE(q, nullptr);
		EXPECT_EQ(q->get_exit_code(), -1);
	}
}

TEST(Exceptions, FileErrorsAreFileExceptionsButQuitIsNot) {
	auto caught_as_file = [](auto&& raise) {
		try {
			raise();
		} catch (const file_exception&) {
			return true;
		} catch (const orvan_exception&) {
			return false;
		}
		return false;
	};
	EXPECT_TRUE(caught_as_file([] { throw file_open_exception("x"); }));
	EXPECT_TRUE(caught_as_file([] { throw file_read_exception("x"); }));
	EXPECT_TRUE(caught_as_file([] { throw file_write_exception("x"); }));
	EXPECT_TRUE(caught_as_file([] { throw wrong_file_type_exception("x", "IFF"); }));
	EXPECT_FALSE(caught_as_file([] { throw quit_exception(0); }));
}

TEST(Exceptions, RecordsErrnoAndTheRaiseSite) {
	errno = 0;
	std::FILE* f = std::fopen("/nonexistent-folder/for/sure", "rb");
	ASSERT_EQ(f, nullptr);
	// Saved at once, since later library calls may change errno.
	const int err = errno;
	try {
		LNTF_THROW(file_open_exception, "/nonexistent-folder/for/sure");
	} catch (const file_open_exception& e) {
		EXPECT_EQ(e.get_errno(), err);
		// Searched for as a part, because the recorded path may have folders in front.
		EXPECT_NE(std::strstr(e.get_source_file(), "exceptions_test.cpp"), nullptr);
		EXPECT_GT(e.get_source_line(), 0);
	}
}
