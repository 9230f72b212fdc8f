// The document templates, the File commands of the application and its link to the current
// document.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "AppIcons.h"
#include "CameraTypeGroups.h"
#include "DialogService.h"
#include "DocTemplate.h"
#include "DocumentFiles.h"
#include "MainFrame.h"
#include "MenuData.h"
#include "MessageService.h"
#include "Meas2DGraphView.h"
#include "Meas2DImageView.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "SpreadSheetView.h"
#include "Resource.h"
#include "StringTable.h"
#include "UiThreadCall.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"
#include "WorkWindowFrame.h"

// Builds one template for each kind of measurement window, then runs the File commands that
// create, load, save and close documents. New and Open both get a document from a template, make
// it current, swap its views to the measure mode and then notify it. New closes the former
// document first, while Open does so only once the file has loaded. Every deletion goes through
// DeleteDocument, which clears the other references before freeing. The templates must exist
// before a command asks for a document, and the commands share the current document, the measure
// mode and the recent-file list.
void CVornAPLApp::CreateTemplates() {
    // Template resource ids and view ids are two numberings (145 is the multi-X template and the
    // image view): each template names both.
    struct Kind {
        int resourceId;
        int viewId;
    };
    const Kind kinds[] = {
        {IDR_IMAGE_TYPE, VIEWID_IMAGE},           {IDR_SINGLE_LINE_TYPE, VIEWID_SINGLE_LINE},
        {IDR_MULTI_LINE_TYPE, VIEWID_MULTI_LINE}, {IDR_MULTI_Y_TYPE, VIEWID_MULTI_Y},
        {IDR_MULTI_X_TYPE, VIEWID_MULTI_X},       {IDR_SPREADSHEET_TYPE, VIEWID_SPREADSHEET}};
    std::vector<CMultiDocTemplate*> list;
    for (const Kind& k : kinds) {
        // Copied to a local because the factory runs long after this loop: capturing the reference
        // k would leave it pointing into an array that ends with this method.
        const int viewId = k.viewId;
        m_templates.push_back(std::make_unique<CMultiDocTemplate>(
            k.resourceId, viewId,
            [viewId]() -> QWidget* {
                if (viewId == VIEWID_SINGLE_LINE) return new CMeas2DGraphView;
                if (viewId == VIEWID_IMAGE) return new CMeas2DImageView;
                if (viewId == VIEWID_MULTI_LINE) return new CMeas3DGraphView;
                if (viewId == VIEWID_MULTI_X) return new CMeas3DGraphHrzView;
                if (viewId == VIEWID_MULTI_Y) return new CMeas3DGraphVrtView;
                // The spreadsheet is the fallback, so a view id added to the table without its own
                // test above would open as a spreadsheet.
                return new CSpreadSheetView;
            },
            [resourceId = k.resourceId] {
                auto* frame = new CWorkWindowFrame;
                frame->setWindowIcon(vornres::SvgIcon(QString::fromUtf8(ViewIconName(resourceId))));
                return frame;
            }));
        // The list holds plain pointers while m_templates owns the objects. They stay valid as
        // that vector grows, since only the unique_ptr moves.
        list.push_back(m_templates.back().get());
    }
    CMultiDocTemplate::SetTemplates(std::move(list));
}

void CVornAPLApp::DeleteTemplates() {
    // The shared list is emptied before the templates are freed, so no lookup through
    // CMultiDocTemplate can reach a deleted one.
    CMultiDocTemplate::SetTemplates({});
    CMultiDocTemplate::SetMdiClient(nullptr);
    m_templates.clear();
}

// Returns a pointer that m_templates still owns, or null for an unknown id and whenever the
// templates are not built. Takes a resource id, not a view id: with 145 it finds the multi-X
// template, not the image one.
CMultiDocTemplate* CVornAPLApp::GetTemplate(int resourceId) const {
    for (const auto& t : m_templates)
        if (t->GetResourceId() == resourceId) return t.get();
    return nullptr;
}

