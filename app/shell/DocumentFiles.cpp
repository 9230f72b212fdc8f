#include "DocumentFiles.h"

#include <algorithm>
#include <cctype>

#include "VornAPLDoc.h"

namespace {

// SaveType values of the document's writers.
enum : int {
    kSaveBinary = 1,
    kSaveText = 2,
    kSaveRawText = 3,
    kSaveSplitRaw1 = 4,
    kSaveLineRawText = 5,
    kSaveSplitRaw2 = 6,
    kSaveRawColumns = 7,
};

constexpr tagSAVE_ENTRY_INFO kEntries[] = {
    {"Binary Data Files (*.bin)", "*.bin", kSaveBinary, kSaveBinary},
    {"Text Data Files (*.txt)", "*.txt", kSaveText, kSaveText},
    {"Text Raw Data Files (*.txt)", "*.txt", kSaveLineRawText, kSaveRawText},
    {"Text Split Raw Data Files 1 ", "*.", 0, kSaveSplitRaw1},
    {"Text Split Raw Data Files 2 ", "*.", 0, kSaveSplitRaw2},
    {"Text Raw Data In Column-wise ", "*.", 0, kSaveRawColumns},
    {"Text Data Files (*.csv)", "*.csv", kSaveText, kSaveText},
    {"Text Raw Data Files (*.csv)", "*.csv", kSaveLineRawText, kSaveRawText},
};

}  // namespace

std::vector<tagSAVE_ENTRY_INFO> SaveEntries(bool fiveEntries) {
    std::vector<tagSAVE_ENTRY_INFO> out;
    for (const auto& e : kEntries)
        if (!fiveEntries || e.lineType != 0) out.push_back(e);
    return out;
}

std::string SaveFilter(const std::vector<tagSAVE_ENTRY_INFO>& entries) {
    std::string filter;
    for (const auto& e : entries) filter += std::string(e.label) + "|" + e.pattern + "|";
    return filter;
}

int FileTypeOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".bin" ? 1 : ext == ".txt" ? 2 : 0;
}

int LoadDocumentFile(CVornAPLDoc* doc, const std::string& path, int fileType) {
    return doc != nullptr ? doc->OpenFile(path, fileType) : 0;
}

int SaveDocumentFile(CVornAPLDoc* doc, const std::string& path, int saveType) {
    return doc != nullptr ? doc->SaveFile(path, saveType) : 0;
}
