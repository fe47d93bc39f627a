// A library that is no plugin: it exports something, but no "main".
extern "C" __attribute__((visibility("default"))) int notAPlugin() {
    return 42;
}
