#include "DocTemplate.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "StringTable.h"
#include "VornAPLDoc.h"

namespace {

std::vector<CMultiDocTemplate*>& TemplateList() {
    static std::vector<CMultiDocTemplate*> templates;
    return templates;
}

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
    if (CView* view = ViewOfFrame(frame)) view->OnInitialUpdate();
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

void CMultiDocTemplate::SetMdiClient(QMdiArea* client) { Client() = client; }

QMdiArea* CMultiDocTemplate::MdiClient() { return Client().data(); }

CView* CMultiDocTemplate::ViewOfFrame(QMdiSubWindow* frame) {
    return frame != nullptr ? dynamic_cast<CView*>(frame->widget()) : nullptr;
}

QMdiSubWindow* CMultiDocTemplate::FrameOfView(CView* view) {
    auto* widget = dynamic_cast<QWidget*>(view);
    if (widget == nullptr) return nullptr;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) return frame;
    return nullptr;
}
