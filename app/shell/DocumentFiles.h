// The application's side of the measurement files: the Save As entries with their SaveType per
// measure mode, and the calls into the document's readers and writers.
#pragma once

#include <string>
#include <vector>

class CVornAPLDoc;

struct tagSAVE_ENTRY_INFO {
    const char* label;
    const char* pattern;
    int lineType;  // SaveType in line measure mode; 0: not offered there
    int areaType;  // SaveType in area measure mode
};

// The entries of the Save As dialog: the five-entry list (line measure mode, or the spreadsheet
// showing X or Y profiles) or the eight-entry list.
std::vector<tagSAVE_ENTRY_INFO> SaveEntries(bool fiveEntries);
// "Label|pattern|..." of the entries.
std::string SaveFilter(const std::vector<tagSAVE_ENTRY_INFO>& entries);

// The Open dialog's filter; its index is the file type (1 binary, 2 INI text).
constexpr const char* kOpenFilter =
    "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|";

// The file type of a path by its extension, in any case: ".bin" 1, ".txt" 2, else 0.
int FileTypeOfPath(const std::string& path);

// The document's file reader and writer (1 success, 0 failure).
int LoadDocumentFile(CVornAPLDoc* doc, const std::string& path, int fileType);
int SaveDocumentFile(CVornAPLDoc* doc, const std::string& path, int saveType);
