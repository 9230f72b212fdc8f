// CGraphWnd3D: the window of a waterfall graph in the multi-line profile views. It owns a
// CGraph3D with its highlight switched on, paints it through a cached bitmap with the last line
// in front (on the printer too), and saves or copies pictures with the first line in front.
#pragma once

#include "Graph3D.h"
#include "GraphWndBase.h"

class CGraphWnd3D : public CGraphWndBase {
public:
    explicit CGraphWnd3D(QWidget* parent = nullptr);
    ~CGraphWnd3D() override;

    CGraph3D* GetGraph() const { return graph_; }

    // Draws the graph into a width x height bitmap and writes it as TIFF (1) or BMP (0).
    using CGraphWndBase::SavePicture;
    // Draws the graph into a 600 x 200 bitmap and puts it on the clipboard; 1.
    using CGraphWndBase::CopyToClipboard;

    // Captions of axes X, Y and Z, and the title, passed to the model.
    void SetXCaption(const char* text);
    void SetYCaption(const char* text);
    void SetZCaption(const char* text);
    void SetTitle(const char* text);

protected:
    void DrawModel(CDC* dc, const CRect& rect, Purpose purpose) override;
    bool ModelDirty() const override { return graph_->IsDirty() != 0; }
    // The graph fills its whole area with its background first.
    bool ModelFillsRect() const override { return true; }

private:
    CGraph3D* graph_;
};
