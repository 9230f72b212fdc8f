// A document whose format, slot 0 and dark frame a test sets directly, with temporary folders
// and a message service that records boxes.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MessageService.h"
#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"
#include "doc_fixture.h"
#include "test_support.h"

// The file tests' document: its state set through the test access, and the camera type that
// picks the text file's pixel table.
class CFileTestDoc : public CVornAPLDoc {
public:
    void SetFormat(int cameraType, int width, int height, int bits, int bytes) {
        CVornAPLDocTestAccess::Format(*this).measureMode = cameraType;
        CVornAPLDocTestAccess::SetFormat(*this, width, height, bits, bytes, true);
    }
    tagVIEW_SLOT_INFO& Slot(int i) { return CVornAPLDocTestAccess::Slot(*this, i); }
    // A store of the frames (values per pixel of the measure area), pointer mode.
    CMeasureData* MakeStore(const std::vector<std::vector<std::uint32_t>>& frames, int slot = 0) {
        const int bytes = GetImageFormat().bytesPerPixel;
        const std::size_t pixels = frames.empty() ? 1 : frames[0].size();
        auto* store =
            new CMeasureData(static_cast<unsigned>(bytes), static_cast<unsigned>(pixels * bytes),
                             static_cast<int>(frames.size()), 0);
        auto* block = static_cast<std::uint8_t*>(store->GetFrameBlock());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::uint32_t v = frames[f][p];
                std::memcpy(block + (f * pixels + p) * bytes, &v, static_cast<std::size_t>(bytes));
            }
            store->AddFrame(static_cast<int>(f));
        }
        store->SetElementSize(bytes);
        store->SetPixelCount(static_cast<unsigned>(pixels));
        store->SetBits(GetImageFormat().bitsPerPixel);
        ReplaceStore(slot, store);
        return store;
    }
    void SetDark(const std::vector<std::uint16_t>& dark, int subtract) {
        CVornAPLDocTestAccess::SetDarkFrame(*this, dark, subtract);
    }
    void SetScanning(int mode) { CVornAPLDocTestAccess::SetPreparedScanningMode(*this, mode); }
    int CameraTypeForFiles() override { return cameraType; }
    int cameraType = 0;
};

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class FileTest : public DocTest {
protected:
    FileTest() { MakeFileDoc(); }
    void MakeFileDoc() {
        m_fdoc = new CFileTestDoc;
        m_doc.reset(m_fdoc);
        m_doc->AddView(&m_view);
    }
    std::filesystem::path Path(const std::string& name) const { return m_folders.Base() / name; }

    CTempFolders m_folders{"docfile"};
    CTestMessageService m_boxes;
    CScopedMessageService m_boxScope{&m_boxes};
    CFileTestDoc* m_fdoc = nullptr;
};

// Writes fail once a file grows past `bytes` (as on a full disk) for the life of the scope.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
