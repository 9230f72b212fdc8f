// The small document/view glue of the application: a document with a title, a path name, a
// modified flag and the list of its views, which it notifies with hint bits. No widgets here: a
// view class of the views folder derives from its widget and from CView.
#pragma once

#include <string>
#include <vector>

#include "DialogSupport.h"  // CWaitCursor, for the document's users

class CDocument;

class CView {
public:
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // The document this view shows; null once it was detached.
    CDocument* GetDocument() const { return m_document; }
    // Called by CDocument::UpdateAllViews (for every view but the sender) with the hint bits.
    virtual void OnUpdate(CView* sender, unsigned int hint) = 0;
    // Called once the view's frame exists, before the frame is first shown.
    virtual void OnInitialUpdate() {}
    // Called while the view's frame is being destroyed, before the view goes.
    virtual void OnDestroy() {}

protected:
    CView() = default;

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetTitle() const { return m_title; }
    virtual void SetTitle(const std::string& title) { m_title = title; }
    const std::string& GetPathName() const { return m_pathName; }
    // Also takes the file name as the title.
    virtual void SetPathName(const std::string& path);
    int IsModified() const { return m_modified; }
    void SetModifiedFlag(int modified = 1) { m_modified = modified != 0 ? 1 : 0; }
    // When set, the document deletes itself once its last view is removed or it was closed.
    // The measurement document keeps it off: the application deletes it.
    int m_bAutoDelete = 1;

    // A new, empty document: clears the path name and the modified flag; 1.
    virtual int OnNewDocument();
    // Detaches every view (their frames close with them); deletes the document when
    // auto-delete is on.
    virtual void OnCloseDocument();

    // Views: each view belongs to at most one document.
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    // Calls OnUpdate of every view but the sender, in the order they were added.
    void UpdateAllViews(CView* sender, unsigned int hint);

private:
    std::string m_title;
    std::string m_pathName;
    int m_modified = 0;
    std::vector<CView*> m_views;
};
