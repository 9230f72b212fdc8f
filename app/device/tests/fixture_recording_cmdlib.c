/* A command library for the binding test: every entry the application binds records its own
   name and its arguments (pointers by address) and answers 100 + its place in the binding order,
   so a test can tell which entry a wrapper reached and with what. FixtureLastCall gives the
   record of the latest call; FixtureCalls all records since the last FixtureClearCalls, one a
   line. */
#include <stdio.h>

/* Default visibility keeps the entries findable by name at run time even when the library is built
   with hidden symbols. */
#define EXPORT __attribute__((visibility("default")))

#include <string.h>

/* snprintf cuts a longer record to 511 characters plus the terminator. FixtureClearCalls leaves
   this buffer alone, so the latest record outlives a clear. */
static char g_last[512];
/* Static storage starts zeroed, so this is a valid empty string before the first record. */
static char g_calls[4096];
static void Keep(void) {
    size_t used = strlen(g_calls);
    /* The 2 covers the newline and the terminator. With 4000 characters used, a record of 93 gives
       4095 and is added, while one of 94 gives 4096 and is dropped whole. A dropped record is
       still in g_last, and a shorter one may fit later. */
    if (used + strlen(g_last) + 2 < sizeof g_calls) {
        strcat(g_calls, g_last);
        strcat(g_calls, "\n");
    }
}
/* The comma operator fixes the order: g_last must be formatted before Keep copies it. The format
   string is part of the variadic arguments, so a record without values needs no extra comma. */
#define RECORD(...) (snprintf(g_last, sizeof g_last, __VA_ARGS__), Keep())

/* Hands out the static buffer itself, which the next recorded call overwrites; a test that
   compares two records must copy the first. */
EXPORT const char* FixtureLastCall(void) { return g_last; }
EXPORT const char* FixtureCalls(void) { return g_calls; }
/* Ending the string at its first byte is enough, since Keep measures and appends from the
   terminator. The refused camera type is not reset. */
EXPORT void FixtureClearCalls(void) { g_calls[0] = '\0'; }

EXPORT int VornCmdInitialize(void) {
    RECORD("Initialize");
    return 101;
}
EXPORT int VornCmdTerminated(void) {
    RECORD("Terminated");
    return 102;
}
/* The pointer is printed but not followed, so null or unterminated text can be passed. The cast to
   void pointer is what %p requires. */
EXPORT int VornCmdSearchCamType(const char* m, int n) {
    RECORD("SearchCamType %p %d", (const void*)m, n);
    return 103;
}
EXPORT int VornCmdGetCameraType(void) {
    RECORD("GetCameraType");
    return 104;
}
/* FixtureRefuseSelect(t): selecting camera type t answers 0 from then on (0: none refused). */
static int g_refusedType;
/* Holds one type at a time: a second call replaces the first, and 0 lifts the refusal. */
EXPORT void FixtureRefuseSelect(int t) { g_refusedType = t; }
EXPORT int VornCmdSelectCamara(int t) {
    /* Recorded before the answer is chosen, so a refused selection appears too. The type is
       printed in decimal: 0x2001 reads as 8193. */
    RECORD("SelectCamara %d", t);
    /* After FixtureRefuseSelect(0x2001), selecting 0x2001 answers 0 and 0x2002 answers 105. The
       test for t != 0 keeps type 0 accepted while nothing is refused, when g_refusedType is 0 as
       well. */
    return t != 0 && t == g_refusedType ? 0 : 105;
}
/* The outputs b and r are recorded but not written, so the caller's variables keep their values,
   as with the other output pointers in this library. */
