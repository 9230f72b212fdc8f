// CImageWnd3D: the waterfall window of the region-statistics view. It owns a CGraph3D, paints
// it through a cached bitmap with the last line in front, prints and saves pictures with the
// first line in front.
#pragma once

#include "Graph3D.h"
#include "GraphWndBase.h"

class CImageWnd3D : public CGraphWndBase {
public:
    explicit CImageWnd3D(QWidget* parent = nullptr);
    ~CImageWnd3D() override;

    CGraph3D* GetGraph() const { return graph_; }

    // Draws the graph into a width x height bitmap and writes it as TIFF (1) or BMP (0).
    using CGraphWndBase::SavePicture;

    void SetXCaption(const char* text);
    void SetYCaption(const char* text);
    void SetZCaption(const char* text);
    // The Z display range from the first to the last line number.
    void SetZRange(int first, int last);

protected:
    void DrawModel(CDC* dc, const CRect& rect, Purpose purpose) override;
    bool ModelDirty() const override { return graph_->IsDirty() != 0; }
    // The graph fills its whole area with its background first.
    bool ModelFillsRect() const override { return true; }

private:
    CGraph3D* graph_;
};
