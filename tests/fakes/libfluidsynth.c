/* A FluidSynth library that has only its version functions: the driver
   loads FluidSynth when it first opens, and must refuse such a library
   without calling into it. */
int fluid_version_major = 2;

void fluid_version(int* major, int* minor, int* micro) {
	*major = fluid_version_major;
	*minor = 9;
	*micro = 9;
}

char* fluid_version_str(void) {
	static char text[] = "2.9.9";
	return text;
}
