// The keyring among the wares of four Black Gate merchants: their compiled
// item lists gain one entry, and the code around them is moved to match.
#include "usecode/shop_keyring.h"

#include "shapes/message_table.h"
#include "usecode/ucfunction.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {
constexpr int shop_functions[] = {0x85a, 0x874, 0x899, 0x8a1};
constexpr int list_marker_shape = 627;
constexpr int first_model_shape = 801;
constexpr int second_model_shape = 595;
constexpr int keyring_shape = 1100;
constexpr int keyring_value = 20;
constexpr uint16_t any_value = 0xfe99;
constexpr uint8_t op_pushs = 0x1d;
constexpr uint8_t op_arrc = 0x1e;
constexpr uint8_t op_pushi = 0x1f;

// pos and length are in bytes of the old body. jump_at is the body position of the instruction's
// 16-bit jump offset, and is empty when there is none to move.
struct Instruction {
	size_t pos;
	size_t length;
	std::optional<size_t> jump_at;
};

struct Array_record {
	// An index into the decoded instructions, as the pushes are, not a byte position.
	size_t arrc;
	bool texts;
	// The push of element k of the array at k (element 0 is pushed last).
	std::vector<size_t> pushes;
};

struct Insertion {
	uint8_t opcode;
	uint16_t operand;
};

uint16_t u16(const uint8_t* p) {
	return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
	out.push_back(static_cast<uint8_t>(v & 0xff));
	out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

// Finds the jump offset inside an instruction by its operand kind: right after the opcode, behind
// another 16-bit operand, or in the last two bytes. Kinds that fall to the default are copied
// without a change to their operands.
std::optional<size_t> jump_position(int kind, size_t pos, size_t length) {
	switch (kind) {
	case 2:
	case 29:
		return pos + 1;
	case 7:
	case 20:
		return pos + 3;
	case 10:
	case 27:
		return pos + length - 2;
	default:
		return std::nullopt;
	}
}

// The shop group's lists: indices into the array records.
struct Shop_group {
	// In code order: the names come first and the shapes second, as opens_group demands, then the
	// further lists of the same size.
	std::vector<size_t> lists;
};

// The capital follows the model's name, so that the new entry matches the list it joins: a model
// "Torch" turns "keyring" into "Keyring", while an empty model name leaves it as it is.
std::string new_item_name(const std::string& model) {
	std::string name;
	if (Message_table::item_name_count() > keyring_shape) {
		name = Message_table::item_name(keyring_shape);
	}
	if (name.empty()) {
		name = "keyring";
	}
	const auto first = static_cast<unsigned char>(model.empty() ? 0 : model[0]);
	if (first != 0 && std::isupper(first) != 0) {
		name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
	}
	return name;
}
} // namespace

