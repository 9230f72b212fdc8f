// CCustomCmdDialog: the Camera Command console bar. The user types a raw command line, sends it
// with "Send" or Enter, and sees the exchange in the bar's own history. Three display modes:
// 0 the history (floating), 1 the last reply (floating), 2 the command line only (dockable).
#pragma once

#include <string>

#include "DialogBar.h"
#include "HistoryList.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

enum : int {
    IDC_CMD_COMMAND = 1080,
    IDC_CMD_HISTORY = 1081,
    IDC_CMD_SEND = 1082,
    IDC_CMD_CLEAR = 1083,
    IDC_CMD_MODE = 1448,
};

class CCustomCmdDialog : public CDialogBar {
public:
    static constexpr int kHistoryLines = 800;

    explicit CCustomCmdDialog(QWidget* parent);

    // The frame's refresh of the bars: the control states.
    void Refresh();
    void UpdateControlStates();
    // The display mode: 0 history, 1 last reply, 2 command line only.
    void SetRecvMode(int mode);
    int GetRecvMode() const { return m_recvMode; }
    void ApplyMode();
    // Shows the console and gives its command line the focus.
    void ActivateCommandLine();

    int BarWidth() const { return m_width; }
    int BarHeight() const { return m_height; }
    const std::string& HistoryText() const { return m_historyText; }
    const std::string& LastReply() const { return m_lastReply; }
    CHistoryList& History() { return m_history; }

    void OnSend();
    void OnClearHistory();
    void OnModeChange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The history edit at its place below the buttons, `height` template pixels tall.
    void PlaceEdit(int height);
    void ShowValues();

    QComboBox* m_command = nullptr;
    int m_recvMode = 0;
    int m_width = 255;
    int m_height = 230;
    std::string m_historyText;
    std::string m_lastReply;
    CHistoryList m_history{kHistoryLines};

    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_modeButton = nullptr;
    QPushButton* m_clear = nullptr;
    bool m_applying = false;
};
