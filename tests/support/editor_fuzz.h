#ifndef LNTF_TESTS_SUPPORT_EDITOR_FUZZ_H
#define LNTF_TESTS_SUPPORT_EDITOR_FUZZ_H

#include <cstddef>
#include <cstdint>

// The fuzz entries of the map-editor link: any bytes as a stream of frames
// read by the server, or as one record of a kind. A record that decodes is
// written again and must decode to the same fields; a fault traps.
namespace test_support {
enum class Editor_record_kind { object, container, egg, barge, npc, status };
void fuzz_editor_stream(const uint8_t* data, size_t size);
void fuzz_editor_record(Editor_record_kind kind, const uint8_t* data, size_t size);
// Any bytes as the frames of a map editor, each handled by the engine's
// dispatcher over the fuzz world in map-edit mode; a wait for a click is
// answered at once by a click in the middle of the view. Saving, reloading
// and the minimap (7, 8, 48) are asked as the status instead: they write the
// game's files, which their own tests cover.
void fuzz_editor_messages(const uint8_t* data, size_t size);
} // namespace test_support

#endif