// The handlers capture this and look at the state when they run, so one mapping made in the
// constructor serves before any template, frame or document exists.
void CVornAPLApp::MapCommands() {
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    // New sets up a camera, so it needs a connection as well as an idle device; Open needs only
    // the idle device.
    MapUpdate(ID_FILE_NEW,
              [this](CCmdUI& ui) { ui.Enable(IsConnected() && m_device.GetMeasureState() == 0); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapUpdate(ID_FILE_OPEN, [this](CCmdUI& ui) { ui.Enable(m_device.GetMeasureState() == 0); });
    MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE_AS})
        MapUpdate(id, [this](CCmdUI& ui) { ui.Enable(HasDocument() && !IsDocumentAcquiring()); });
    MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    MapCommand(ID_ONLINE_HELP, [this] { OnOnlineHelp(); });
    MapUpdate(ID_ONLINE_HELP, [this](CCmdUI& ui) { ui.Enable(m_device.GetMeasureState() == 0); });
    MapCommand(ID_COMMAND_HISTORY, [this] { OnCommandHistory(); });
    for (int i = 0; i < RECENT_FILE_LIST_SIZE; ++i) {
        // The recent-file ids must be consecutive: entry 0 uses ID_FILE_MRU_FILE1 and entry 3 that
        // id plus 3.
        const int id = ID_FILE_MRU_FILE1 + i;
        MapCommand(id, [this, i] {
            if (i >= static_cast<int>(m_recentFiles.Entries().size())) return;
            // The path is copied because the open may show a modal message, and the list could
            // change meanwhile. For the same reason the entry is removed only if index i still
            // exists and still holds this path.
            const std::string path = m_recentFiles.Entries()[static_cast<std::size_t>(i)];
            // An entry that does not open leaves the list: it holds what opens again.
            if (OpenDocumentFile(path) == nullptr &&
                i < static_cast<int>(m_recentFiles.Entries().size()) &&
                m_recentFiles.Entries()[static_cast<std::size_t>(i)] == path) {
                m_recentFiles.Remove(i);
                std::string profile;
                GetProfilePath(profile);
                m_recentFiles.WriteList(profile);
            }
        });
        MapUpdate(id, [this, i](CCmdUI& ui) {
            ui.Enable(i < static_cast<int>(m_recentFiles.Entries().size()));
        });
    }
}

// The document reports -1 when no slot is being filled, so slot 0 counts as acquiring.
int CVornAPLApp::IsDocumentAcquiring() const {
    return m_pCurrentDoc != nullptr && m_pCurrentDoc->GetAcquiringSlot() != -1 ? 1 : 0;
}

// Accepts null and documents that are not current. The frame is told first, while the object is
// still whole; then the templates and m_pCurrentDoc let go of it, and only then is it freed.
// Callers must not use the pointer afterwards.
void CVornAPLApp::DeleteDocument(CVornAPLDoc* doc) {
    if (doc == nullptr) return;
    if (m_pMainWnd) m_pMainWnd->OnDocumentDeleting(doc);
    // Each template is asked, as the document's own one is not looked up here.
    for (const auto& t : m_templates) t->RemoveDocument(doc);
    if (doc == m_pCurrentDoc) m_pCurrentDoc = nullptr;
    delete doc;
}

int CVornAPLApp::CloseCurrentDocument() {
    CVornAPLDoc* doc = m_pCurrentDoc;
    if (doc == nullptr) return 0;
    // The show states can be read only while the view windows are open, and the closed notice
    // needs a living document, so both come before OnCloseDocument and the deletion.
    doc->SaveViewShowStates();
    doc->NotifyMeasureState(MEAS_STATE_CLOSED);
    doc->OnCloseDocument();
    DeleteDocument(doc);
    return 1;
}

int CVornAPLApp::OnFileClose() { return CloseCurrentDocument(); }

