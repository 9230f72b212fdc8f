/*
 * Shows a centred text taken from the view's template and hands its frame to the document, which
 * restores the placement at the initial update and saves it at destruction. An update changes
 * nothing on screen; it only leaves a count and the last hint.
 */
#include "PlaceholderView.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "DocTemplate.h"
#include "VornAPLDoc.h"

CPlaceholderView::CPlaceholderView(int viewId) : m_viewId(viewId) {
    setObjectName(QString::number(viewId));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    // Without a template for this id the label stays empty.
    if (CMultiDocTemplate* t = CMultiDocTemplate::FindByViewId(viewId))
        label->setText(QString::fromStdString(t->GetDocString(1)));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setMinimumSize(320, 160);
}

void CPlaceholderView::OnInitialUpdate() {
    if (auto* doc = dynamic_cast<CVornAPLDoc*>(GetDocument()))
        doc->RestoreViewPlacement(m_viewId, CMultiDocTemplate::FrameOfView(this));
}

void CPlaceholderView::OnDestroy() {
    if (auto* doc = dynamic_cast<CVornAPLDoc*>(GetDocument()))
        doc->SaveViewPlacement(m_viewId, CMultiDocTemplate::FrameOfView(this));
}

void CPlaceholderView::OnUpdate(CView* /*sender*/, unsigned int hint) {
    ++m_updates;
    m_lastHint = hint;
}
