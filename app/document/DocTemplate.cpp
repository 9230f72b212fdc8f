/*
 * Makes documents and the MDI child frames that show them, and keeps the application-wide template
 * list and MDI client. OpenNewDocument runs the whole chain: CreateNewDocument, CreateNewFrame,
 * the document's OnNewDocument, then InitialUpdateFrame, which lets the view restore a stored
 * place and otherwise cascades the frame. SetMdiClient has to come first, because without a client
 * no frame is made. The template and document lists hold plain pointers and own nothing.
 */
#include "DocTemplate.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

#include "StringTable.h"
#include "VornAPLDoc.h"

namespace {

std::vector<CMultiDocTemplate*>& TemplateList() {
    static std::vector<CMultiDocTemplate*> templates;
    return templates;
}

// Set on a frame whose view restored a stored place.
constexpr const char* kPlacedProperty = "vornPlaced";

// The guarded pointer turns null when the area is destroyed, so MdiClient then gives null and no
// dangling pointer.
QPointer<QMdiArea>& Client() {
    static QPointer<QMdiArea> client;
    return client;
}

}  // namespace

CMultiDocTemplate::CMultiDocTemplate(int resourceId, int viewId, ViewFactory viewFactory,
                                     FrameFactory frameFactory)
    : m_resourceId(resourceId),
      m_viewId(viewId),
      m_viewFactory(std::move(viewFactory)),
      m_frameFactory(std::move(frameFactory)) {}

// Steps over `index` line breaks, then takes the text up to the next one or the end. With
// "a\nb\nc", index 1 moves start to 2, finds the next break at 3 and gives "b"; index 3 runs out
// of breaks and gives an empty string.
std::string CMultiDocTemplate::GetDocString(int index) const {
    const std::string text = vornres::LoadString(static_cast<unsigned>(m_resourceId));
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

CVornAPLDoc* CMultiDocTemplate::CreateNewDocument() {
    auto* doc = new CVornAPLDoc;
    AddDocument(doc);
    return doc;
}

QMdiSubWindow* CMultiDocTemplate::CreateNewFrame(CVornAPLDoc* doc) {
    QMdiArea* client = MdiClient();
    if (client == nullptr || doc == nullptr || !m_viewFactory) return nullptr;
    QWidget* widget = m_viewFactory();
    auto* view = dynamic_cast<CView*>(widget);
    if (view == nullptr) {
        delete widget;
        return nullptr;
    }
    QMdiSubWindow* frame = m_frameFactory ? m_frameFactory() : new QMdiSubWindow;
    // Closing the frame deletes it and, as its child, the view, whose CView destructor takes it
    // off the document's list.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setProperty("menuId", m_resourceId);
    frame->setProperty("viewId", m_viewId);
    frame->setWidget(widget);
    frame->setWindowTitle(QString::fromStdString(doc->GetTitle()));
    doc->AddView(view);
    client->addSubWindow(frame);
    return frame;
}

void CMultiDocTemplate::InitialUpdateFrame(QMdiSubWindow* frame, bool makeVisible) {
    if (frame == nullptr) return;
    // The view's initial update restores a stored place, which marks the frame as placed.
    frame->setProperty(kPlacedProperty, false);
    // This has to run before the check below: a MarkPlaced made during the update is what keeps
    // the frame from being cascaded.
    if (CView* view = ViewOfFrame(frame)) view->OnInitialUpdate();
    if (!frame->property(kPlacedProperty).toBool()) CascadeNewFrame(frame);
    if (makeVisible) {
        frame->show();
        if (QMdiArea* client = MdiClient()) client->setActiveSubWindow(frame);
    }
}

CVornAPLDoc* CMultiDocTemplate::OpenNewDocument() {
    CVornAPLDoc* doc = CreateNewDocument();
    QMdiSubWindow* frame = CreateNewFrame(doc);
    if (frame == nullptr) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    if (!doc->OnNewDocument()) {
        // The frame goes first, so that its view leaves the document while the document still
        // exists. This counts on m_bAutoDelete being off; otherwise removing the last view would
        // already delete the document.
        delete frame;
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    InitialUpdateFrame(frame);
    return doc;
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
    if (doc != nullptr &&
        std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end())
        m_documents.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), doc), m_documents.end());
}

