// SDL's X11 driver opens the session bus through libdbus, which keeps its connection state to
// the end of the process; the leak checker is told to look past it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
