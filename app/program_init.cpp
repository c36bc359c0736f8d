#include "app/program_init.h"

#include "app/data_verification.h"
#include "app/program_options.h"
#include "app/update_check.h"
#include "app/zip_install.h"

#include <cstdlib>

void init_program() {
	setup_update_check();
	if (!option_installdata.empty()) {
		std::exit(install_data(option_installdata));
	}
	// No game is chosen yet, so the running game's edition is checked.
	if (option_verify_files) {
		std::exit(verify_data_files());
	}
}
