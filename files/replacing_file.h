#ifndef LNTF_FILES_REPLACING_FILE_H
#define LNTF_FILES_REPLACING_FILE_H

#include <memory>
#include <string>

class ODataSource;

// A file written under a temporary name beside its target and moved over the
// target only once it is complete, so that a failed write leaves the target
// as it was, byte for byte.
class Replacing_file {
public:
	// The target may begin with a path alias. Opens the temporary through
	// open_ostream (file_open_exception when it cannot be created).
	explicit Replacing_file(std::string target);
	// Unless committed, the temporary is closed and removed.
	~Replacing_file();
	Replacing_file(const Replacing_file&) = delete;
	Replacing_file& operator=(const Replacing_file&) = delete;

	ODataSource& out() { return *out_; }
	const std::string& target() const { return target_; }
	// The temporary's name: the target's with this appended.
	static constexpr const char* temporary_suffix = ".partial";

	// Flushes and closes the temporary and renames it over the target;
	// file_write_exception naming the target when a write failed or the
	// rename does not succeed (the temporary is then removed).
	void commit();

private:
	void discard();

	std::string target_;
	std::string temporary_;
	std::unique_ptr<ODataSource> out_;
	bool done_ = false;
};

#endif
