// A library whose filter names another process: it must never load into the home screen.
extern "C" __attribute__((visibility("default"))) int otherlibrary_loaded() { return 1; }
