/*
 * Keeps both ends of the document-view link in step: a view is in a document's list exactly while
 * its back pointer names that document. AddView, RemoveView and both destructors maintain this.
 * With auto-delete on, RemoveView may delete the document, so a caller must not touch it
 * afterwards.
 */
#include "Document.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

CView::~CView() {
    if (m_document != nullptr) m_document->RemoveView(this);
}

CDocument::~CDocument() {
    for (CView* view : m_views) view->m_document = nullptr;
}

void CDocument::SetPathName(const std::string& path) {
    m_pathName = path;
    // Either kind of slash separates: "/data/run1.dat" gives the title "run1.dat".
    const std::size_t slash = path.find_last_of("/\\");
    SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

int CDocument::OnNewDocument() {
    m_pathName.clear();
    m_modified = 0;
    return 1;
}

void CDocument::OnCloseDocument() {
    const bool autoDelete = m_bAutoDelete != 0;
    m_bAutoDelete = 0;  // removing the views below must not delete the document early
    while (!m_views.empty()) RemoveView(m_views.back());
    m_bAutoDelete = autoDelete ? 1 : 0;
    if (autoDelete) delete this;
}

void CDocument::AddView(CView* view) {
    if (view == nullptr || view->m_document == this) return;
    // Moving its last view away can delete the old document when auto-delete is on there.
    if (view->m_document != nullptr) view->m_document->RemoveView(view);
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_document = nullptr;
    if (m_views.empty() && m_bAutoDelete) delete this;
}

void CDocument::UpdateAllViews(CView* sender, unsigned int hint) {
    // A view may close (and leave the list) during its update: walk a copy and skip the
    // views that are gone.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view == sender) continue;
        if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) continue;
        view->OnUpdate(sender, hint);
    }
}
