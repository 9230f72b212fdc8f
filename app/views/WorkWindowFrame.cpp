#include "WorkWindowFrame.h"

#include "Document.h"

CWorkWindowFrame::CWorkWindowFrame() = default;

CWorkWindowFrame::~CWorkWindowFrame() {
    // The view's destroy step runs while its frame is still whole.
    if (auto* view = dynamic_cast<CView*>(widget())) view->OnDestroy();
}
