// CMeas3DGraphHrzView: the multi X line profile view, every stored frame's row at the cursor Y
// as a waterfall (form 210, template and menu 145).
#pragma once

#include "Meas3DGraphXYView.h"

class CMeas3DGraphHrzView : public CMeas3DGraphXYView {
public:
    CMeas3DGraphHrzView();
};
