// CPlaceholderView: the view of a measurement window kind until the views of that kind are
// registered with its template (CMultiDocTemplate::SetViewFactory). It shows the kind's name,
// restores and stores the frame's placement like every view, routes no commands of its own and
// counts the updates it receives.
#pragma once

#include <QWidget>

#include "CmdTarget.h"
#include "Document.h"

class CPlaceholderView : public QWidget, public CView, public CCmdTarget {
public:
    explicit CPlaceholderView(int viewId);
    int GetViewId() const { return m_viewId; }
    void OnInitialUpdate() override;
    void OnDestroy() override;
    void OnUpdate(CView* sender, unsigned int hint) override;
    int UpdateCount() const { return m_updates; }
    unsigned int LastHint() const { return m_lastHint; }

private:
    int m_viewId;
    int m_updates = 0;
    unsigned int m_lastHint = 0;
};