void CVornAPLApp::ShowDocumentNames(CVornAPLDoc* doc) {
    for (int viewId : {VIEWID_SINGLE_LINE, VIEWID_IMAGE}) {
        QMdiSubWindow* frame = doc->FindViewFrame(viewId);
        CMultiDocTemplate* t = CMultiDocTemplate::FindByViewId(viewId);
        if (frame != nullptr && t != nullptr)
            frame->setWindowTitle(QString::fromStdString(t->GetDocString(1)));
    }
}

void CVornAPLApp::CloseViewFrame(CVornAPLDoc* doc, int viewId) {
    // Deleting the window directly sends it no close event, so nothing can refuse or delay the
    // swap.
    if (QMdiSubWindow* frame = doc->FindViewFrame(viewId)) delete frame;
}

// A mode other than 1 is treated as area mode. A replacement opens only when its counterpart was
// open, so a repeated call with the same mode changes nothing, and the spreadsheet is left alone.
// For example, image plus multi-X in mode 1 becomes single-line plus multi-line.
void CVornAPLApp::SwapViewsForMode(CVornAPLDoc* doc, int mode) {
    if (mode == 1) {
        if (doc->FindViewFrame(VIEWID_IMAGE) != nullptr) {
            CloseViewFrame(doc, VIEWID_IMAGE);
            doc->OpenView(VIEWID_SINGLE_LINE);
        }
        // Noted before the two closings, since afterwards nothing would show that a multi view had
        // been open. Multi-X and multi-Y together still give just one multi-line view.
        const bool multi = doc->FindViewFrame(VIEWID_MULTI_Y) != nullptr ||
                           doc->FindViewFrame(VIEWID_MULTI_X) != nullptr;
        CloseViewFrame(doc, VIEWID_MULTI_Y);
        CloseViewFrame(doc, VIEWID_MULTI_X);
        if (multi) {
            doc->OpenView(VIEWID_MULTI_LINE);
            doc->ShowProfileLines(1, 1);
        }
    } else {
        if (doc->FindViewFrame(VIEWID_SINGLE_LINE) != nullptr) {
            CloseViewFrame(doc, VIEWID_SINGLE_LINE);
            doc->OpenView(VIEWID_IMAGE);
        }
        if (doc->FindViewFrame(VIEWID_MULTI_LINE) != nullptr) {
            CloseViewFrame(doc, VIEWID_MULTI_LINE);
            // One multi-line view becomes two views, and each gets its own profile bit: 1 with
            // multi-X, 2 with multi-Y.
            doc->OpenView(VIEWID_MULTI_X);
            doc->ShowProfileLines(1, 1);
            doc->OpenView(VIEWID_MULTI_Y);
            doc->ShowProfileLines(2, 1);
        }
    }
}

// Results of the device calls after the first query are ignored, so a failed setting does not stop
// New.
void CVornAPLApp::PrepareOnBoardCooling(int type) {
    CVornDevice& dev = m_device;
    std::uint8_t stored = 0;
    if (!dev.IsUserParameterStored(&stored, 0)) return;  // nothing is written
    if (stored == 1) {
        dev.LoadUserParameters(1);
        dev.LoadRdacTolerances(1);
        dev.RestoreTecResistor();
        dev.RestorePeltierResistor();
        dev.RestoreThermistorBConstant();
        dev.RestoreThermistorR25();
        return;
    }
    // The default target of -10 equals the lower limit set below, so it lies within the default
    // range of -10 to 25.
    dev.SetOnBoardCoolingTemperature(-10, 0);
    dev.SetPeltierCurrent(10, 0);
    dev.SetPeltierVoltage(85, 0);
    dev.SetCoolingRampStep(1);
    dev.SetCoolingRampTime(1);
    dev.SetCoolingTolerance(1);
    dev.SetTecResistor(0.022);
    dev.SetPeltierResistor(0.022);
    dev.SetMaxCoolingTemperature(25);
    dev.SetMinCoolingTemperature(-10);
    // The B constant and the R25 value describe the same thermistor, so they must be changed as a
    // pair: 3350 with 9.0, or 3950 with 10.0.
    if (HasB3350Thermistor(type)) {
        dev.SetThermistorBConstant(3350);
        dev.SetThermistorR25(9.0);
    } else {
        dev.SetThermistorBConstant(3950);
        dev.SetThermistorR25(10.0);
    }
}

