/*
 * Defines the errors that carry a message, an errno value and the place of the throw from a
 * failing reader up to whoever reports them. The derived classes build their text and hand it down
 * to the common base, which stores it. File errors share a base of their own, so one handler can
 * take them together; quitting stands outside that branch and passes such handlers by. LNTF_THROW
 * adds the place as the last two arguments, so a class raised through it must end its constructor
 * with those two.
 */
#ifndef LNTF_FILES_EXCEPTIONS_H
#define LNTF_FILES_EXCEPTIONS_H

#include <cerrno>
#include <exception>
#include <string>
#include <utility>

// File and data errors, and the orderly way out of the game loop. Readers of
// optional files catch the file exceptions and fall back; whatever nobody
// catches reaches the program entry, which reports these fields.
class orvan_exception : public std::exception {
public:
	// errno is copied while the exception is built, so calls made during unwinding cannot change
	// the reported value.
	explicit orvan_exception(std::string message, const char* source_file = nullptr, int source_line = 0)
		: message_(std::move(message)), errno_(errno), source_file_(source_file), source_line_(source_line) {}

	const char* what() const noexcept override { return message_.c_str(); }
	int get_errno() const noexcept { return errno_; }
	const char* get_source_file() const noexcept { return source_file_; }
	int get_source_line() const noexcept { return source_line_; }

private:
	std::string message_;
	int errno_;
	// Kept as a pointer, not copied: the text must outlive the exception, as the literal from
	// __FILE__ does.
	const char* source_file_;
	int source_line_;
};

class file_exception : public orvan_exception {
public:
	explicit file_exception(std::string message, const char* source_file = nullptr, int source_line = 0)
		: orvan_exception(std::move(message), source_file, source_line) {}
};

class file_open_exception : public file_exception {
public:
	explicit file_open_exception(const std::string& file, const char* source_file = nullptr, int source_line = 0)
		: file_exception("Error opening file " + file, source_file, source_line) {}
};

class file_read_exception : public file_exception {
public:
	explicit file_read_exception(const std::string& file, const char* source_file = nullptr, int source_line = 0)
		: file_exception("Error reading from file " + file, source_file, source_line) {}
};

class file_write_exception : public file_exception {
public:
	explicit file_write_exception(const std::string& file, const char* source_file = nullptr, int source_line = 0)
		: file_exception("Error writing to file " + file, source_file, source_line) {}
};

class wrong_file_type_exception : public file_exception {
public:
	wrong_file_type_exception(const std::string& file, const std::string& type, const char* source_file = nullptr,
	                          int source_line = 0)
		: file_exception("File " + file + " is not of type " + type, source_file, source_line) {}
};

// Takes no place arguments, so it has to be thrown directly and not through LNTF_THROW; the place
// fields stay null and 0.
class quit_exception : public orvan_exception {
public:
	explicit quit_exception(int exit_code = 0) : orvan_exception("Quit"), exit_code_(exit_code) {}
	int get_exit_code() const noexcept { return exit_code_; }

private:
	int exit_code_;
};

// Raisers pass where they are, so the entry's report can say it.
#define LNTF_THROW(type, ...) throw type(__VA_ARGS__, __FILE__, __LINE__)

#endif
