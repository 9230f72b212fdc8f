// Document templates of the measurement document, one per view kind, each making an MDI child
// frame around its view. The application registers its six templates and its MDI client here;
// CVornAPLDoc::OpenView finds them here.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CDocument;
class CView;
class CVornAPLDoc;
class QMdiArea;
class QMdiSubWindow;
class QRect;
class QSize;
class QWidget;

class CMultiDocTemplate {
public:
    // Makes the view of a new frame: a widget that is also a CView (its parent is set by the
    // frame). The frame is an MDI child (the template's frame class).
    using ViewFactory = std::function<QWidget*()>;
    using FrameFactory = std::function<QMdiSubWindow*()>;

    CMultiDocTemplate(int resourceId, int viewId, ViewFactory viewFactory,
                      FrameFactory frameFactory = {});
    CMultiDocTemplate(const CMultiDocTemplate&) = delete;
    CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

    int GetResourceId() const { return m_resourceId; }
    int GetViewId() const { return m_viewId; }
    // Field `index` of the template's newline-separated string (1 = the document name).
    std::string GetDocString(int index) const;
    // Replaces the function that makes the template's view.
    void SetViewFactory(ViewFactory factory) { m_viewFactory = std::move(factory); }

    // A new document of this template without a window (kept in the template's list).
    CVornAPLDoc* CreateNewDocument();
    // A new frame with a view joined to the document, in the MDI client, not yet shown. The
    // frame carries the template ("menuId") and the view kind ("viewId") as properties and the
    // document's title as its caption. Null without an MDI client or when the view is no CView.
    QMdiSubWindow* CreateNewFrame(CVornAPLDoc* doc);
    // Runs the view's initial update and shows (and activates) the frame.
    void InitialUpdateFrame(QMdiSubWindow* frame, bool makeVisible = true);
    // A new document with its first view: created, OnNewDocument, the frame shown; null when a
    // step fails (nothing left behind).
    CVornAPLDoc* OpenNewDocument();

    void AddDocument(CDocument* doc);
    void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }

    // ---- the application's templates and MDI client
    static void SetTemplates(std::vector<CMultiDocTemplate*> templates);
    static const std::vector<CMultiDocTemplate*>& Templates();
    // The template whose view kind is the id; null when none.
    static CMultiDocTemplate* FindByViewId(int viewId);
    static CMultiDocTemplate* FindByResourceId(int resourceId);
    static void SetMdiClient(QMdiArea* client);
    static QMdiArea* MdiClient();

    // A frame rectangle moved (and, when larger than the client, cut) so that it lies inside
    // the MDI client's area of `client` (width and height), title bar and all. An empty client
    // leaves it as it is.
    static QRect InsideClient(const QRect& frame, const QSize& client);
    // The client area of the frame's MDI client (the application's client when the frame has
    // none yet); empty without one.
    static QSize ClientSize(const QMdiSubWindow* frame);
    // Places a frame that has no stored place: cascaded below the other frames of the client,
    // one title bar down and right of the one before, inside the client; back at the top-left
    // corner when the next step would leave the client.
    static void CascadeNewFrame(QMdiSubWindow* frame);
    // Notes that the frame took a stored place, so its initial update does not cascade it.
    static void MarkPlaced(QMdiSubWindow* frame);

    // The view of a frame (null when it holds none) and the frame of a view.
    static CView* ViewOfFrame(QMdiSubWindow* frame);
    static QMdiSubWindow* FrameOfView(CView* view);

private:
    int m_resourceId;
    int m_viewId;
    ViewFactory m_viewFactory;
    FrameFactory m_frameFactory;
    std::vector<CDocument*> m_documents;
};