void CVornAPLApp::OnFileNew() {
    CVornDevice& dev = m_device;
    // Its Close would delete the document whose frame callbacks a measurement still runs.
    if (dev.GetMeasureState() != 0) return;
    // The current document goes.
    CloseCurrentDocument();
    // The camera's kind: 1 line sensor (also when the query fails), 2 area sensor.
    int kind = 1;
    int bits = 0;
    // A failed query may have touched kind, so it is set back to the line sensor.
    if (!dev.GetMeasureModeAndBits(&kind, &bits)) kind = 1;
    int templateId = IDR_IMAGE_TYPE;
    m_measureMode = 2;
    // A nonzero part number flag forces line mode even on an area sensor. Only the starting
    // template and mode are chosen here; later steps may change the mode, and SwapViewsForMode
    // then corrects the view.
    if (kind == 1 || m_partNumberFlag != 0) {
        templateId = IDR_SINGLE_LINE_TYPE;
        m_measureMode = 1;
    }
    // The area sensors of family 0x2002 are measured as areas whatever the kind.
    const int type = dev.GetCameraType();
    if (HasFamily2002AreaSensor(type)) m_measureMode = 2;
    // The stored measure mode and monitor type.
    if (!dev.LoadMeasureModeStatus()) {
        dev.SaveMeasureModeStatus();
    } else if (m_partNumberFlag != 0) {
        templateId = IDR_SINGLE_LINE_TYPE;
        m_measureMode = 1;
        dev.SaveMeasureModeStatus();
    }
    // The camera's binning decides last.
    std::string format, value;
    // Other formats and values leave the mode as it is. For example, an area camera starts with
    // the image template and mode 2; if it reports LPB with F&N, the mode becomes 1 and the swap
    // below replaces the image view with the single-line view.
    if (dev.GetBinningFormat(format, value, 0)) {
        std::vector<std::string> tokens;
        if (vorncmd::SplitTokens(value, tokens) >= 1) {
            if (format == "LPB" && tokens[0] == "F&N") m_measureMode = 1;
            else if (format == "AB" && tokens[0] == "1X") m_measureMode = 2;
            else if (format == "LPB" && tokens[0] == "N&N") m_measureMode = 2;
        }
    }
    // The document with its first view.
    CMultiDocTemplate* tmpl = GetTemplate(templateId);
    CVornAPLDoc* doc = tmpl != nullptr ? tmpl->OpenNewDocument() : nullptr;
    // The former document is already closed here, so a failure leaves no current document.
    if (doc == nullptr) return;
    m_pCurrentDoc = doc;
    doc->SetTitle("New Measurement");
    // Its view windows carry the template's document name.
    ShowDocumentNames(doc);
    // The cameras with cooling electronics on board: frame processing and cooling parameters.
    const bool onBoard = HasCoolingElectronics(type);
    doc->SetTypeFrameProcessing(onBoard ? 1 : 0);
    if (onBoard) {
        // Must come before the line-mode branch, which may set the monitor type to 1 for an AD9824
        // camera.
        m_monitorType = 0;
        PrepareOnBoardCooling(type);
    }
    const bool connected = IsConnected() != 0;
    if (m_measureMode == 1) {
        // Line mode: the camera bins for lines; the AD9824 cameras monitor continuously.
        if (connected && kind != 1) {
            // The frame format is reset only when the camera accepted the binning, so the document
            // does not describe a format the camera is not using.
            if (dev.ApplyMeasureModeBinning(1)) doc->ResetFrameFormat(1);
        } else if (connected) {
            tagIMAGE_FORMAT_INFO format2;
            tagMEAS_AREA_INFO area;
            // A line sensor is binned only if its configuration can be read and its area has a
            // height above zero.
            if (dev.QueryCameraConfig(&format2, &area) && area.bottom > area.top &&
                dev.ApplyMeasureModeBinning(1))
                doc->ResetFrameFormat(1);
        }
        if (connected && HasAd9824(type)) m_monitorType = 1;
        SwapViewsForMode(doc, 1);
    } else {
        // Area mode: the camera bins for areas.
        if (connected && kind != 1 && dev.ApplyMeasureModeBinning(2)) doc->ResetFrameFormat(2);
        SwapViewsForMode(doc, 2);
    }
    // The views learn of the opened document.
    doc->NotifyMeasureState(MEAS_STATE_OPENED);
    doc->UpdateViews(HINT_ALL);
}

