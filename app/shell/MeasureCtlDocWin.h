// CMeasureCtlDocWin: Measurement Control bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include <cstdint>
#include <vector>

#include "DialogBar.h"

class CMeasureCtlDocWin : public CDialogBar {
public:
    explicit CMeasureCtlDocWin(QWidget* parent);
    // Re-reads the camera's acquisition mode and shows it.
    void RefreshFromCamera();
    // Shows the current document's slot, frame position and dark settings; the hint holds
    // UpdateHint bits, or a measurement state shifted left by 16 bits.
    void UpdateFromDocument(std::uint32_t hint);
    // The hints the bar was given, in order.
    const std::vector<std::uint32_t>& DocumentHints() const { return m_hints; }
    void SetAveraging(int check) { m_averaging = check; }
    void SetMultiLine(int check) { m_multiLine = check; }
    // The "Averaging" and "Multiline" check states (0/1), taken from the controls.
    int IsAveraging() const { return m_averaging; }
    int IsMultiLine() const { return m_multiLine; }
    // Clears both checks (the area scanning mode has neither).
    void ClearAveragingAndMultiLine();

private:
    int m_averaging = 0;
    int m_multiLine = 0;
    std::vector<std::uint32_t> m_hints;
};
