// A bounded list of command-history lines, newest first.
//
// An entry is a plain line or an exchange (a command and the reply that came back), stored as
// one line: command + kExchangeMarker + reply. Lines that match an exclusion pattern are not
// stored. The list renders one entry or all of them as text for display or for a file.
//
// The list has a lock of its own: additions from a worker thread and rendering on the
// user-interface thread may run at the same time. The flags are public members that the owner
// sets directly (from the thread that renders).
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// One exclusion pattern: mode 0 the line equals the pattern, 1 begins with it, 2 ends with it,
// 3 contains it; any other mode never matches. Matching ignores letter case.
struct tagHISTLIST_EXCLUDE_INFO {
    std::string pattern;
    int matchMode = 0;
};

class CHistoryList {
public:
    // LF, VT, BEL, CR, TAB, LF.
    static constexpr const char* kExchangeMarker = "\n\v\a\r\t\n";

    // maxCount <= 0 means 2147483647.
    explicit CHistoryList(int maxCount);
    virtual ~CHistoryList();
    CHistoryList(const CHistoryList&) = delete;
    CHistoryList& operator=(const CHistoryList&) = delete;

    void SetMaxCount(int count);
    int GetMaxCount() const;
    void TrimToMax();
    void Clear();
    void AddLine(const std::string& text);
    void InsertLine(int position, const std::string& text);
    void AddExchange(const std::string& command, const std::string& reply);
    void InsertExchange(int position, const std::string& command, const std::string& reply);

    void SetSendPrefix(const std::string& text);
    void SetReceivePrefix(const std::string& text);
    void SetSeparator(const std::string& text);

    void ClearExcludes();
    void AddExclude(const std::string& pattern, int matchMode);
    void InsertExclude(int position, const std::string& pattern, int matchMode);
    bool IsExcluded(const std::string& line) const;

    static bool SplitExchange(const std::string& line, std::string& command, std::string& reply);

    std::string GetLineBreak() const;
    std::string GetInnerBreak() const;
    std::string FormatLine(int index) const;
    std::string GetText() const;

    int GetCount() const;
    std::string GetLine(int index) const;  // the stored line; empty outside 0..count-1
    std::vector<tagHISTLIST_EXCLUDE_INFO> GetExcludes() const;

    // Public flags and texts, as the owners set them. The flags may be set while another
    // thread adds lines; the break texts are set before rendering starts.
    std::string m_lineBreak = "\r\n";
    std::string m_innerBreak = "\r\n";
    std::atomic<bool> m_lfOnly{false};
    std::atomic<bool> m_prefix{false};
    std::atomic<bool> m_separator{false};
    std::atomic<bool> m_skipEmpty{false};
    std::atomic<bool> m_trimLock{false};

private:
    void TrimLocked();
    bool IsExcludedLocked(const std::string& line) const;
    std::string FormatLocked(const std::string& line) const;

    mutable std::recursive_mutex m_mutex;
    std::deque<std::string> m_lines;
    int m_maxCount;
    std::string m_sendPrefix = "<< ";
    std::string m_receivePrefix = ">> ";
    std::string m_separatorText = std::string(41, '^');
    std::vector<tagHISTLIST_EXCLUDE_INFO> m_excludes;
};
