#ifndef LNTF_TESTS_SUPPORT_BUILD_PATHS_H
#define LNTF_TESTS_SUPPORT_BUILD_PATHS_H

// Programs and libraries of this build folder that the tests start or load.
// Their absolute paths are defined in one generated source, so that no other
// test source carries a path of this checkout and all of them compile alike,
// and hit the compiler cache, in any clone.
namespace test_support {
extern const char* const program_file;             // lanterfel
extern const char* const render_scene_file;        // render_scene
extern const char* const crash_child_file;         // crash_child
extern const char* const replay_file;              // replay
extern const char* const editor_client_file;       // editor_client
extern const char* const fake_mt32emu_dir;         // the stand-in libmt32emu
extern const char* const fake_mt32emu_partial_dir; // the one lacking a function
} // namespace test_support

#endif
