/*
 * Hands captions, the Z range and drawing on to the one CGraph3D that lives from constructor to
 * destructor.
 */
#include "ImageWnd3D.h"

CImageWnd3D::CImageWnd3D(QWidget* parent) : CGraphWndBase(parent), graph_(new CGraph3D) {}

CImageWnd3D::~CImageWnd3D() { delete graph_; }

void CImageWnd3D::DrawModel(CDC* dc, const CRect& rect, Purpose purpose) {
    // The screen passes 0 and any other purpose 1, which selects the line order the graph paints
    // in.
    const int order = purpose == Purpose::Screen ? 0 : 1;
    graph_->Draw(dc, rect.left, rect.top, rect.right, rect.bottom, order);
}

void CImageWnd3D::SetXCaption(const char* text) { graph_->SetCaption(0, text); }

void CImageWnd3D::SetYCaption(const char* text) { graph_->SetCaption(1, text); }

void CImageWnd3D::SetZCaption(const char* text) { graph_->SetCaption(2, text); }

void CImageWnd3D::SetZRange(int first, int last) {
    graph_->SetZDisplayRange(static_cast<double>(first), static_cast<double>(last));
}
