// The process entry. Kept apart from everything else so that the program's
// `main::` routines never share a translation unit with `::main`.
int run_main(int argc, char** argv);

int main(int argc, char** argv) { return run_main(argc, argv); }
