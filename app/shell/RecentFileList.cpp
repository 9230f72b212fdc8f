/*
 * Keeps a bounded list of paths, newest first, and moves it to and from the numbered keys of one
 * profile section.
 */
#include "RecentFileList.h"

#include <algorithm>

#include "plat/profile.h"

namespace {
constexpr const char* kSection = "Recent File List";

// The keys count from 1, so index 0 is File1.
std::string Key(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

void CRecentFileList::ReadList(const std::string& profilePath) {
    m_entries.clear();
    for (int i = 0; i < m_size; ++i) {
        std::string path = plat::ReadProfileValue(profilePath, kSection, Key(i), "");
        if (path.empty()) break;
        m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList(const std::string& profilePath) const {
    // The loop covers m_size keys, not just the entries: a null value deletes its key, so
    // leftovers of a longer list do not return at the next read.
    for (int i = 0; i < m_size; ++i) {
        const bool present = i < static_cast<int>(m_entries.size());
        plat::WritePrivateProfileString(kSection, Key(i).c_str(),
                                        present ? m_entries[i].c_str() : nullptr,
                                        profilePath.c_str());
    }
}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    // The comparison is exact, so two spellings of one path stay separate entries.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size) m_entries.resize(m_size);
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(m_entries.size()))
        m_entries.erase(m_entries.begin() + index);
}
