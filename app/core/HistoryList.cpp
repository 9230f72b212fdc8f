/*
 * Keeps a size-limited list of text lines, filters what enters it and renders it as text.
 * Additions funnel into InsertLine, which clamps the position, tests the exclusion patterns,
 * inserts and then trims from the back. An exchange is stored as one joined line and taken apart
 * again when it is rendered. Methods ending in Locked expect the caller to hold m_mutex, which is
 * recursive, so a thread holding it may also call the locking methods.
 */
#include "HistoryList.h"

#include <algorithm>
#include <climits>

namespace {

// Only ASCII a to z change, so other letters still compare case-sensitively.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Turns a requested position into a valid insertion index; count itself is allowed and means
// append. With 3 entries, -2 gives 0 and 9 gives 3.
int Clamp(int position, std::size_t count) {
    if (position < 0) return 0;
    if (static_cast<std::size_t>(position) > count) return static_cast<int>(count);
    return position;
}

}  // namespace

CHistoryList::CHistoryList(int maxCount) : m_maxCount(maxCount > 0 ? maxCount : INT_MAX) {}

CHistoryList::~CHistoryList() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_lines.clear();
    m_excludes.clear();
}

// Unlike in the constructor, zero or less is stored as given, so the next trim empties the list.
void CHistoryList::SetMaxCount(int count) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool shrank = count < m_maxCount;
    m_maxCount = count;
    if (shrank) TrimLocked();
}

int CHistoryList::GetMaxCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_maxCount;
}

void CHistoryList::TrimToMax() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    TrimLocked();
}

// While m_trimLock is set the list may outgrow its limit until a later trim. The size is compared
// as a signed type because a negative limit would otherwise convert to a huge unsigned one.
void CHistoryList::TrimLocked() {
    if (m_trimLock) return;
    while (!m_lines.empty() && static_cast<long long>(m_lines.size()) > m_maxCount) {
        m_lines.pop_back();
    }
}

void CHistoryList::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_lines.clear();
}

void CHistoryList::AddLine(const std::string& text) { InsertLine(0, text); }

// A full list takes the new line first and then loses its last entry: with a limit of 3 and 3
// entries, position 9 becomes 3 and the new line itself is dropped.
void CHistoryList::InsertLine(int position, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int at = Clamp(position, m_lines.size());
    if (IsExcludedLocked(text)) return;
    m_lines.insert(m_lines.begin() + at, text);
    TrimLocked();
}

void CHistoryList::AddExchange(const std::string& command, const std::string& reply) {
    AddLine(command + kExchangeMarker + reply);
}

void CHistoryList::InsertExchange(int position, const std::string& command,
                                  const std::string& reply) {
    InsertLine(position, command + kExchangeMarker + reply);
}

void CHistoryList::SetSendPrefix(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_sendPrefix = text;
}

void CHistoryList::SetReceivePrefix(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_receivePrefix = text;
}

void CHistoryList::SetSeparator(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_separatorText = text;
}

void CHistoryList::ClearExcludes() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_excludes.clear();
}

void CHistoryList::AddExclude(const std::string& pattern, int matchMode) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_excludes.push_back({pattern, matchMode});
}

void CHistoryList::InsertExclude(int position, const std::string& pattern, int matchMode) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int at = Clamp(position, m_excludes.size());
    m_excludes.insert(m_excludes.begin() + at, tagHISTLIST_EXCLUDE_INFO{pattern, matchMode});
}

bool CHistoryList::IsExcluded(const std::string& line) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return IsExcludedLocked(line);
}

// An exchange is tested in its joined form, so mode 1 compares from the start of the command and
// mode 2 up to the end of the reply. An empty pattern matches every line in modes 1 to 3, but only
// an empty line in mode 0.
bool CHistoryList::IsExcludedLocked(const std::string& line) const {
    const std::string upper = Upper(line);
    for (const auto& ex : m_excludes) {
        const std::string pattern = Upper(ex.pattern);
        // Keeps the subtraction in mode 2 from wrapping around when the pattern is longer than the
        // line.
        const bool fits = pattern.size() <= upper.size();
        switch (ex.matchMode) {
            case 0:
                if (upper == pattern) return true;
                break;
            case 1:
                if (fits && upper.compare(0, pattern.size(), pattern) == 0) return true;
                break;
            case 2:
                if (fits &&
                    upper.compare(upper.size() - pattern.size(), pattern.size(), pattern) == 0)
                    return true;
                break;
            case 3:
                if (fits && upper.find(pattern) != std::string::npos) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// Cuts at the first marker, so a later one stays in the reply. Without a marker both outputs are
// left untouched.
bool CHistoryList::SplitExchange(const std::string& line, std::string& command,
                                 std::string& reply) {
    const std::string marker = kExchangeMarker;
    const auto pos = line.find(marker);
    if (pos == std::string::npos) return false;
    command = line.substr(0, pos);
    reply = line.substr(pos + marker.size());
    return true;
}

std::string CHistoryList::GetLineBreak() const { return m_lfOnly ? "\n" : m_lineBreak; }

std::string CHistoryList::GetInnerBreak() const { return m_lfOnly ? "\n" : m_innerBreak; }

std::string CHistoryList::FormatLine(int index) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return {};
    return FormatLocked(m_lines[static_cast<std::size_t>(index)]);
}

std::string CHistoryList::FormatLocked(const std::string& line) const {
    std::string out;
    std::string command;
    std::string reply;
    if (!SplitExchange(line, command, reply)) {
        out = line;
        if (m_separator) out += GetLineBreak() + m_separatorText;
        return out;
    }
    // With m_prefix and m_skipEmpty set, command "dir" and an empty reply give "<< dir" under the
    // default prefix: the inner break needs both parts, the receive prefix and separator need a
    // reply.
    if (m_prefix && (!m_skipEmpty || !command.empty())) out += m_sendPrefix;
    out += command;
    if (m_prefix && (!m_skipEmpty || (!command.empty() && !reply.empty()))) out += GetInnerBreak();
    if (m_prefix && (!m_skipEmpty || !reply.empty())) out += m_receivePrefix;
    out += reply;
    if (m_separator && (!m_skipEmpty || !reply.empty())) out += GetLineBreak() + m_separatorText;
    return out;
}

// One lock spans the whole loop, so additions from another thread cannot land between two entries.
std::string CHistoryList::GetText() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string text;
    const std::string lineBreak = GetLineBreak();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) text += lineBreak;
        text += FormatLocked(m_lines[i]);
    }
    return text;
}

int CHistoryList::GetCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_lines.size());
}

std::string CHistoryList::GetLine(int index) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return {};
    return m_lines[static_cast<std::size_t>(index)];
}

std::vector<tagHISTLIST_EXCLUDE_INFO> CHistoryList::GetExcludes() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_excludes;
}
