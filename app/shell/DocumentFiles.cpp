/*
 * Offers the Save As choices, recognises a file's format and passes loading and saving on to the
 * document. One table feeds SaveEntries, whose selection SaveFilter turns into a filter string.
 * MeasurementFileType looks at the content alone, and the load and save calls return 0 without a
 * document.
 */
#include "DocumentFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "MeasFile.h"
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

// A lineType of 0 drops an entry from the short list: three of the eight have it, which leaves
// five.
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

// The first table entry becomes "Binary Data Files (*.bin)|*.bin|".
std::string SaveFilter(const std::vector<tagSAVE_ENTRY_INFO>& entries) {
    std::string filter;
    for (const auto& e : entries) filter += std::string(e.label) + "|" + e.pattern + "|";
    return filter;
}

bool SavesMeasurementFile(int saveType) { return saveType == kSaveBinary || saveType == kSaveText; }

int MeasurementFileType(const std::string& path, std::string& reason) {
    std::error_code error;
    // An error means the lookup itself failed, for instance in a folder without access; that is
    // not reported as a missing file but left to OpenMeasFile.
    if (!std::filesystem::exists(std::filesystem::path(path), error) && !error) {
        reason = "The file does not exist.";
        return kNoSuchFile;
    }
    // Opened as every measurement file is: a named pipe or a folder is refused by its kind.
    std::uint64_t size = 0;
    const int fd = OpenMeasFile(path, &size, reason);
    if (fd < 0) return 0;
    char magic[4] = {};
    std::size_t done = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until four are there or the
    // file ends. A file of 3 bytes stops at done = 3 and yields 2.
    while (done < sizeof magic) {
        const ssize_t n = ::read(fd, magic + done, sizeof magic - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == sizeof magic && std::memcmp(magic, "VORN", sizeof magic) == 0 ? 1 : 2;
}

int LoadDocumentFile(CVornAPLDoc* doc, const std::string& path, int fileType) {
    return doc != nullptr ? doc->OpenFile(path, fileType) : 0;
}

int SaveDocumentFile(CVornAPLDoc* doc, const std::string& path, int saveType) {
    return doc != nullptr ? doc->SaveFile(path, saveType) : 0;
}
