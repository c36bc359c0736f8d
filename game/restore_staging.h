#ifndef LNTF_GAME_RESTORE_STAGING_H
#define LNTF_GAME_RESTORE_STAGING_H

#include <string>

// A fresh folder on the gamedat folder's own file system that a restore
// unpacks into. Beside the gamedat folder where that is one file system with
// it, else (the gamedat folder a mount point) inside it. Nothing in the
// gamedat folder changes until commit, and commit changes it only by
// renames, so that a full disk or a failing copy can never leave it half
// restored. Removed with whatever it still holds on every way out.
class Restore_staging {
public:
	// file_write_exception when no such folder can be made.
	Restore_staging();
	~Restore_staging();
	Restore_staging(const Restore_staging&) = delete;
	Restore_staging& operator=(const Restore_staging&) = delete;

	const std::string& root() const { return root_; }

	// Puts every unpacked file in its place in the gamedat folder and takes
	// the files of the restore clean-up list out; the map object files that
	// the save does not hold stay. All or nothing: when a step fails, the
	// steps before are undone and file_write_exception names the gamedat
	// folder, which then holds exactly what it held before.
	void commit();

private:
	std::string gamedat_; // the real folder, any link in its place followed
	std::string root_;
	std::string prefix_; // of the folders made beside or inside it
};

#endif
