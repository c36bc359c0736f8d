#include "usecode/ucval.h"

#include "files/data_source.h"

#include <cctype>
#include <cstdlib>

Uc_value Uc_value::make_array(std::vector<Uc_value> values) {
	Uc_value v;
	v.type = array_type;
	v.elements = std::move(values);
	v.unset = false;
	return v;
}

int Uc_value::to_int() const {
	switch (type) {
	case string_type: {
		size_t i = 0;
		while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
			i++;
		}
		bool negative = false;
		if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
			negative = text[i] == '-';
			i++;
		}
		int64_t n = 0;
		for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++) {
			n = (n * 10 + (text[i] - '0')) & 0xffffffff;
		}
		return static_cast<int>(static_cast<uint32_t>(negative ? -n : n));
	}
	case array_type:
		return elements.empty() ? 0 : elements.front().to_int();
	case int_type:
		return unset ? 0 : number;
	case pointer_type:
		return object ? static_cast<int>(reinterpret_cast<uintptr_t>(object.get()) & 0x7ffffff) : 0;
	default:
		return 0;
	}
}

bool Uc_value::write(ODataSource& out) const {
	out.write_u8(static_cast<uint32_t>(type));
	switch (type) {
	case int_type:
		out.write_u32(static_cast<uint32_t>(number));
		return true;
	case string_type:
	case class_sym_type:
		if (text.size() > 0xffff) {
			return false;
		}
		out.write_u16(static_cast<uint32_t>(text.size()));
		out.write_bytes(text.data(), text.size());
		return true;
	case array_type:
	case class_obj_type:
		if (elements.size() > 0xffff) {
			return false;
		}
		out.write_u16(static_cast<uint32_t>(elements.size()));
		for (const Uc_value& e : elements) {
			if (!e.write(out)) {
				return false;
			}
		}
		return true;
	case pointer_type:
		out.write_u32(0);
		return true;
	default:
		return false;
	}
}

bool Uc_value::read(IDataSource& in) {
	return read_nested(in, 0);
}

bool Uc_value::read_nested(IDataSource& in, int depth) {
	unset = false;
	if (in.at_end()) {
		type = -1;
		return false;
	}
	type = static_cast<int32_t>(in.read_u8());
	switch (type) {
	case int_type:
		number = static_cast<int32_t>(in.read_u32());
		return !in.has_failed();
	case string_type:
	case class_sym_type: {
		const uint32_t len = in.read_u16();
		if (in.has_failed() || len > in.remaining()) {
			return false;
		}
		in.read_string(text, len);
		return true;
	}
	case array_type:
	case class_obj_type: {
		const uint32_t n = in.read_u16();
		// Every element takes at least one byte: a count beyond what is left
		// cannot be real.
		if (in.has_failed() || n > in.remaining() || depth >= max_read_depth) {
			return false;
		}
		elements.resize(n);
		for (Uc_value& e : elements) {
			if (!e.read_nested(in, depth + 1)) {
				return false;
			}
		}
		return true;
	}
	case pointer_type:
		in.read_u32();
		object.reset();
		return !in.has_failed();
	default:
		return false;
	}
}
