// The program entry. Start-up, the main loop and the command line come with
// the start-up work; until then the program only links the engine.
int main() { return 0; }
