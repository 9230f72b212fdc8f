// CMeas3DGraphVrtView: the multi Y line profile view, every stored frame's column at the cursor
// X as a waterfall (form 211, template and menu 144).
#pragma once

#include "Meas3DGraphXYView.h"

class CMeas3DGraphVrtView : public CMeas3DGraphXYView {
public:
    CMeas3DGraphVrtView();
};