// The list is written at each addition, so it does not depend on an orderly exit.
void CVornAPLApp::AddRecentFile(const std::string& path) {
    m_recentFiles.Add(path);
    std::string profile;
    GetProfilePath(profile);
    m_recentFiles.WriteList(profile);
}

CVornAPLDoc* CVornAPLApp::LoadDocument(const std::string& path, bool fromRecent) {
    CWaitCursor wait;
    // The file's own header tells the format, whatever its name or the entry chosen.
    std::string reason;
    // A result of 0 or less means the file cannot be loaded: no document is then created, and
    // reason keeps the text given here.
    const int fileType = MeasurementFileType(path, reason);
    CMultiDocTemplate* image = GetTemplate(IDR_IMAGE_TYPE);
    CVornAPLDoc* doc = fileType > 0 && image != nullptr ? image->OpenNewDocument() : nullptr;
    if (doc == nullptr || !LoadDocumentFile(doc, path, fileType)) {
        // The document's reason (truncated, not a measurement file, a value out of range).
        if (doc != nullptr) reason = doc->GetFileError();
        // Only the new document goes: the current one (perhaps an unsaved measurement) stays.
        if (doc != nullptr) {
            // This document is not current, so DeleteDocument leaves m_pCurrentDoc alone.
            doc->OnCloseDocument();
            DeleteDocument(doc);
        }
        std::string text = vornres::LoadString(IDS_OPEN_FAILED);
        if (!reason.empty()) text += "\n" + reason;
        // A recent file names its path; "Cannot find" only when nothing is there.
        if (fromRecent)
            text = "'" + path + "'" +
                   (fileType == kNoSuchFile ? vornres::LoadString(IDS_RECENT_NOT_FOUND)
                                            : "\n\n" + text);
        AppMessageBox(text, MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    // Two documents exist until this point. Closing the old one sets m_pCurrentDoc to null, so the
    // new one must be assigned after it.
    CloseCurrentDocument();
    m_pCurrentDoc = doc;
    doc->SetPathName(path);
    doc->SetTitle(path);
    if (!fromRecent) AddRecentFile(path);
    ShowDocumentNames(doc);
    int kind = 1;
    int bits = 0;
    if (!m_device.GetMeasureModeAndBits(&kind, &bits)) kind = 1;
    if (IsConnected() && kind != 1) m_device.ApplyMeasureModeBinning(m_measureMode);
    SwapViewsForMode(doc, m_measureMode);
    doc->NotifyMeasureState(MEAS_STATE_OPENED);
    doc->UpdateViews(HINT_ALL);
    return doc;
}

void CVornAPLApp::OnFileOpen() {
    tagFILE_DIALOG_INFO info;
    info.open = true;
    info.filter = kOpenFilter;
    info.defaultExtension = "bin";
    info.fileMustExist = true;
    info.hideReadOnly = true;
    if (!GetFileDialogService().GetFileName(info, m_pMainWnd.get())) return;
    LoadDocument(info.fileName, false);
}

CVornAPLDoc* CVornAPLApp::OpenDocumentFile(const std::string& path) {
    // While a measurement runs nothing is loaded, and the current document is returned unchanged.
    if (m_device.GetMeasureState() != 0) return m_pCurrentDoc;
    return LoadDocument(path, true);
}

void CVornAPLApp::OnFileSaveAs() {
    CVornAPLDoc* doc = m_pCurrentDoc;
    if (doc == nullptr) return;
    const bool lineMode = m_measureMode == 1;
    const int sheetMode = doc->GetSheetDataMode();
    // Sheet modes 1 and 2 offer the line-mode entries even in area mode, but the save type is
    // still taken from the entry's areaType.
    const auto entries = SaveEntries(lineMode || sheetMode == 1 || sheetMode == 2);
    tagFILE_DIALOG_INFO info;
    info.open = false;
    info.filter = SaveFilter(entries);
    info.defaultExtension = "bin";
    info.overwritePrompt = true;
    info.hideReadOnly = true;
    // The entry chosen last, when this list has it.
    const int count = static_cast<int>(entries.size());
    // Filter indexes start at 1. If entry 5 was used last and this list has 3, the dialog starts
    // at 1; the remembered 5 is replaced only once a file is chosen.
    info.filterIndex = m_saveFilterIndex >= 1 && m_saveFilterIndex <= count ? m_saveFilterIndex : 1;
    if (!GetFileDialogService().GetFileName(info, m_pMainWnd.get())) return;
    // An entry outside the list saves nothing rather than another format.
    if (info.filterIndex < 1 || info.filterIndex > count) return;
    m_saveFilterIndex = info.filterIndex;
    const tagSAVE_ENTRY_INFO& entry = entries[static_cast<std::size_t>(info.filterIndex - 1)];
    const int saveType = lineMode ? entry.lineType : entry.areaType;
    m_lastSaveType = saveType;
    CWaitCursor wait;
    if (!SaveDocumentFile(doc, info.fileName, saveType)) return;  // the document reported it
    // Reached only after a successful save, so a failed one leaves the document's old path and
    // title.
    doc->SetPathName(info.fileName);
    doc->SetTitle(info.fileName);
    // The list offers what Open reads back: no export.
    if (SavesMeasurementFile(saveType)) AddRecentFile(info.fileName);
}

// Searches the image template alone, so a document that New made from the single-line template is
// not found here. The cast relies on the templates holding only CVornAPLDoc objects.
CVornAPLDoc* CVornAPLApp::GetFirstDocument() {
    CMultiDocTemplate* image = GetTemplate(IDR_IMAGE_TYPE);
    if (image == nullptr || image->GetDocuments().empty()) return nullptr;
    return static_cast<CVornAPLDoc*>(image->GetDocuments().front());
}

// The document does not become current and no opened notice is sent. The caller hands it back
// through DeleteScratchDocument; ExitInstance deletes those still left.
CVornAPLDoc* CVornAPLApp::CreateScratchDocument() {
    CMultiDocTemplate* image = GetTemplate(IDR_IMAGE_TYPE);
    return image != nullptr ? image->CreateNewDocument() : nullptr;
}

int CVornAPLApp::DeleteScratchDocument(CVornAPLDoc* doc) {
    if (doc == nullptr) return 0;
    DeleteDocument(doc);
    return 1;
}

void CVornAPLApp::OpenViewOfCurrent(int viewId, int profileBit) {
    if (m_pCurrentDoc == nullptr) return;
    m_pCurrentDoc->OpenView(viewId);
    // The view is opened first so that it exists when the profile lines are announced; a bit of 0
    // leaves the lines as they are.
    if (profileBit != 0) m_pCurrentDoc->ShowProfileLines(profileBit, 1);
}
