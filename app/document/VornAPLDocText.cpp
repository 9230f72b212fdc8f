// The INI-like text measurement file.
#include "VornAPLDoc.h"

int CVornAPLDoc::SaveIniText(const std::string&) {
    SetFileError("Text files are not available yet.");
    return 0;
}
int CVornAPLDoc::LoadIniText(const std::string&) {
    SetFileError("Text files are not available yet.");
    return 0;
}
int CVornAPLDoc::LoadIniTextBytes(const std::string&) { return 0; }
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
