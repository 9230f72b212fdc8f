/* A command library for the binding test: it exports every name the application binds except
   VornCmdGetSensorID. Each entry answers a fixed marker so a test can tell it was called. */
#define EXPORT __attribute__((visibility("default")))

/* Stateless, like the other entries here: no call depends on an earlier one, so a test may call
   them in any order. */
EXPORT int VornCmdInitialize(void) { return 1; }
EXPORT int VornCmdTerminated(void) { return 1; }
EXPORT int VornCmdSearchCamType(const char* m, int n) {
    (void)m;
    (void)n;
    /* The same value that VornCmdGetCameraType answers, so a search and a later query agree. */
    return 0x2001;
}
EXPORT int VornCmdGetCameraType(void) { return 0x2001; }
/* Answers 1 for whatever type is passed and stores nothing: after selecting 0x2002,
   VornCmdGetCameraType still answers 0x2001. */
EXPORT int VornCmdSelectCamara(int t) {
    (void)t;
    return 1;
}
/* Both results are written unconditionally, so b and r must point to writable ints. The two values
   differ, so a caller that swaps the pointers gets 1 and 5 instead of 5 and 1. */
EXPORT int VornCmdGetBinCmdSize(const char* c, int n, int* b, int* r) {
    (void)c;
    (void)n;
    *b = 5;
    *r = 1;
    return 1;
}
/* Answers 1 but leaves the buffer o as it was, so a caller that reads it sees its own earlier
   contents. */
EXPORT int VornCmdGetCmdSend(const char* c, int n, void* o, int s) {
    (void)c;
    (void)n;
    (void)o;
    (void)s;
    return 1;
}
EXPORT int VornCmdGetCmdRecv(const char* c, int n, const void* a, int al, char* r, int rs) {
    (void)c;
    (void)n;
    (void)a;
    (void)al;
    (void)r;
    (void)rs;
    return 1;
}
EXPORT int VornCmdIsCOM(void) { return 1; }
/* No text and no terminator is written, so b must already hold a valid string if the caller reads
   it after the 1. */
EXPORT int VornCmdGetCmdCOM(char* b, int s) {
    (void)b;
    (void)s;
    return 1;
}
EXPORT int VornCmdIsTempControl(void) { return 1; }
EXPORT int VornCmdIsPulseOutControl(void) { return 1; }
EXPORT int VornCmdGetPulseOutUse(int k, int* f) {
    (void)k;
    *f = 1;
    return 1;
}
EXPORT int VornCmdGetPulseOutMode(int* m) {
    *m = 1;
    return 1;
}
/* The outputs are 1 and 2 for every k, which lets a test notice exchanged pointers. */
EXPORT int VornCmdGetPulseOutInpSize(int k, int* a, int* b) {
    (void)k;
    *a = 1;
    *b = 2;
    return 1;
}
EXPORT int VornCmdGetTriggerCount(int* c) {
    *c = 3;
    return 1;
}
/* Answers 1 for every index, also beyond the count of 3 from VornCmdGetTriggerCount, and leaves b
   unwritten. */
EXPORT int VornCmdGetTriggerName(int k, int i, char* b, int s) {
    (void)k;
    (void)i;
    (void)b;
    (void)s;
    return 1;
}
EXPORT int VornCmdGetTriggerUse(int k, int i, int* f) {
    (void)k;
    (void)i;
    *f = 1;
    return 1;
}
EXPORT int VornCmdGetTriggerInpSize(int k, int* a, int* b) {
    (void)k;
    *a = 1;
    *b = 2;
    return 1;
}
EXPORT int VornCmdGetStorageLineCount(int* l) {
    *l = 100;
    return 1;
}
EXPORT int VornCmdGetStorageLineUseType(int* u) {
    *u = 1;
    return 1;
}
EXPORT int VornCmdGetStorageLineCmd(char* b, int s) {
    (void)b;
    (void)s;
    return 1;
}
EXPORT int VornCmdGetSensorCount(int* c) {
    *c = 1;
    return 1;
}
/* Only the four int outputs are filled, all with 1, so they cannot show a mix-up among themselves.
   The text buffers m and l keep their contents. */
EXPORT int VornCmdGetSensorInfo(int i, int* id, char* m, int ms, char* l, int ls, int* w, int* h,
                                int* v) {
    (void)i;
    (void)m;
    (void)ms;
    (void)l;
    (void)ls;
    *id = 1;
    *w = 1;
    *h = 1;
    *v = 1;
    return 1;
}
EXPORT int VornCmdGetSensorTypeCmd(char* b, int s) {
    (void)b;
    (void)s;
    return 1;
}
EXPORT int VornCmdGetBinningUse(int k, int* a, int* b) {
    (void)k;
    *a = 1;
    *b = 1;
    return 1;
}
EXPORT int VornCmdGetBinningInfo(int k, int i, char* b, int s) {
    (void)k;
    (void)i;
    (void)b;
    (void)s;
    return 1;
}
EXPORT int VornCmdGetFrequencyCalc(int* k) {
    *k = 1;
    return 1;
}
EXPORT int VornCmdGetCmdType(int* t) {
    *t = 1;
    return 1;
}
EXPORT int VornCmdIsStdTimeUnitCmd(void) { return 1; }
/* VornCmdGetSensorID is missing on purpose. */
EXPORT int VornCmdSetSensorID(int id) { return id; }
