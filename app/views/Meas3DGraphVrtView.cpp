/*
 * Builds the shared multi line view with the column settings.
 */
#include "Meas3DGraphVrtView.h"

CMeas3DGraphVrtView::CMeas3DGraphVrtView() : CMeas3DGraphXYView(kMultiYKind) {}
