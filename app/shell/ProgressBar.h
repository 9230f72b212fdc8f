// CProgressBar: a progress control laid over one pane of the main frame's status bar. The pane
// shows a label (the pane text); the bar takes `size` percent of the room right of it.
#pragma once

#include <QProgressBar>
#include <QRect>

#include <string>

class QLabel;
class QStatusBar;

class CProgressBar : public QProgressBar {
public:
    CProgressBar();
    ~CProgressBar() override;

    // Creates the control in the status bar of `parent` (a main window's status bar, else its
    // descendant "59393") over pane `pane`, with the range 0..range and step 1, shown; the
    // pane's text is saved. False without a status bar or pane.
    bool Create(QWidget* parent, const std::string& text, int size, int range, int pane,
                bool smooth);
    // The pane text becomes the label while the control is visible; the control is moved over
    // the pane (BarRect) when its place changed.
    void Resize();
    // Steps from the current position to `position` one unit at a time, repainting each step.
    void SetPos(int position);
    // The upper end of the range, drawn at once.
    void Fill();
    void SetText(const std::string& text);
    // Hides the control; the pane gets back "Ready" (pane 0) or its saved text.
    void Clear();

    const std::string& GetText() const { return m_label; }
    int GetPane() const { return m_pane; }

    // The bar's place in a pane: right of the label (its width plus four blanks) when there is
    // one, (100 - size) % of the rest off the right edge (never past the left), a tenth of the
    // height off the top and the bottom.
    static QRect BarRect(const QRect& pane, int labelWidth, int blankWidth, int size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* PaneLabel() const;
    void SetPaneText(const std::string& text);

    QWidget* m_frame = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::string m_label;
    int m_size = 100;
    int m_pane = 0;
    std::string m_savedText;
    QRect m_lastRect;
};
