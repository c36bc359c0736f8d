#ifndef LNTF_USECODE_UCMACHINE_H
#define LNTF_USECODE_UCMACHINE_H

// The usecode machine as the rest of the engine calls it.
class Usecode_machine {
public:
	Usecode_machine() = default;
	Usecode_machine(const Usecode_machine&) = delete;
	Usecode_machine& operator=(const Usecode_machine&) = delete;
	virtual ~Usecode_machine() = default;

	// The function number of a usecode symbol, -1 when the loaded usecode has
	// none; quiet keeps a miss off the error stream.
	virtual int function_id_by_name(const char* name, bool quiet) = 0;
};

#endif
