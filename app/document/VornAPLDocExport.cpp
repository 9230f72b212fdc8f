// Text and CSV exports and the saved-file analysis.
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"

int CVornAPLDoc::ExportText(const std::string&, int) {
    SetFileError("Exports are not available yet.");
    return 0;
}
int CVornAPLDoc::SaveTextFromBuffer(const std::string&, const void*, int) { return 0; }
int CVornAPLDoc::MakePixelMask(int, void*, int, int, std::string*) { return 0; }
int CVornAPLDoc::AnalyseBinaryFile(const std::string&, int, tagANALYSIS_MEANS*, double*, double*,
                                   double*) {
    return 0;
}
