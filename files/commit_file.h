#ifndef LNTF_FILES_COMMIT_FILE_H
#define LNTF_FILES_COMMIT_FILE_H

#include "files/data_source.h"

#include <memory>
#include <ostream>
#include <string>

// Writes a file through a temporary beside it, renamed over the file only by
// commit, so that a write that fails half-way, or is never finished, leaves
// the old file as it was. Names may begin with a path alias.
class OCommitFileDataSource : public OStreamDataSource {
public:
	// file_open_exception (naming the file as given) when the temporary
	// cannot be made.
	explicit OCommitFileDataSource(const std::string& name);
	// Without commit the temporary goes and the file stays untouched.
	~OCommitFileDataSource() override;
	OCommitFileDataSource(const OCommitFileDataSource&) = delete;
	OCommitFileDataSource& operator=(const OCommitFileDataSource&) = delete;

	// Flushes, closes and renames; file_write_exception (naming the file as
	// given) when any step fails, the temporary then removed.
	void commit();
	bool is_committed() const { return committed; }

private:
	void discard();

	std::string name;
	std::string target;
	std::string temporary;
	std::unique_ptr<std::ostream> owned;
	bool committed = false;
};

#endif
