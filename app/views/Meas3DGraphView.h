// CMeas3DGraphView: the multi line profile view of line measurements. Every stored frame's first
// row is one line of a waterfall (Z caption "Line"), with the results of the shown line and of
// the pixel at the cursor X across the lines above the graph (form 146, template and menu 133).
#pragma once

#include "WaterfallView.h"

class CDC;

class CMeas3DGraphView : public CWaterfallView {
public:
    CMeas3DGraphView();
    ~CMeas3DGraphView() override;

    void BuildLines() override;
    void UpdateStatistics() override;
    void OnDestroy() override;
    // The printed page: title, date, line number, the panel's results and the waterfall.
    void OnPrint(CViewPrintPage& page) override;

protected:
    void DoInitialUpdate() override;
    void DoUpdate(unsigned int hint) override;
    int KeyCursorAxis() const override { return 0; }

private:
    // The shown line's number: the frame position + 1, 1 while averaging.
    int LineNumber() const;
};