EXPORT int VornCmdGetBinCmdSize(const char* c, int n, int* b, int* r) {
    RECORD("GetBinCmdSize %p %d %p %p", (const void*)c, n, (void*)b, (void*)r);
    return 106;
}
EXPORT int VornCmdGetCmdSend(const char* c, int n, void* o, int s) {
    RECORD("GetCmdSend %p %d %p %d", (const void*)c, n, o, s);
    return 107;
}
EXPORT int VornCmdGetCmdRecv(const char* c, int n, const void* a, int al, char* r, int rs) {
    RECORD("GetCmdRecv %p %d %p %d %p %d", (const void*)c, n, a, al, (void*)r, rs);
    return 108;
}
EXPORT int VornCmdIsCOM(void) {
    RECORD("IsCOM");
    return 109;
}
EXPORT int VornCmdGetCmdCOM(char* b, int s) {
    RECORD("GetCmdCOM %p %d", (void*)b, s);
    return 110;
}
EXPORT int VornCmdIsTempControl(void) {
    RECORD("IsTempControl");
    return 111;
}
EXPORT int VornCmdIsPulseOutControl(void) {
    RECORD("IsPulseOutControl");
    return 112;
}
EXPORT int VornCmdGetPulseOutUse(int k, int* f) {
    RECORD("GetPulseOutUse %d %p", k, (void*)f);
    return 113;
}
EXPORT int VornCmdGetPulseOutMode(int* m) {
    RECORD("GetPulseOutMode %p", (void*)m);
    return 114;
}
EXPORT int VornCmdGetPulseOutInpSize(int k, int* a, int* b) {
    RECORD("GetPulseOutInpSize %d %p %p", k, (void*)a, (void*)b);
    return 115;
}
EXPORT int VornCmdGetTriggerCount(int* c) {
    RECORD("GetTriggerCount %p", (void*)c);
    return 116;
}
EXPORT int VornCmdGetTriggerName(int k, int i, char* b, int s) {
    RECORD("GetTriggerName %d %d %p %d", k, i, (void*)b, s);
    return 117;
}
EXPORT int VornCmdGetTriggerUse(int k, int i, int* f) {
    RECORD("GetTriggerUse %d %d %p", k, i, (void*)f);
    return 118;
}
EXPORT int VornCmdGetTriggerInpSize(int k, int* a, int* b) {
    RECORD("GetTriggerInpSize %d %p %p", k, (void*)a, (void*)b);
    return 119;
}
EXPORT int VornCmdGetStorageLineCount(int* l) {
    RECORD("GetStorageLineCount %p", (void*)l);
    return 120;
}
EXPORT int VornCmdGetStorageLineUseType(int* u) {
    RECORD("GetStorageLineUseType %p", (void*)u);
    return 121;
}
EXPORT int VornCmdGetStorageLineCmd(char* b, int s) {
    RECORD("GetStorageLineCmd %p %d", (void*)b, s);
    return 122;
}
EXPORT int VornCmdGetSensorCount(int* c) {
    RECORD("GetSensorCount %p", (void*)c);
    return 123;
}
EXPORT int VornCmdGetSensorInfo(int i, int* id, char* m, int ms, char* l, int ls, int* w, int* h,
                                int* v) {
    /* The values must follow the parameter order, with each buffer's size right after its address,
       because a test compares the text as a whole. */
    RECORD("GetSensorInfo %d %p %p %d %p %d %p %p %p", i, (void*)id, (void*)m, ms, (void*)l, ls,
           (void*)w, (void*)h, (void*)v);
    return 124;
}
EXPORT int VornCmdGetSensorTypeCmd(char* b, int s) {
    RECORD("GetSensorTypeCmd %p %d", (void*)b, s);
    return 125;
}
EXPORT int VornCmdGetBinningUse(int k, int* a, int* b) {
    RECORD("GetBinningUse %d %p %p", k, (void*)a, (void*)b);
    return 126;
}
EXPORT int VornCmdGetBinningInfo(int k, int i, char* b, int s) {
    RECORD("GetBinningInfo %d %d %p %d", k, i, (void*)b, s);
    return 127;
}
EXPORT int VornCmdGetFrequencyCalc(int* k) {
    RECORD("GetFrequencyCalc %p", (void*)k);
    return 128;
}
EXPORT int VornCmdGetCmdType(int* t) {
    RECORD("GetCmdType %p", (void*)t);
    return 129;
}
EXPORT int VornCmdIsStdTimeUnitCmd(void) {
    RECORD("IsStdTimeUnitCmd");
    return 130;
}
EXPORT int VornCmdGetSensorID(void) {
    RECORD("GetSensorID");
    return 131;
}
/* Answers its place, 132, whatever id is passed; the id shows only in the record. */
EXPORT int VornCmdSetSensorID(int id) {
    RECORD("SetSensorID %d", id);
    return 132;
}
