/*
 * Holds the fixed data in which the camera families differ (command rows, trigger modes and codes,
 * sensor lists, pixel format texts) and hands it out through stateless lookup functions. A command
 * row gives a name, its command code, the request kind and the answer kind: GAN sends code 4 with
 * a kind 1 request, while ?GAN sends bare code 132 and reads a kind 1 answer. Sensor ids tie the
 * sensor lists to the pixel format functions, so a new sensor needs an entry in both. The tables
 * have static storage, so returned spans and strings stay valid while the program runs and are not
 * the caller's to free.
 */
#include "table_families.h"

#include <initializer_list>

namespace vorn::cmd {

namespace {

// The tables keep one row a line.
// clang-format off
// Kinds: 0 code only; 1-14 typed layouts; 16 known but not convertible; 17-30 identification;
// 33 and up the family forms (numbered per family).
const FamilyRow kRows1001[] = {
    {"BCG", 1, 36, 0},
    {"DRV", 3, 1, 0},
    {"GAN", 4, 1, 0},
    {"OFS", 5, 1, 0},
    {"PXB", 6, 1, 0},
    {"CCD", 7, 1, 0},
    {"RCP", 8, 0, 0},
    {"SPC", 9, 37, 0},
    {"TGM", 10, 34, 0},
    {"WCP", 11, 0, 0},
    {"VCF", 12, 2, 0},
    {"MON", 13, 0, 0},
    {"STP", 14, 0, 0},
    {"CIF:CPN1", 16, 17, 0},
    {"CIF0", 16, 17, 0},
    {"CIF:CPN2", 126, 21, 0},
    {"CIF4", 126, 21, 0},
    {"CIF:CSN2", 17, 18, 0},
    {"CIF1", 17, 18, 0},
    {"CIF:CSN1", 125, 22, 0},
    {"CIF5", 125, 22, 0},
    {"CIF:CFV1", 18, 19, 0},
    {"CIF2", 18, 19, 0},
    {"CIF:CFV2", 19, 20, 0},
    {"CIF3", 19, 20, 0},
    {"RDP", 20, 0, 0},
    {"UMD", 21, 1, 0},
    {"ETD", 22, 1, 0},
    {"HCF", 23, 1, 0},
    {"VCM", 24, 1, 0},
    {"CIF:CFV", 0, 28, 0},
    {"CIF:CPN", 0, 26, 0},
    {"CIF:CSN", 0, 27, 0},
    {"CIF:CUV", 0, 29, 29},
    {"CIF6", 124, 23, 29},
    {"?BCG", 129, 1, 36},
    {"?DRV", 131, 0, 1},
    {"?GAN", 132, 0, 1},
    {"?OFS", 133, 0, 1},
    {"?PXB", 134, 0, 1},
    {"?CCD", 135, 0, 1},
    {"?SPC", 137, 1, 37},
    {"?TGM", 138, 0, 34},
    {"?VCF", 140, 0, 2},
    {"?CIF:CPN1", 144, 0, 17},
    {"?CIF0", 144, 0, 17},
    {"?CIF:CPN2", 254, 0, 21},
    {"?CIF4", 254, 0, 21},
    {"?CIF:CPN3", 251, 0, 30},
    {"?CIF7", 251, 0, 30},
    {"?CIF:CSN2", 145, 0, 18},
    {"?CIF1", 145, 0, 18},
    {"?CIF:CSN1", 253, 0, 22},
    {"?CIF5", 253, 0, 22},
    {"?CIF:CFV1", 146, 0, 19},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?UMD", 148, 0, 1},
    {"?ETD", 149, 0, 1},
    {"?USB", 150, 0, 1},
    {"?HCF", 151, 0, 1},
    {"?VCM", 152, 0, 1},
    {"?CIF:CFV", 0, 28, 28},
    {"?CIF:CPN", 0, 26, 26},
    {"?CIF:CSN", 0, 27, 27},
    {"?CIF:CUV", 0, 29, 29},
    {"?CIF6", 252, 23, 29},
    {"CIF:DPN", 0, 16, 16},
    {"CIF:DLN", 0, 16, 16},
    {"CIF:DSN", 0, 16, 16},
    {"COM", 0, 16, 16},
    {"PXF", 0, 33, 0},
    {"DAC", 0, 16, 16},
    {"BPF", 0, 35, 0},
    {"RPT", 0, 16, 16},
    {"SPT", 0, 16, 16},
    {"MCF", 0, 16, 16},
    {"EPM", 0, 16, 16},
    {"PCK", 0, 16, 16},
    {"CRD", 0, 16, 16},
    {"VOS", 0, 16, 16},
    {"DCM", 0, 16, 16},
    {"CAL", 0, 16, 16},
    {"WCD", 0, 16, 16},
    {"RCD", 0, 16, 16},
    {"ACQ", 13, 0, 0},
    {"INT", 0, 16, 16},
    {"?CIF:DPN", 0, 16, 16},
    {"?CIF:DLN", 0, 16, 16},
    {"?CIF:DSN", 0, 16, 16},
    {"?COM", 0, 16, 16},
    {"?PXF", 135, 0, 33},
    {"?DAC", 0, 16, 16},
    {"?BPF", 134, 0, 35},
    {"?RPT", 0, 16, 16},
    {"?SPT", 0, 16, 16},
    {"?MCF", 0, 16, 16},
    {"?EPM", 0, 16, 16},
    {"?PCK", 0, 16, 16},
    {"?CRD", 0, 16, 16},
    {"?VOS", 0, 16, 16},
    {"?DCM", 0, 16, 16},
    {"?CAL", 0, 16, 16},
};

// The rows match those of 0x1001 except that UMD and ?UMD are absent and codes 22 and 149 are
// named MDC here and ETD there. Paired names such as CIF:CPN1 and CIF0 are two spellings of one
// command with the same code and kinds, so change both rows together. A query code is often the
// set code plus 128 (GAN 4, ?GAN 132), but not here: MDC is 22 and ?MDC is 149, because 150
// belongs to ?USB.
const FamilyRow kRows1002[] = {
    {"BCG", 1, 36, 0},
    {"DRV", 3, 1, 0},
    {"GAN", 4, 1, 0},
    {"OFS", 5, 1, 0},
    {"PXB", 6, 1, 0},
    {"CCD", 7, 1, 0},
    {"RCP", 8, 0, 0},
    {"SPC", 9, 37, 0},
    {"TGM", 10, 34, 0},
    {"WCP", 11, 0, 0},
    {"VCF", 12, 2, 0},
    {"MON", 13, 0, 0},
    {"STP", 14, 0, 0},
    {"CIF:CPN1", 16, 17, 0},
    {"CIF0", 16, 17, 0},
    {"CIF:CPN2", 126, 21, 0},
    {"CIF4", 126, 21, 0},
    {"CIF:CSN2", 17, 18, 0},
    {"CIF1", 17, 18, 0},
    {"CIF:CSN1", 125, 22, 0},
    {"CIF5", 125, 22, 0},
    {"CIF:CFV1", 18, 19, 0},
    {"CIF2", 18, 19, 0},
    {"CIF:CFV2", 19, 20, 0},
    {"CIF3", 19, 20, 0},
    {"RDP", 20, 0, 0},
    {"MDC", 22, 1, 0},
    {"HCF", 23, 1, 0},
    {"VCM", 24, 1, 0},
    {"CIF:CFV", 0, 28, 0},
    {"CIF:CPN", 0, 26, 0},
    {"CIF:CSN", 0, 27, 0},
    {"?BCG", 129, 1, 36},
    {"?DRV", 131, 0, 1},
    {"?GAN", 132, 0, 1},
    {"?OFS", 133, 0, 1},
    {"?PXB", 134, 0, 1},
    {"?CCD", 135, 0, 1},
    {"?SPC", 137, 1, 37},
    {"?TGM", 138, 0, 34},
    {"?VCF", 140, 0, 2},
    {"?CIF:CPN1", 144, 0, 17},
    {"?CIF0", 144, 0, 17},
    {"?CIF:CPN2", 254, 0, 21},
    {"?CIF4", 254, 0, 21},
    {"?CIF:CPN3", 251, 0, 30},
    {"?CIF7", 251, 0, 30},
    {"?CIF:CSN2", 145, 0, 18},
    {"?CIF1", 145, 0, 18},
    {"?CIF:CSN1", 253, 0, 22},
    {"?CIF5", 253, 0, 22},
    {"?CIF:CFV1", 146, 0, 19},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?MDC", 149, 0, 1},
    {"?USB", 150, 0, 1},
    {"?HCF", 151, 0, 1},
    {"?VCM", 152, 0, 1},
    {"?CIF:CFV", 0, 28, 28},
    {"?CIF:CPN", 0, 26, 26},
    {"?CIF:CSN", 0, 27, 27},
    {"CIF:DPN", 0, 16, 16},
    {"CIF:DLN", 0, 16, 16},
    {"CIF:DSN", 0, 16, 16},
    {"CIF:CUV", 0, 29, 29},
    {"CIF6", 124, 23, 29},
    {"COM", 0, 16, 16},
    {"PXF", 0, 33, 0},
    {"DAC", 0, 16, 16},
    {"BPF", 0, 35, 0},
    {"RPT", 0, 16, 16},
    {"SPT", 0, 16, 16},
    {"MCF", 0, 16, 16},
    {"EPM", 0, 16, 16},
    {"PCK", 0, 16, 16},
    {"CRD", 0, 16, 16},
    {"VOS", 0, 16, 16},
    {"DCM", 0, 16, 16},
    {"CAL", 0, 16, 16},
    {"WCD", 0, 16, 16},
    {"RCD", 0, 16, 16},
    {"ACQ", 13, 0, 0},
    {"INT", 0, 16, 16},
    {"?CIF:DPN", 0, 16, 16},
    {"?CIF:DLN", 0, 16, 16},
    {"?CIF:DSN", 0, 16, 16},
    {"?CIF:CUV", 0, 29, 29},
    {"?CIF6", 252, 23, 29},
    {"?COM", 0, 16, 16},
    {"?PXF", 135, 0, 33},
    {"?DAC", 0, 16, 16},
    {"?BPF", 134, 0, 35},
    {"?RPT", 0, 16, 16},
    {"?SPT", 0, 16, 16},
    {"?MCF", 0, 16, 16},
    {"?EPM", 0, 16, 16},
    {"?PCK", 0, 16, 16},
    {"?CRD", 0, 16, 16},
    {"?VOS", 0, 16, 16},
    {"?DCM", 0, 16, 16},
    {"?CAL", 0, 16, 16},
};

// The codes are numbered apart from those of 0x1001: DRV is 2 here and 3 there, and code 5 means
// BPF here but OFS there. Write query codes out instead of computing them, since CDT:SGN 119 pairs
// with 245 and CIF:CSN2 118 with 145. An answer need not have the layout of the matching request:
// @CCL sends kind 1, while ?@CCL reads kind 3. @TMP has no question mark, yet its code 179 and
// answer kind 11 make it a query.
const FamilyRow kRows2001[] = {
    {"BCG", 1, 36, 0},
    {"DRV", 2, 1, 0},
    {"GAN", 3, 1, 0},
    {"OFS", 4, 1, 0},
    {"BPF", 5, 1, 0},
    {"CCD", 6, 1, 0},
    {"SPC", 7, 37, 0},
    {"TGM", 8, 8, 0},
    {"VCF", 9, 2, 0},
    {"VCM", 10, 1, 0},
    {"MDC", 11, 1, 0},
    {"EPM", 12, 9, 0},
    {"CMD", 13, 1, 0},
    {"RPT", 14, 3, 0},
    {"SPT", 15, 10, 0},
    {"@CCL", 48, 1, 0},
    {"@CTP", 49, 1, 0},
    {"@FAN", 50, 1, 0},
    {"@STP", 51, 0, 0},
    {"@TCR", 52, 1, 0},
    {"@MIP", 53, 2, 0},
    {"@TFB", 54, 5, 0},
    {"WF1", 65, 1, 0},
    {"WFP", 66, 1, 0},
    {"WFT", 67, 1, 0},
    {"RDP", 115, 0, 0},
    {"RCP", 116, 0, 0},
    {"WCP", 117, 0, 0},
    {"CIF:CSN2", 118, 18, 0},
    {"CIF1", 118, 18, 0},
    {"CDT:SGN", 119, 4, 0},
    {"CIF:CSN1", 125, 22, 0},
    {"CIF5", 125, 22, 0},
    {"?BCG", 129, 1, 36},
    {"?DRV", 130, 0, 1},
    {"?GAN", 131, 0, 1},
    {"?OFS", 132, 0, 1},
    {"?BPF", 133, 0, 1},
    {"?CCD", 134, 0, 1},
    {"?SPC", 135, 1, 37},
    {"?TGM", 136, 0, 8},
    {"?VCF", 137, 0, 2},
    {"?VCM", 138, 0, 1},
    {"?MDC", 139, 0, 1},
    {"?EPM", 140, 0, 9},
    {"?BCK", 141, 0, 1},
    {"?RPT", 142, 0, 3},
    {"?SPT", 143, 0, 10},
    {"?@CCL", 176, 0, 3},
    {"?@CTP", 177, 0, 3},
    {"?@FAN", 178, 0, 1},
    {"@TMP", 179, 0, 11},
    {"?@PTC", 180, 0, 2},
    {"?@MIP", 181, 0, 2},
    {"?@TFB", 182, 0, 2},
    {"?@TCS", 183, 0, 1},
    {"?@TIF", 191, 0, 7},
    {"?CIF:CPN1", 144, 0, 17},
    {"?CIF0", 144, 0, 17},
    {"?CIF:CSN2", 145, 0, 18},
    {"?CIF1", 145, 0, 18},
    {"?CIF:CFV1", 146, 0, 19},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?FPV", 148, 0, 0},
    {"?FPH", 149, 0, 0},
    {"?USB", 150, 0, 1},
    {"?CDT:SGN", 245, 0, 4},
    {"?CIF:CSN1", 253, 0, 22},
    {"?CIF5", 253, 0, 22},
    {"?CIF:CPN2", 254, 0, 21},
    {"?CIF4", 254, 0, 21},
    {"PXF", 0, 33, 0},
    {"?PXF", 134, 0, 33},
};

// Kinds from 33 up are numbered anew here: 33 belongs to BCG, where the three tables above use it
// for PXF, and 36 belongs to TGM, where they use it for BCG. A row copied between tables must
// therefore have such kinds translated. CMD, ACQ, MON and STP all share code 13 and kind 37, so
// the code alone cannot tell which of these names was sent. ?CCD and ?PXF likewise share code 135
// and differ only in the answer kind used to read the reply.
const FamilyRow kRows2002[] = {
    {"BCG", 1, 33, 0},
    {"EPM", 2, 34, 0},
    {"DRV", 3, 1, 0},
    {"GAN", 4, 1, 0},
    {"OFS", 5, 1, 0},
    {"BPF", 6, 38, 0},
    {"CCD", 7, 1, 0},
    {"RPTU", 8, 3, 0},
    {"SPC", 9, 35, 0},
    {"TGM", 10, 36, 0},
    {"SPTU", 11, 10, 0},
    {"VCF", 12, 2, 0},
    {"CMD", 13, 37, 0},
    {"ACQ", 13, 37, 0},
    {"MON", 13, 37, 0},
    {"STP", 13, 37, 0},
    {"MDC", 22, 1, 0},
    {"VCM", 24, 1, 0},
    {"CPD", 65, 1, 0},
    {"FPD", 66, 1, 0},
    {"RDP", 115, 0, 0},
    {"RCP", 116, 0, 0},
    {"WCP", 117, 0, 0},
    {"CDT:SGN", 119, 41, 0},
    {"CIF:CSN2", 118, 18, 0},
    {"CIF1", 118, 18, 0},
    {"CIF:CSN1", 125, 22, 0},
    {"CIF5", 125, 22, 0},
    {"CIF:CSN", 0, 27, 0},
    {"PXF", 0, 39, 0},
    {"LED", 25, 40, 0},
    {"STU", 26, 1, 0},
    {"DCK", 27, 7, 0},
    {"PLT", 37, 50, 0},
    {"CTP", 48, 3, 0},
    {"?BCG", 129, 1, 33},
    {"?EPM", 130, 0, 34},
    {"?DRV", 131, 0, 1},
    {"?GAN", 132, 0, 1},
    {"?OFS", 133, 0, 1},
    {"?BPF", 134, 0, 38},
    {"?CCD", 135, 0, 1},
    {"?RPTU", 136, 0, 3},
    {"?SPC", 137, 1, 35},
    {"?TGM", 138, 0, 36},
    {"?SPTU", 139, 0, 10},
    {"?VCF", 140, 0, 2},
    {"?BCK", 141, 0, 1},
    {"?FPV", 142, 0, 1},
    {"?FPH", 143, 0, 1},
    {"?MDC", 149, 0, 1},
    {"?VCM", 152, 0, 1},
    {"?USB", 150, 0, 1},
    {"?CDT:SGN", 245, 0, 41},
    {"?CIF:CPN1", 144, 0, 17},
    {"?CIF0", 144, 0, 17},
    {"?CIF:CSN2", 145, 0, 18},
    {"?CIF1", 145, 0, 18},
    {"?CIF:CFV1", 146, 0, 19},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?CIF:CPN2", 254, 0, 21},
    {"?CIF4", 254, 0, 21},
    {"?CIF:CSN1", 253, 0, 22},
    {"?CIF5", 253, 0, 22},
    {"?CIF:CFV", 0, 28, 28},
    {"?CIF:CPN", 0, 26, 26},
    {"?CIF:CSN", 0, 27, 27},
    {"?PXF", 135, 0, 39},
    {"?LED", 153, 0, 40},
    {"?STU", 154, 0, 1},
    {"?DCK", 155, 0, 7},
    {"?PLT", 165, 0, 1},
    {"?TMP", 166, 2, 12},
    {"?CTP", 176, 0, 3},
};

// Longer names stand before the shorter name they begin with, as EPM_DEL and EPM_WID before EPM; a
// search that compares prefixes depends on that order, so keep it when adding rows. The set
// command RPTU (8) is queried as ?RPT (136), while the 0x2002 table spells that query ?RPTU. IIC
// has no query row: its single row carries both a request kind, 52, and an answer kind, 14.
const FamilyRow kRows20007[] = {
    {"BCG", 1, 33, 0},
    {"DRV", 3, 1, 0},
    {"GAN", 4, 1, 0},
    {"OFS", 5, 2, 0},
    {"BPF", 6, 38, 0},
    {"CCD", 7, 1, 0},
    {"RPTU", 8, 3, 0},
    {"SPC", 9, 35, 0},
    {"SPTU", 11, 10, 0},
    {"VCF", 12, 2, 0},
    {"CMD", 13, 37, 0},
    {"ACQ", 13, 37, 0},
    {"MON", 13, 37, 0},
    {"STP", 13, 37, 0},
    {"MDC", 22, 1, 0},
    {"VCM", 24, 1, 0},
    {"LED", 25, 40, 0},
    {"STU", 26, 1, 0},
    {"DCK", 27, 7, 0},
    {"OVC", 28, 4, 0},
    {"VDD", 29, 1, 0},
    {"DAC", 30, 13, 0},
    {"SEP", 31, 6, 0},
    {"TMV", 32, 6, 0},
    {"EPM_DEL", 33, 48, 0},
    {"EPM_WID", 34, 49, 0},
    {"EPM", 2, 34, 0},
    {"TGM_EXP", 35, 51, 0},
    {"TGM", 10, 36, 0},
    {"PLT", 37, 50, 0},
    {"IIC", 40, 52, 14},
    {"DDO", 41, 1, 0},
    {"MPP", 42, 1, 0},
    {"LRT", 43, 4, 0},
    {"SSW", 46, 64, 0},
    {"CPD", 65, 1, 0},
    {"FPD", 66, 1, 0},
    {"RDP", 115, 0, 0},
    {"RCP", 116, 0, 0},
    {"WCP", 117, 0, 0},
    {"CDT:SGN", 119, 41, 0},
    {"CIF:CSN", 125, 22, 0},
    {"ARG", 49, 1, 0},
    {"?BCG", 129, 1, 33},
    {"?DRV", 131, 0, 1},
    {"?GAN", 132, 0, 1},
    {"?OFS", 133, 0, 2},
    {"?BPF", 134, 0, 38},
    {"?CCD", 135, 0, 1},
    {"?RPT", 136, 0, 3},
    {"?SPC", 137, 1, 35},
    {"?SPTU", 139, 0, 10},
    {"?VCF", 140, 0, 2},
    {"?BCK", 141, 0, 5},
    {"?FPH", 143, 0, 2},
    {"?MDC", 149, 0, 1},
    {"?VCM", 152, 0, 1},
    {"?PXF", 135, 0, 39},
    {"?LED", 153, 0, 40},
    {"?STU", 154, 0, 1},
    {"?DCK", 155, 0, 7},
    {"?OVC", 156, 0, 4},
    {"?VDD", 157, 0, 1},
    {"?DAC", 158, 3, 13},
    {"?SEP", 159, 0, 6},
    {"?TMV", 160, 2, 6},
    {"?EPM_DEL", 161, 0, 4},
    {"?EPM_WID", 162, 0, 4},
    {"?EPM", 130, 0, 34},
    {"?TGM_EXP", 163, 0, 4},
    {"?TGM_DEL", 164, 0, 4},
    {"?TGM", 138, 0, 36},
    {"?PLT", 165, 0, 1},
    {"?TMP", 166, 2, 12},
    {"?TMS", 167, 0, 1},
    {"?DDO", 169, 0, 1},
    {"?MPP", 170, 0, 1},
    {"?LRT", 171, 0, 4},
    {"?SSW", 174, 1, 64},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?USB", 150, 0, 1},
    {"?CDT:SGN", 245, 0, 41},
    {"?ARG", 177, 0, 1},
    {"?CIF:CFV", 0, 28, 28},
    {"?CIF:CPN", 0, 26, 26},
    {"?CIF:CSN", 0, 27, 27},
};

// Close to the 0x20007 rows, but not interchangeable with them. CIF:CSN is code 118 with kind 18
// here and code 125 with kind 22 there, MDC uses kind 2 instead of 1 in both directions, and code
// 174 is ?STC here but ?SSW there. ICP, OAS and SHF exist only in this table, while MPP, LRT, SSW
// and ARG exist only in the other.
const FamilyRow kRows20006[] = {
    {"BCG", 1, 33, 0},
    {"DRV", 3, 1, 0},
    {"GAN", 4, 1, 0},
    {"OFS", 5, 2, 0},
    {"BPF", 6, 38, 0},
    {"CCD", 7, 1, 0},
    {"RPTU", 8, 3, 0},
    {"SPC", 9, 35, 0},
    {"SPTU", 11, 10, 0},
    {"VCF", 12, 2, 0},
    {"CMD", 13, 37, 0},
    {"ACQ", 13, 37, 0},
    {"MON", 13, 37, 0},
    {"STP", 13, 37, 0},
    {"MDC", 22, 2, 0},
    {"VCM", 24, 1, 0},
    {"LED", 25, 40, 0},
    {"STU", 26, 1, 0},
    {"DCK", 27, 7, 0},
    {"OVC", 28, 4, 0},
    {"VDD", 29, 1, 0},
    {"DAC", 30, 13, 0},
    {"SEP", 31, 6, 0},
    {"TMV", 32, 6, 0},
    {"EPM_DEL", 33, 48, 0},
    {"EPM_WID", 34, 49, 0},
    {"EPM", 2, 34, 0},
    {"TGM_EXP", 35, 51, 0},
    {"TGM", 10, 36, 0},
    {"PLT", 37, 50, 0},
    {"IIC", 40, 52, 14},
    {"DDO", 41, 1, 0},
    {"ICP", 44, 1, 0},
    {"OAS", 45, 53, 0},
    {"SHF", 47, 1, 0},
    {"CPD", 65, 1, 0},
    {"FPD", 66, 1, 0},
    {"RDP", 115, 0, 0},
    {"RCP", 116, 0, 0},
    {"WCP", 117, 0, 0},
    {"CDT:SGN", 119, 41, 0},
    {"CIF:CSN", 118, 18, 0},
    {"?BCG", 129, 1, 33},
    {"?DRV", 131, 0, 1},
    {"?GAN", 132, 0, 1},
    {"?OFS", 133, 0, 2},
    {"?BPF", 134, 0, 38},
    {"?CCD", 135, 0, 1},
    {"?RPT", 136, 0, 3},
    {"?SPC", 137, 1, 35},
    {"?SPTU", 139, 0, 10},
    {"?VCF", 140, 0, 2},
    {"?BCK", 141, 0, 5},
    {"?FPH", 143, 0, 2},
    {"?MDC", 149, 0, 2},
    {"?VCM", 152, 0, 1},
    {"?PXF", 135, 0, 39},
    {"?LED", 153, 0, 40},
    {"?STU", 154, 0, 1},
    {"?DCK", 155, 0, 7},
    {"?OVC", 156, 0, 4},
    {"?VDD", 157, 0, 1},
    {"?DAC", 158, 3, 13},
    {"?SEP", 159, 0, 6},
    {"?TMV", 160, 2, 6},
    {"?EPM_DEL", 161, 0, 4},
    {"?EPM_WID", 162, 0, 4},
    {"?EPM", 130, 0, 34},
    {"?TGM_EXP", 163, 0, 4},
    {"?TGM_DEL", 164, 0, 4},
    {"?TGM", 138, 0, 36},
    {"?PLT", 165, 0, 1},
    {"?TMP", 166, 2, 12},
    {"?TMS", 167, 0, 1},
    {"?DDO", 169, 0, 1},
    {"?ICP", 172, 0, 1},
    {"?OAS", 173, 1, 53},
    {"?STC", 174, 0, 2},
    {"?CIF2", 146, 0, 19},
    {"?CIF:CFV2", 147, 0, 20},
    {"?CIF3", 147, 0, 20},
    {"?USB", 150, 0, 1},
    {"?CDT:SGN", 245, 0, 41},
    {"?CIF:CFV", 0, 28, 28},
    {"?CIF:CPN", 0, 26, 26},
    {"?CIF:CSN", 0, 27, 27},
};
// clang-format on
const TriggerDef kTriggers1001[] = {
    {"Internal", "INSH", {1, 0, 0, 0}},
    {"External Edge", "EAEG", {1, 0, 0, 1}},
    {"External Level", "EALV", {0, 0, 0, 1}},
};
// Differs from the 0x1001 modes only in the last flag, which is 0 here for both external modes.
// Triggers2001 returns this same table, so an edit changes the modes of 0x2001 as well.
const TriggerDef kTriggers1002[] = {
    {"Internal", "INSH", {1, 0, 0, 0}},
    {"External Edge", "EAEG", {1, 0, 0, 0}},
    {"External Level", "EALV", {0, 0, 0, 0}},
};
// Both external modes set the second flag, unlike in the 0x1001 and 0x1002 tables. External Level
// clears the first flag.
const TriggerDef kTriggers2002[] = {
    {"Internal", "INSH", {1, 0, 0, 0}},
    {"External Edge", "EAEG", {1, 1, 0, 0}},
    {"External Level", "EALV", {0, 1, 0, 0}},
};
// The one difference from the 0x2002 modes is the first flag of External Level, which is 1 here
// and 0 there.
const TriggerDef kTriggers20007[] = {
    {"Internal", "INSH", {1, 0, 0, 0}},
    {"External Edge", "EAEG", {1, 1, 0, 0}},
    {"External Level", "EALV", {1, 1, 0, 0}},
};

// Each row joins a numeric trigger code to a mode name and its short text. The numbers have gaps
// (0, 5, 6), so a row has to be found by comparing its number and not by using the number as an
// index.
const TriggerCode kCodes20007[] = {
    {0, "Internal", "INSH"},
    {5, "External Edge", "EAEG"},
    {6, "External Level", "EALV"},
};
// The fourth row of the 0x20006 table carries "EALV3" although it is an edge mode: the camera
// type's own vocabulary, kept as it is.
const TriggerCode kCodes20006[] = {
    {0, "INT. Mode", "INSH"},         {5, "EXT. Edge1 Mode", "EAEG1"},
    {20, "EXT. Edge2 Mode", "EAEG2"}, {8, "EXT. Edge3 Mode", "EALV3"},
    {6, "EXT. Level1 Mode", "EALV1"}, {21, "EXT. Level2 Mode", "EALV2"},
    {7, "EXT. Gated Mode", "EAGM"},
};
// Same numbers and names as the 0x20006 codes. Only code 8 differs, with the short text "EAEG3"
// instead of "EALV3", so text produced for one camera type does not always match the table of the
// other.
const TriggerCode kCodes20009[] = {
    {0, "INT. Mode", "INSH"},         {5, "EXT. Edge1 Mode", "EAEG1"},
    {20, "EXT. Edge2 Mode", "EAEG2"}, {8, "EXT. Edge3 Mode", "EAEG3"},
    {6, "EXT. Level1 Mode", "EALV1"}, {21, "EXT. Level2 Mode", "EALV2"},
    {7, "EXT. Gated Mode", "EAGM"},
};

// The rows hold the sensor id, width, height, a flag, the sensor name and the list label. Here the
// id equals the row's position, which does not hold for several later tables.
const SensorDef kSensors1001[] = {
    {0, 1500, 1000, 0, "0 - 1500 x 1000", "0 - 1500 x 1000"},
    {1, 1700, 1200, 0, "1 - 1700 x 1200", "1 - 1700 x 1200"},
    {2, 600, 400, 0, "2 - 600 x 400", "2 - 600 x 400"},
    {3, 1706, 1200, 0, "3 - 1706 x 1200", "3 - 1706 x 1200"},
};
// PixelFormat1002 and PixelIndex1002 repeat these sizes as literals, so a changed width or height
// has to be changed there too.
const SensorDef kSensors1002[] = {
    {0, 2080, 20, 0, "0 - 2080 x 20", "0 - 2080 x 20"},
    {1, 2130, 70, 0, "1 - 2130 x 70", "1 - 2130 x 70"},
};
// The label of id 1 has "*" where the others have "x", as the camera type always showed it.
const SensorDef kSensors2001[] = {
    {0, 1044, 128, 0, "0 - 1044 x 128", "0 - 1044 x 128"},
    {1, 1044, 256, 0, "1 - 1044 * 256", "1 - 1044 * 256"},
    {2, 1044, 512, 0, "2 - 1044 x 512", "2 - 1044 x 512"},
    {3, 2068, 128, 0, "3 - 2068 x 128", "3 - 2068 x 128"},
    {4, 2068, 256, 0, "4 - 2068 x 256", "4 - 2068 x 256"},
    {5, 2068, 512, 0, "5 - 2068 x 512", "5 - 2068 x 512"},
    {6, 2118, 562, 1, "6 - 2118 x 562", "6 - 2118 x 562"},
};
// The name and the list label differ from this table on: the name carries a model designation and
// the label gives the position and size. PixelFormat2002 groups these ids by size, for example 0,
// 1 and 2 for width 2068, and 0 and 3 for height 70.
const SensorDef kSensors2002[] = {
    {0, 2068, 70, 0, "R30587-2309", "0 - 2068 x 70"},
    {1, 2068, 38, 1, "R30587-2308", "1 - 2068 x 38"},
    {2, 2068, 22, 1, "R30587-2307", "2 - 2068 x 22"},
    {3, 1044, 70, 0, "R30587-2209", "3 - 1044 x 70"},
    {4, 1044, 38, 1, "R30587-2208", "4 - 1044 x 38"},
    {5, 1044, 22, 1, "R30587-2207", "5 - 1044 x 22"},
    {6, 2118, 120, 1, "Eval(2118x120)", "6 - 2118 x 120"},
    {7, 2118, 190, 1, "Eval(2118x190)", "7 - 2118 x 190"},
};
// Ids 1 and 4 are left out, while the label counts positions without a gap: id 2 is labelled "1 -
// 2068 x 22" and id 6 "4 - 2118 x 120". The number in a label must not be read as the sensor id.
// The ids keep the sizes they have in the 0x2002 table, which lets PixelFormat2002 work without
// knowing the camera type.
const SensorDef kSensors2004[] = {
    {0, 2068, 70, 0, "R30587-2309-01", "0 - 2068 x 70"},
    {2, 2068, 22, 0, "R30587-2307-01", "1 - 2068 x 22"},
    {3, 1044, 70, 0, "R30587-2209-01", "2 - 1044 x 70"},
    {5, 1044, 22, 0, "R30587-2207-01", "3 - 1044 x 22"},
    {6, 2118, 120, 1, "Eval(2118x120)", "4 - 2118 x 120"},
};
// Ids, sizes, flags and labels equal those of the 0x2004 list; only the model names of the first
// four rows differ.
const SensorDef kSensors2005[] = {
    {0, 2068, 70, 0, "R31238-2309", "0 - 2068 x 70"},
    {2, 2068, 22, 0, "R31238-2307", "1 - 2068 x 22"},
    {3, 1044, 70, 0, "R31238-2209", "2 - 1044 x 70"},
    {5, 1044, 22, 0, "R31238-2207", "3 - 1044 x 22"},
    {6, 2118, 120, 1, "Eval(2118x120)", "4 - 2118 x 120"},
};
// The ids jump from 9 to 11, and the labels again count positions. Id 11 also appears in the
// 0x20008 list with the same size, so one branch of PixelFormat20007 serves both.
const SensorDef kSensors20007Low[] = {
    {8, 2068, 1, 0, "R31320-2048", "0 - 2068 x 1"},
    {9, 2068, 1, 0, "R31321-2048", "1 - 2068 x 1"},
    {11, 2118, 1, 1, "Eval(2118 x 1)", "2 - 2118 x 1"},
};
// The labels go on from the low list, starting at 3, although Sensors20007 returns one list or the
// other and never the two joined. The row with label number 3 is therefore at index 0 of this
// span.
const SensorDef kSensors20007High[] = {
    {34, 2056, 1, 0, "R31321-2048", "3 - 2056 x 1"},
    {35, 2106, 1, 1, "Eval(2106 x 1)", "4 - 2106 x 1"},
};
// The ids are not in ascending order (12, 13, 11), so a search must not assume sorted rows.
const SensorDef kSensors20008[] = {
    {12, 2068, 1, 0, "R31325-2048", "0 - 2068 x 1"},
    {13, 2068, 1, 0, "R31326-2048", "1 - 2068 x 1"},
    {11, 2118, 1, 1, "Eval(2118 x 1)", "2 - 2118 x 1"},
};
// With a single sensor of 64 x 64, PixelFormat20006 can ignore the id for this camera type and
// give 64 on both axes.
const SensorDef kSensors20006[] = {
    {10, 64, 64, 0, "W27350", "0 - 64 x 64"},
};
// Several rows share a size and the four Eval rows even share a name, so only the id, or the
// number in the label, identifies a row.
const SensorDef kSensors20009[] = {
    {26, 256, 1, 0, "W27861-256DA", "0 - 256 x 1"},
    {27, 512, 1, 0, "W27861-512DA", "1 - 512 x 1"},
    {28, 256, 1, 0, "W27873-256DA", "2 - 256 x 1"},
    {29, 512, 1, 0, "W27873-512DA", "3 - 512 x 1"},
    {30, 562, 1, 1, "Eval(562 x 1)", "4 - 562 x 1"},
    {31, 562, 1, 1, "Eval(562 x 1)", "5 - 562 x 1"},
    {32, 562, 1, 1, "Eval(562 x 1)", "6 - 562 x 1"},
    {33, 562, 1, 1, "Eval(562 x 1)", "7 - 562 x 1"},
};
// Both labels of 0x20010 begin with "0 - ", as the camera type always listed them.
const SensorDef kSensors20010[] = {
    {14, 32, 1, 0, "W27388-32S", "0 - 32 x 1"},
    {15, 64, 1, 0, "W27388-64S", "0 - 64 x 1"},
};

// Tests whether an id belongs to a short list written at the call, which lets the pixel format
// functions give sensors of equal width or height one shared text.
bool In(int id, std::initializer_list<int> ids) {
    for (int v : ids)
        if (v == id) return true;
    return false;
}

}  // namespace

// The row functions return read-only views that take their length from the array, so an added row
// is picked up without a count to update. Each family has its own function because the same name
// can have other codes or kinds elsewhere.
std::span<const FamilyRow> Rows1001() { return kRows1001; }
std::span<const FamilyRow> Rows1002() { return kRows1002; }
std::span<const FamilyRow> Rows2001() { return kRows2001; }
std::span<const FamilyRow> Rows2002() { return kRows2002; }
std::span<const FamilyRow> Rows20007() { return kRows20007; }
std::span<const FamilyRow> Rows20006() { return kRows20006; }

std::span<const TriggerDef> Triggers1001() { return kTriggers1001; }
std::span<const TriggerDef> Triggers1002() { return kTriggers1002; }
std::span<const TriggerDef> Triggers2001() { return kTriggers1002; }  // same three entries
std::span<const TriggerDef> Triggers2002() { return kTriggers2002; }
std::span<const TriggerDef> Triggers20007() { return kTriggers20007; }

std::span<const TriggerCode> TriggerCodes20007() { return kCodes20007; }
// 0x20009 and 0x20010 share one table, and every other camera type gets the 0x20006 codes. No
// camera type is rejected here.
std::span<const TriggerCode> TriggerCodes20006(int cameraType) {
    if (cameraType == 0x20009 || cameraType == 0x20010) return kCodes20009;
    return kCodes20006;
}

std::span<const SensorDef> Sensors1001() { return kSensors1001; }
std::span<const SensorDef> Sensors1002() { return kSensors1002; }
std::span<const SensorDef> Sensors2001() { return kSensors2001; }
// Camera types 0x20011 and 0x20012 reuse the lists of 0x2004 and 0x2005. Any other type, 0x2002
// included, falls through to the full list of eight sensors.
std::span<const SensorDef> Sensors2002(int cameraType) {
    if (cameraType == 0x2004 || cameraType == 0x20011) return kSensors2004;
    if (cameraType == 0x2005 || cameraType == 0x20012) return kSensors2005;
    return kSensors2002;
}
// For 0x20007 the current sensor id picks one of two lists, so the id should be set before the
// list is asked for. Id 35 gives the high list; id 9 gives the low one, as does -1, the value a
// codec holds before SetSensorId is called. Other camera types ignore the id and get the 0x20008
// list.
std::span<const SensorDef> Sensors20007(int cameraType, int sensorId) {
    if (cameraType == 0x20007) {
        // The high list begins at id 34, while the ids of the low list end at 11; the ids up to 33
        // include those of the 0x20009 list.
        if (sensorId > 33) return kSensors20007High;
        return kSensors20007Low;
    }
    return kSensors20008;
}
// The sensor lists of 0x20009 and 0x20010 are separate, although these two types share their
// trigger codes. Every other type gets the single 64 x 64 sensor.
std::span<const SensorDef> Sensors20006(int cameraType) {
    if (cameraType == 0x20009) return kSensors20009;
    if (cameraType == 0x20010) return kSensors20010;
    return kSensors20006;
}

// The middle number is the sensor's width for axis 'H' and its height for any other axis
// character, and must agree with kSensors1001. Id 2, a 600 x 400 sensor, gives "H/0,600,0" and
// "V/0,400,0". The result is a string literal, so callers must neither modify nor free it.
const char* PixelFormat1001(char axis, int id) {
    if (axis == 'H') {
        switch (id) {
            case 0:
                return "H/0,1500,0";
            case 1:
                return "H/0,1700,0";
            case 2:
                return "H/0,600,0";
            case 3:
                return "H/0,1706,0";
            default:
                return "";
        }
    }
    switch (id) {
        case 0:
            return "V/0,1000,0";
        // Sensors 1 and 3 differ in width only, 1700 against 1706, so they share one height text.
        case 1:
        case 3:
            return "V/0,1200,0";
        case 2:
            return "V/0,400,0";
        default:
            return "";
    }
}

// Only id 0 is compared, so every other id, negative ones included, gets the text of the 2130 x 70
// sensor. A third sensor would need its own test here.
const char* PixelFormat1002(char axis, int id) {
    if (axis == 'H') return id == 0 ? "H/0,2080,0" : "H/0,2130,0";
    return id == 0 ? "V/0,20,0" : "V/0,70,0";
}

// The sensors form a grid of two widths and three heights: ids 0 to 2 are 1044 wide, ids 3 to 5
// are 2068 wide, and the heights repeat in the order 128, 256, 512. Id 4 thus gives "H/0,2068,0"
// and "V/0,256,0". Id 6 stands outside the grid and is tested separately on each axis.
const char* PixelFormat2001(char axis, int id) {
    if (axis == 'H') {
        if (In(id, {0, 1, 2})) return "H/0,1044,0";
        if (In(id, {3, 4, 5})) return "H/0,2068,0";
        if (id == 6) return "H/0,2118,0";
        return "";
    }
    if (In(id, {0, 3})) return "V/0,128,0";
    if (In(id, {1, 4})) return "V/0,256,0";
    if (In(id, {2, 5})) return "V/0,512,0";
    if (id == 6) return "V/0,562,0";
    return "";
}

// Takes no camera type, because the 0x2004 and 0x2005 lists use the same id for the same size as
// 0x2002. Id 5 is 1044 x 22 in all three lists and gives "H/0,1044,0" and "V/0,22,0". Giving an id
// another size in one of those lists would break this sharing.
const char* PixelFormat2002(char axis, int id) {
    if (axis == 'H') {
        if (In(id, {0, 1, 2})) return "H/0,2068,0";
        if (In(id, {3, 4, 5})) return "H/0,1044,0";
        if (In(id, {6, 7})) return "H/0,2118,0";
        return "";
    }
    if (In(id, {0, 3})) return "V/0,70,0";
    if (In(id, {1, 4})) return "V/0,38,0";
    if (In(id, {2, 5})) return "V/0,22,0";
    if (id == 6) return "V/0,120,0";
    if (id == 7) return "V/0,190,0";
    return "";
}

// These sensors are all one line high, so 'V' needs no id. Here any character other than 'V'
// counts as horizontal, the reverse of the functions above, where anything other than 'H' counts
// as vertical.
const char* PixelFormat20007(char axis, int id) {
    if (axis == 'V') return "V/0,1,0";
    if (In(id, {8, 9, 12, 13})) return "H/0,2068,0";
    if (id == 34) return "H/0,2056,0";
    if (id == 35) return "H/0,2106,0";
    // Reached by id 11, which is 2118 wide in both lists that contain it, and also by any id not
    // named above.
    return "H/0,2118,0";
}

// The camera type is needed because 0x20006 has a 64 x 64 area, while 0x20009 and 0x20010 have
// sensors one line high. Within the latter two, the id selects the width.
const char* PixelFormat20006(int cameraType, char axis, int id) {
    if (cameraType == 0x20009 || cameraType == 0x20010) {
        if (axis == 'V') return "V/0,1,0";
        // Only id 14 is tested; id 15 and any other id give 64.
        if (cameraType == 0x20010) return id == 14 ? "H/0,32,0" : "H/0,64,0";
        if (In(id, {16, 17, 24, 26, 28})) return "H/0,256,0";
        if (In(id, {21, 22, 23, 30, 31, 32, 33})) return "H/0,562,0";
        // Ids 27 and 29 of the 0x20009 list arrive here, as does any id in neither group above, so
        // a new sensor of another width must be added before this line.
        return "H/0,512,0";
    }
    return axis == 'H' ? "H/0,64,0" : "V/0,64,0";
}

// Goes the other way from PixelFormat1001, from a pixel count to an index on one axis. The two
// axes are numbered separately: a 1706 x 1200 sensor gives 3 for 'H' but 1 for 'V', so the
// vertical index alone does not identify the sensor. A result of 0 does not prove that the count
// was recognised.
int PixelIndex1001(char axis, long count) {
    if (axis == 'H') {
        switch (count) {
            case 1700:
                return 1;
            case 600:
                return 2;
            case 1706:
                return 3;
            default:
                return 0;  // 1500 and any other count
        }
    }
    switch (count) {
        case 1200:
            return 1;
        case 400:
            return 2;
        default:
            return 0;  // 1000 and any other count
    }
}

// Unlike PixelIndex1001, an unknown count gives -1 here, so the result must be checked before it
// is used as an index. For known counts the index equals the sensor id on both axes: 2130 and 70
// both give 1.
int PixelIndex1002(char axis, long count) {
    if (axis == 'H') return count == 2080 ? 0 : count == 2130 ? 1 : -1;
    return count == 20 ? 0 : count == 70 ? 1 : -1;
}

// Only 0x20009 and 0x20010 are singled out; any other camera type gets the text with IMG, where
// 0x20009 has LN.
const char* ComText20006(int cameraType) {
    if (cameraType == 0x20009) return "FFT,4P,HS,LN,2,16B";
    if (cameraType == 0x20010) return "";
    return "FFT,4P,HS,IMG,2,16B";
}

}  // namespace vorn::cmd