// Works in passes over the old body: decode all instructions, find the constant arrays, group them
// into shops, plan the insertions, then build a new body. out is touched only on success, so a
// false return leaves nothing half done. refused starts false, turns true once the header has been
// read, and goes back to false for a rewrite that is merely too large.
bool rewrite_shop_body(int, const unsigned char* body, int length, bool extended, std::vector<unsigned char>& out,
                       bool& refused) {
	refused = false;
	if (body == nullptr || extended || length <= 7) {
		return false;
	}
	const size_t len = static_cast<size_t>(length);
	const size_t data_len = u16(body);
	// The extern count sits at data_len + 6, and this makes sure both its bytes are inside the
	// body. With 100 bytes of data and 3 externs, the count is at 106 and the code starts at 114.
	if (data_len + 7 >= len) {
		return false;
	}
	const size_t externs = u16(body + data_len + 6);
	const size_t code_start = data_len + 8 + 2 * externs;
	refused = true;
	if (code_start >= len) {
		return false;
	}
	// Decode.
	std::vector<Instruction> code;
	for (size_t pos = code_start; pos < len;) {
		const int op = body[pos];
		// One unknown opcode ends the attempt, since the place of each later instruction depends
		// on this one's length.
		if (op >= 0x80 || instruction_mnemonic(op) == nullptr) {
			return false;
		}
		const auto n = static_cast<size_t>(instruction_length(op));
		if (n == 0 || pos + n > len) {
			return false;
		}
		code.push_back({pos, n, jump_position(instruction_operand_kind(op), pos, n)});
		pos += n;
	}
	// Arrays.
	std::vector<Array_record> arrays;
	for (size_t i = 0; i < code.size(); i++) {
		const Instruction& in = code[i];
		if (body[in.pos] != op_arrc) {
			continue;
		}
		const size_t count = u16(body + in.pos + 1);
		// The new entry goes in second to last, which takes at least two elements; a count above i
		// would reach back before the first instruction.
		if (count < 2 || count > i) {
			continue;
		}
		const uint8_t kind = body[code[i - 1].pos];
		if (kind != op_pushs && kind != op_pushi) {
			continue;
		}
		bool same = true;
		for (size_t k = 1; k <= count; k++) {
			same = same && body[code[i - k].pos] == kind;
		}
		if (!same) {
			continue;
		}
		Array_record rec{i, kind == op_pushs, {}};
		// With arrc at index 10 and a count of 3, the pushes are 9, 8 and 7 for elements 0, 1 and
		// 2.
		for (size_t k = 0; k < count; k++) {
			rec.pushes.push_back(i - 1 - k);
		}
		arrays.push_back(std::move(rec));
	}
	const auto operand = [&](size_t instr) { return u16(body + code[instr].pos + 1); };
	// A shop opens with a text array followed directly by a number array of the same size that
	// ends in 0 and holds the marker shape.
	const auto opens_group = [&](size_t a) {
		if (a + 1 >= arrays.size() || !arrays[a].texts || arrays[a + 1].texts ||
		    arrays[a + 1].pushes.size() != arrays[a].pushes.size()) {
			return false;
		}
		const Array_record& shapes = arrays[a + 1];
		if (operand(shapes.pushes.back()) != 0) {
			return false;
		}
		return std::any_of(shapes.pushes.begin(), shapes.pushes.end(),
		                   [&](size_t p) { return operand(p) == list_marker_shape; });
	};
	// Groups.
	std::vector<Shop_group> groups;
	for (size_t a = 0; a < arrays.size();) {
		if (!opens_group(a)) {
			a++;
			continue;
		}
		Shop_group g;
		g.lists.push_back(a);
		g.lists.push_back(a + 1);
		size_t b = a + 2;
		// Lists belong to the shop as long as their size matches and no new shop opens. The outer
		// scan goes on from b, so no array lands in two groups.
		while (b < arrays.size() && arrays[b].pushes.size() == arrays[a].pushes.size() && !opens_group(b)) {
			g.lists.push_back(b++);
		}
		groups.push_back(std::move(g));
		a = b;
	}
	if (groups.empty()) {
		return false;
	}
	// The new entries: before each instruction index, what goes in.
	std::map<size_t, std::vector<Insertion>> inserted;
	std::vector<bool> grown(code.size(), false);
	std::string added;
	for (const Shop_group& g : groups) {
		const Array_record& names = arrays[g.lists[0]];
		const size_t n = names.pushes.size();
		size_t q = g.lists.size();
		for (size_t k = 1; k < g.lists.size(); k++) {
			const Array_record& r = arrays[g.lists[k]];
			if (!r.texts && std::any_of(r.pushes.begin(), r.pushes.end(),
			                            [&](size_t p) { return operand(p) == list_marker_shape; })) {
				q = k;
				break;
			}
		}
		if (q == g.lists.size() || operand(arrays[g.lists[q]].pushes.back()) != 0) {
			return false;
		}
		const Array_record& shapes = arrays[g.lists[q]];
		std::optional<size_t> model;
		// The whole list is searched for the first model before the second is tried, wherever they
		// stand. The closing element is left out of the search.
		for (const int wanted : {first_model_shape, second_model_shape}) {
			for (size_t u = 0; u + 1 < n && !model; u++) {
				if (operand(shapes.pushes[u]) == wanted) {
					model = u;
				}
			}
		}
		if (!model) {
			return false;
		}
		const size_t u = *model;
		size_t v = g.lists.size();
		// The value list is the first number list behind the shapes that is not made up of
		// any_value alone. Only this one gets the keyring's value; the others repeat the model's
		// element.
		for (size_t k = q + 1; k < g.lists.size(); k++) {
			const Array_record& r = arrays[g.lists[k]];
			if (!r.texts && !std::all_of(r.pushes.begin(), r.pushes.end(),
			                             [&](size_t p) { return operand(p) == any_value; })) {
				v = k;
				break;
			}
		}
		if (v == g.lists.size()) {
			return false;
		}
		std::string model_name;
		const size_t name_at = operand(names.pushes[u]);
		// A text operand is an offset into the data. One past its end leaves the model name empty,
		// and strnlen keeps an unterminated text from running on into the header.
		if (name_at < data_len) {
			const char* text = reinterpret_cast<const char*>(body + 2 + name_at);
			model_name.assign(text, strnlen(text, data_len - name_at));
		}
		const std::string name = new_item_name(model_name);
		// Names are appended behind the old data, so existing text offsets stay valid. With 100
		// bytes of data, "keyring" and its zero take 8: the first shop's name is at 100, a second
		// one's at 108.
		const auto name_offset = static_cast<uint32_t>(data_len + added.size());
		added += name;
		added.push_back('\0');
		for (size_t k = 0; k < g.lists.size(); k++) {
			const Array_record& r = arrays[g.lists[k]];
			uint32_t value;
			if (k == 0) {
				value = name_offset;
			} else if (k == q) {
				value = keyring_shape;
			} else if (k == v) {
				value = keyring_value;
			} else {
				value = operand(r.pushes[u]);
			}
			// Pushed right after the last element, which arrc pops last:
			// the new entry comes second to last.
			inserted[r.pushes[n - 2]].push_back(
			    {r.texts ? op_pushs : op_pushi, static_cast<uint16_t>(value & 0xffff)});
			grown[r.arrc] = true;
		}
	}
	// Rebuild.
	const size_t new_data_len = data_len + added.size();
	if (new_data_len > 0xffff) {
		refused = false;
		return false;
	}
	// The bytes inserted at old code positions up to and including pos.
	std::vector<std::pair<size_t, size_t>> grow_at;
	// Each insertion is three bytes long: an opcode and a 16-bit operand.
	for (const auto& [index, list] : inserted) {
		grow_at.emplace_back(code[index].pos, list.size() * 3);
	}
	// Tells how far an old position moves. With 3 bytes inserted at 200, position 199 stays and
	// 200 moves by 3, so a jump to 200 still reaches the instruction it meant, behind the new
	// push.
	const auto shift = [&](int64_t pos) {
		int64_t total = 0;
		for (const auto& [at, bytes] : grow_at) {
			if (static_cast<int64_t>(at) <= pos) {
				total += static_cast<int64_t>(bytes);
			}
		}
		return total;
	};
	std::vector<uint8_t> result;
	result.reserve(len + added.size() + 64);
	put16(result, static_cast<uint32_t>(new_data_len));
	result.insert(result.end(), body + 2, body + 2 + data_len);
	result.insert(result.end(), added.begin(), added.end());
	result.insert(result.end(), body + 2 + data_len, body + code_start);
	for (size_t i = 0; i < code.size(); i++) {
		const Instruction& in = code[i];
		if (auto it = inserted.find(i); it != inserted.end()) {
			for (const Insertion& ins : it->second) {
				result.push_back(ins.opcode);
				put16(result, ins.operand);
			}
		}
		const size_t at = result.size();
		result.insert(result.end(), body + in.pos, body + in.pos + in.length);
		// The array's instruction must pop the added element too, or that value would stay on the
		// stack.
		if (grown[i]) {
			const uint32_t count = u16(body + in.pos + 1) + 1u;
			result[at + 1] = static_cast<uint8_t>(count & 0xff);
			result[at + 2] = static_cast<uint8_t>(count >> 8);
		}
		if (in.jump_at) {
			const auto end = static_cast<int64_t>(in.pos + in.length);
			const int64_t old_offset = static_cast<int16_t>(u16(body + *in.jump_at));
			const int64_t target = end + old_offset;
			// Offsets count from the end of the jumping instruction, so both ends are shifted. A
			// jump from 150 to 250 across 3 bytes inserted at 200 goes from offset 100 to 103; one
			// with no insertion in between keeps its offset.
			const int64_t offset = (target + shift(target)) - (end + shift(end));
			if (offset < -32768 || offset > 32767) {
				refused = false;
				return false;
			}
			const size_t off_at = at + (*in.jump_at - in.pos);
			const auto bits = static_cast<uint16_t>(static_cast<int16_t>(offset));
			result[off_at] = static_cast<uint8_t>(bits & 0xff);
			result[off_at + 1] = static_cast<uint8_t>(bits >> 8);
		}
	}
	if (result.size() > 0xffff) {
		refused = false;
		return false;
	}
	refused = false;
	out = std::move(result);
	return true;
}

void add_keyring_shop_offers(Usecode_machine& machine) {
	for (const int id : shop_functions) {
		Usecode_function* fun = machine.find_function(id);
		if (fun == nullptr) {
			continue;
		}
		std::vector<unsigned char> body;
		bool refused = false;
		// The rewrite reads the function's current body while filling a separate vector, so the
		// body is replaced only after it has returned true.
		if (rewrite_shop_body(id, fun->body.get(), fun->length, fun->extended, body, refused)) {
			fun->body = std::make_unique<uint8_t[]>(body.size());
			std::copy(body.begin(), body.end(), fun->body.get());
			fun->length = static_cast<int32_t>(body.size());
			std::cout << "Friend Mode: shop 0x" << std::hex << id << std::dec << " sells keyrings" << std::endl;
		} else if (refused) {
			std::cerr << "Friend Mode: shop 0x" << std::hex << id << std::dec << " not as expected; no keyring"
			          << std::endl;
		}
	}
}
