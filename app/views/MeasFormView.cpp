/*
 * Provides the common behaviour of the measurement views: a scrollable form with numbered fields,
 * window placement, printing, saving the picture, the context menu, binning and the histogram. The
 * public update entry points check for a document and then call DoInitialUpdate or DoUpdate, where
 * a derived view does its own work. Commands are mapped to handlers in the constructor, with
 * update handlers that grey them out while the document is acquiring. Dialogs run nested event
 * loops, so the handlers check again afterwards that what they need still exists.
 */
#include "MeasFormView.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <vector>

#include "AppServices.h"
#include "DialogService.h"
#include "DisplayCommon.h"
#include "DocTemplate.h"
#include "Histogram.h"
#include "MessageService.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"

namespace {
// The form passes its controls' notifications on to the view.
class CFormWidget : public QWidget, public INotifyReceiver {
public:
    explicit CFormWidget(CMeasFormView* view) : m_view(view) {}
    // The receiver interface is looked up at run time on the view's actual class; a view that does
    // not implement it answers 0.
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override {
        auto* receiver = dynamic_cast<INotifyReceiver*>(m_view);
        return receiver != nullptr ? receiver->OnNotify(wParam, header) : 0;
    }

private:
    CMeasFormView* m_view;
};

// One handler shared by all views. As a function-local static it is created on first use, so it
// can be set at any point of program start.
CMeasFormView::ContextMenuHandler& ContextHandler() {
    static CMeasFormView::ContextMenuHandler handler;
    return handler;
}
}  // namespace

void CMeasFormView::SetContextMenuHandler(ContextMenuHandler handler) {
    ContextHandler() = std::move(handler);
}

// Only a bmp extension, in any letter case, gives 0. "a.BMP" gives 0, while "a.tif", "a.jpg" and a
// name without an extension give 1. In "shots.v2/picture" the last dot lies before the last slash,
// so it belongs to the folder and the result is 1.
int PictureIsTiff(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 1;
    std::string ext = path.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char of a UTF-8 name can have.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == "bmp" ? 0 : 1;
}

CMeasFormView::CMeasFormView(int viewId, int menuId, int formWidth, int formHeight)
    : m_viewId(viewId), m_menuId(menuId), m_form(new CFormWidget(this)) {
    setObjectName(QString::number(viewId));
    m_form->setObjectName(QStringLiteral("form%1").arg(viewId));
    m_form->resize(formWidth, formHeight);
    // The minimum size is what makes the scroll area show scroll bars instead of squeezing the
    // form. FitFrameToForm also reads it.
    m_form->setMinimumSize(formWidth, formHeight);
    setWidget(m_form);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The form is resized to the viewport and never below it, and the viewport with the scroll
    // bars and their corner covers the view: neither the view nor the viewport paints a
    // background of its own under them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    for (int id : {IDV_PRINT, IDV_PRINT_DIRECT, IDV_PRINT_PREVIEW})
        MapCommand(id, [this, id] { OnFilePrint(id); });
    MapUpdate(IDV_PRINT, [this](CCmdUI& ui) { ui.Enable(CanPrint()); });
    MapUpdate(IDV_PRINT_PREVIEW, [this](CCmdUI& ui) { ui.Enable(CanPrint()); });
    MapCommand(IDV_SAVE_IMAGE, [this] { OnSavePicture(); });
    MapUpdate(IDV_SAVE_IMAGE, [this](CCmdUI& ui) { ui.Enable(CanSavePicture()); });
}

CMeasFormView::~CMeasFormView() {
    // Leave the document's update list before the widgets go.
    if (CDocument* doc = GetDocument()) doc->RemoveView(this);
}

// Null both without a document and when the document is of another class, so callers need only one
// check.
CVornAPLDoc* CMeasFormView::GetDoc() const { return dynamic_cast<CVornAPLDoc*>(GetDocument()); }

