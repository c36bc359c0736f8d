#include "usecode/ucmachine.h"

#include "audio/audio.h"
#include "files/commit_file.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "objs/game_object.h"

#include <algorithm>
#include <utility>

namespace {
constexpr const char* flags_file = "<GAMEDAT>/flaginit";
// Global flag numbers are 16 bits in usecode.
constexpr size_t most_flags = 65536;

class No_usecode : public Usecode_machine {
public:
	int function_id_by_name(const char*, bool) override { return -1; }
};
} // namespace

std::unique_ptr<Usecode_machine> make_usecode_machine() {
	return std::make_unique<No_usecode>();
}

void Usecode_machine::read_state() {
	usecode_global_flags.clear();
	if (!file_exists(flags_file)) {
		return;
	}
	IFileDataSource in{File_spec(flags_file)};
	if (in.has_failed()) {
		LNTF_THROW(file_read_exception, flags_file);
	}
	const size_t size = static_cast<size_t>(std::min<uint64_t>(in.get_size(), most_flags));
	usecode_global_flags.resize(size);
	if (size > 0) {
		in.read_bytes(usecode_global_flags.data(), size);
	}
	if (in.has_failed()) {
		usecode_global_flags.clear();
		LNTF_THROW(file_read_exception, flags_file);
	}
}

void Usecode_machine::write_state() {
	OCommitFileDataSource out(flags_file);
	if (!usecode_global_flags.empty()) {
		out.write_bytes(usecode_global_flags.data(), usecode_global_flags.size());
	}
	out.flush();
	if (!out.good()) {
		LNTF_THROW(file_write_exception, flags_file);
	}
	out.commit();
}

void Usecode_machine::set_click_object_override(Game_object* obj) {
	overrides.object = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
	overrides.has_object = obj != nullptr;
}

Click_overrides Usecode_machine::take_click_overrides() {
	return std::exchange(overrides, Click_overrides{});
}

void Usecode_machine::restore_click_overrides(const Click_overrides& saved) {
	overrides = saved;
}

void Usecode_machine::play_speech_line(int entry) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_speech(entry);
	}
}
