// A library that tells which of its builds it is: the held-route tests put
// one build in a held folder and another at its name, and see which loads.
extern "C" __attribute__((visibility("default"))) int LibraryVersion() { return LIBRARY_VERSION; }