QLabel* CMeasFormView::AddField(int id, int x, int y, int width, int height) {
    auto* label = new QLabel(m_form);
    // The id becomes the object name, which is how SetFieldText and GetFieldText find the field
    // again.
    label->setObjectName(QString::number(id));
    label->setGeometry(x, y, width, height);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

void CMeasFormView::AddLabel(const char* text, int x, int y, int width, int height) {
    auto* label = new QLabel(QString::fromUtf8(text), m_form);
    label->setGeometry(x, y, width, height);
}

// An id without a field is ignored, so shared code may write fields that a particular form lacks.
// GetFieldText returns an empty string for such an id, the same as for an empty field.
void CMeasFormView::SetFieldText(int id, const std::string& text) {
    if (auto* label = m_form->findChild<QLabel*>(QString::number(id)))
        label->setText(QString::fromStdString(text));
}

std::string CMeasFormView::GetFieldText(int id) const {
    auto* label = m_form->findChild<QLabel*>(QString::number(id));
    return label != nullptr ? label->text().toStdString() : std::string();
}

QMdiSubWindow* CMeasFormView::Frame() { return CMultiDocTemplate::FrameOfView(this); }

void CMeasFormView::FitFrameToForm() {
    QMdiSubWindow* frame = Frame();
    if (frame == nullptr) return;
    // The frame's decoration around its widget, then the form plus 5 pixels.
    const QSize extra = frame->size() - frame->contentsRect().size();
    // A frame of 420 x 330 around contents of 400 x 300 has 20 x 30 of decoration; a form of 500 x
    // 350 then needs 525 x 385.
    frame->resize(m_form->minimumSize() + extra + QSize(5, 5));
}

// Only ever widens. The minimum is raised along with the size, because FitFrameToForm takes the
// window size from the minimum.
void CMeasFormView::GrowFormWidth(int width) {
    if (width <= m_form->minimumWidth()) return;
    m_form->setMinimumWidth(width);
    m_form->resize(std::max(m_form->width(), width), m_form->height());
}

// The order matters: the window is first fitted to the form, and the stored placement is restored
// last so that it overrides the fitted size.
void CMeasFormView::OnInitialUpdate() {
    FitFrameToForm();
    if (GetDoc() == nullptr) return;
    DoInitialUpdate();
    if (CVornAPLDoc* doc = GetDoc()) doc->RestoreViewPlacement(m_viewId, Frame());
}

void CMeasFormView::OnDestroy() {
    if (CVornAPLDoc* doc = GetDoc()) {
        // The placement is saved while the view still belongs to the document and its frame can
        // still be found.
        doc->SaveViewPlacement(m_viewId, Frame());
        doc->RemoveView(this);
    }
}

void CMeasFormView::OnUpdate(CView* /*sender*/, unsigned int hint) {
    if (GetDoc() == nullptr) return;
    DoUpdate(hint);
}

bool CMeasFormView::CanPrint() const {
    CVornAPLDoc* doc = GetDoc();
    // Slot -1 means that no slot is acquiring.
    return doc != nullptr && doc->GetAcquiringSlot() == -1;
}

bool CMeasFormView::CanSavePicture() const {
    CVornAPLDoc* doc = GetDoc();
    // CanPrint has to stay first: it is false without a document, which keeps the null pointer
    // from being used.
    return CanPrint() && doc->GetPlaybackFlag() == 0;
}

void CMeasFormView::OnSavePicture() {
    if (GetDoc() == nullptr) return;
    tagFILE_DIALOG_INFO info;
    info.open = false;
    info.defaultExtension = "bmp";
    info.hideReadOnly = true;
    info.overwritePrompt = true;
    info.filter = "Bitmap Files (*.bmp)|*.bmp|Tiff Files (*.tif)|*.tif|";
    if (!GetFileDialogService().GetFileName(info, this)) return;
    if (GetDoc() == nullptr) return;  // the document went while the dialog was open
    const std::string path = info.fileName;
    int result = 0;
    {
        // The inner scope restores the cursor before a message box can appear.
        CWaitCursor wait;
        result = SavePictureFile(path, PictureIsTiff(path));
    }
    // Done after a failed save as well as after a successful one.
    InvalidatePicture();
    if (result == 0)
        AppMessageBox("Could not save the picture to \"" + path + "\".",
                      MB_OK | MB_ICONEXCLAMATION);
}

void CMeasFormView::OnContextMenu(const QPoint& globalPos) {
    if (ContextHandler()) ContextHandler()(*this, m_menuId, globalPos);
}

void CMeasFormView::contextMenuEvent(QContextMenuEvent* event) {
    OnContextMenu(event->globalPos());
    // Accepting the event keeps Qt from offering it to the parent widget.
    event->accept();
}

void CMeasFormView::OnPrint(CViewPrintPage& /*page*/) {}

// Returns false only when the painter cannot start on the printer. The page object draws through
// the painter, so its scope closes before the painter ends.
bool CMeasFormView::PrintOnPrinter(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    {
        CViewPrintPage page(painter, QRect(0, 0, printer.width(), printer.height()));
        OnPrint(page);
    }
    painter.end();
    return true;
}

void CMeasFormView::OnFilePrint(int commandId) {
    // Checked here too, because the constructor maps no update handler for IDV_PRINT_DIRECT.
    if (!CanPrint()) return;
    // Becomes null if the view is deleted while a dialog runs its event loop.
    QPointer<CMeasFormView> self(this);
    QPrinter printer(QPrinter::HighResolution);
    IPrintService& service = GetPrintService();
    bool failed = false;
    if (commandId == IDV_PRINT_PREVIEW) {
        ShowPrintPreview(
            service, printer,
            [&](QPrinter& target) {
                // The preview may draw the page repeatedly; the flag is only ever set, so a
                // failure is reported once, after the preview closes.
                if (self != nullptr && GetDoc() != nullptr && !PrintOnPrinter(target))
                    failed = true;
            },
            this);
    } else {
        // Direct printing skips the printer dialog. Cancelling the dialog leaves without a
        // message.
        if (commandId == IDV_PRINT_DIRECT) service.PrepareDirect(printer);
        else if (!service.ChoosePrinter(printer, this)) return;
        // The view or its document may have gone while the dialog was open.
        if (self == nullptr || GetDoc() == nullptr) return;
        failed = !PrintOnPrinter(printer);
    }
    if (failed) AppMessageBox("The page could not be printed.", MB_OK | MB_ICONEXCLAMATION);
}

// Needs a nonzero device type, a device object and a measure state of 0, so the setup cannot be
// opened during a measurement.
bool CMeasFormView::CanRunCameraSetup() {
    if (VornGetDeviceTypeID() == 0) return false;
    CVornDevice* device = AppSettings().Device();
    return device != nullptr && device->GetMeasureState() == 0;
}

// Kept out of the constructor so that only views which call it offer the binning command.
void CMeasFormView::MapBinningCommand() {
    MapCommand(IDV_BINNING, [this] { OnBinning(); });
    MapUpdate(IDV_BINNING, [](CCmdUI& ui) { ui.Enable(CanRunCameraSetup()); });
}

void CMeasFormView::OnBinning(const int* rawRect) {
    // After this call no member of the view is used; the current document is looked up afresh.
    FrameOperations().OpenCameraSetup(1, rawRect);
    // Whatever the dialog's result, the bars re-read the camera.
    if (CVornAPLDoc* current = DocumentAccess().CurrentDocument())
        current->NotifyMeasureState(MEAS_STATE_REFRESH);
}

void CMeasFormView::OnHistogram() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const int bits = doc->GetImageFormat().bitsPerPixel;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    // The dialog gets its own copy of the shown frame's raw values, in the element size the
    // histogram reads for the depth (bytes up to 8 bits, 16-bit values up to 16, else 32-bit).
    std::vector<std::uint8_t> bytes;
    // The three buffers are declared outside the try block because pixels points into one of them
    // until DoModal returns.
    std::vector<std::uint16_t> words;
    std::vector<std::uint32_t> longs;
    const void* pixels = nullptr;
    if (width > 0 && height > 0) {
        try {
            const std::size_t count =
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            std::vector<std::uint16_t> frame(count, 0);
            int extracted = 0;
            {
                // The lock covers only the copy, so the store is not held while the modal dialog
                // is open.
                CFrameStoreGuard guard(doc->FrameStoreLock());
                if (doc->GetFrameCount() > 0)
                    extracted = doc->ExtractFrame(frame.data(), -1, -1, -1, 0);
            }
            if (extracted != 0) {
                if (bits <= 8) {
                    // Each 16-bit value is narrowed to one byte, which keeps values up to 255, the
                    // largest at 8 bits.
                    bytes.assign(frame.begin(), frame.end());
                    pixels = bytes.data();
                } else if (bits <= 16) {
                    words = std::move(frame);
                    pixels = words.data();
                } else {
                    longs.assign(frame.begin(), frame.end());
                    pixels = longs.data();
                }
            }
        } catch (const std::bad_alloc&) {
            pixels = nullptr;  // the histogram shows nothing
        }
    }
    CHistogramDlg dialog;
    dialog.GetHistogramWnd().SetBitDepth(bits);
    // Without pixels the dialog still opens, with just the bit depth set.
    if (pixels != nullptr) dialog.GetHistogramWnd().SetImageData(pixels, width, height);
    dialog.m_mode = 0;  // opens in "Normal"
    dialog.DoModal();
}
