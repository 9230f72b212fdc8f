/* A camera control library with only some of its entry points. */
__attribute__((visibility("default"))) int VornGetLastError(void) { return 0; }
__attribute__((visibility("default"))) int VornSetCoolingControl(int on) { return on >= 0; }
