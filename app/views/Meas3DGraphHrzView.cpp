/*
 * Selects the kMultiXKind variant of CMeas3DGraphXYView and adds nothing else.
 */
#include "Meas3DGraphHrzView.h"

CMeas3DGraphHrzView::CMeas3DGraphHrzView() : CMeas3DGraphXYView(kMultiXKind) {}
