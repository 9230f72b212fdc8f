/*
 * Forwards drawing, captions and title to a CGraph3D that the window creates and deletes itself;
 * caching and picture output stay in the base class.
 */
#include "GraphWnd3D.h"

CGraphWnd3D::CGraphWnd3D(QWidget* parent) : CGraphWndBase(parent), graph_(new CGraph3D) {
    graph_->highlightOn = 1;
}

CGraphWnd3D::~CGraphWnd3D() { delete graph_; }

void CGraphWnd3D::DrawModel(CDC* dc, const CRect& rect, Purpose purpose) {
    // Only a picture takes order 1; screen and printer share order 0.
    const int order = purpose == Purpose::Picture ? 1 : 0;
    graph_->Draw(dc, rect.left, rect.top, rect.right, rect.bottom, order);
}

void CGraphWnd3D::SetXCaption(const char* text) { graph_->SetCaption(0, text); }

void CGraphWnd3D::SetYCaption(const char* text) { graph_->SetCaption(1, text); }

void CGraphWnd3D::SetZCaption(const char* text) { graph_->SetCaption(2, text); }

void CGraphWnd3D::SetTitle(const char* text) { graph_->SetTitle(text); }