void CMultiDocTemplate::SetTemplates(std::vector<CMultiDocTemplate*> templates) {
    TemplateList() = std::move(templates);
}

const std::vector<CMultiDocTemplate*>& CMultiDocTemplate::Templates() { return TemplateList(); }

CMultiDocTemplate* CMultiDocTemplate::FindByViewId(int viewId) {
    for (CMultiDocTemplate* t : TemplateList())
        if (t->GetViewId() == viewId) return t;
    return nullptr;
}

CMultiDocTemplate* CMultiDocTemplate::FindByResourceId(int resourceId) {
    for (CMultiDocTemplate* t : TemplateList())
        if (t->GetResourceId() == resourceId) return t;
    return nullptr;
}

QRect CMultiDocTemplate::InsideClient(const QRect& frame, const QSize& client) {
    if (client.isEmpty()) return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(client));
    // QRect::right() is left + width - 1, hence the -1. In an 800 x 600 client a 300 x 200 frame
    // at (700, 500) has its right edge at 999 and moves to (500, 400). The size was bounded first,
    // so the left and top corrections below cannot push the far edges out again.
    if (r.right() > client.width() - 1) r.moveRight(client.width() - 1);
    if (r.bottom() > client.height() - 1) r.moveBottom(client.height() - 1);
    if (r.left() < 0) r.moveLeft(0);
    if (r.top() < 0) r.moveTop(0);
    return r;
}

QSize CMultiDocTemplate::ClientSize(const QMdiSubWindow* frame) {
    QMdiArea* client =
        frame != nullptr && frame->mdiArea() != nullptr ? frame->mdiArea() : MdiClient();
    return client != nullptr ? client->viewport()->size() : QSize();
}

void CMultiDocTemplate::CascadeNewFrame(QMdiSubWindow* frame) {
    if (frame == nullptr) return;
    const QSize client = ClientSize(frame);
    QMdiArea* area = frame->mdiArea();
    int others = 0;
    if (area != nullptr)
        for (QMdiSubWindow* w : area->subWindowList())
            if (w != frame && !w->isHidden()) ++others;
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    const int step =
        std::max(frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame), 1);
    // With a 30-pixel title bar and an 800 x 600 client, a 640 x 480 frame with four visible
    // others goes to (120, 120) and just fits (120 + 480 = 600); with five it would reach 630, so
    // it starts again at (0, 0).
    QPoint at(others * step, others * step);
    const QSize size = frame->size();
    if (!client.isEmpty() &&
        (at.x() + size.width() > client.width() || at.y() + size.height() > client.height()))
        at = QPoint(0, 0);
    frame->setGeometry(InsideClient(QRect(at, size), client));
}

void CMultiDocTemplate::MarkPlaced(QMdiSubWindow* frame) {
    if (frame != nullptr) frame->setProperty(kPlacedProperty, true);
}

void CMultiDocTemplate::SetMdiClient(QMdiArea* client) { Client() = client; }

QMdiArea* CMultiDocTemplate::MdiClient() { return Client().data(); }

CView* CMultiDocTemplate::ViewOfFrame(QMdiSubWindow* frame) {
    return frame != nullptr ? dynamic_cast<CView*>(frame->widget()) : nullptr;
}

QMdiSubWindow* CMultiDocTemplate::FrameOfView(CView* view) {
    // CView is no widget, so this casts across to the view's other base class; null when the view
    // has none.
    auto* widget = dynamic_cast<QWidget*>(view);
    if (widget == nullptr) return nullptr;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) return frame;
    return nullptr;
}
