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

// The Open dialog's filter: an entry for each name that Save As gives a measurement file. The
// file's own header, not the entry, tells its format.
constexpr const char* kOpenFilter =
    "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Data Files "
    "(*.csv)|*.csv|";

// Whether a save of the SaveType writes a measurement file that Open reads back (the binary and
// the text measurement file), not an export.
bool SavesMeasurementFile(int saveType);

// The measurement format of the file at `path`, from its first bytes, whatever its name: 1 the
// binary file (its header begins "VORN"), 2 any other file (the text reader decides whether it
// is a measurement file); 0 when it cannot be read, with the reason; kNoSuchFile when nothing
// is at the path (a link to nothing included).
constexpr int kNoSuchFile = -1;
int MeasurementFileType(const std::string& path, std::string& reason);

// The document's file reader and writer (1 success, 0 failure).
int LoadDocumentFile(CVornAPLDoc* doc, const std::string& path, int fileType);
int SaveDocumentFile(CVornAPLDoc* doc, const std::string& path, int saveType);
