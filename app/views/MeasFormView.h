// CMeasFormView: the behaviour the measurement form views share. A view is a scroll area over a
// form built in code (each control's objectName its id), a CView of the measurement document
// and a command target the main frame routes the active child's commands to. It fits its frame
// to the form, restores and stores the frame's placement, saves and copies the view's picture
// and hands its context menu to the shell through a seam.
#pragma once

#include <QPoint>
#include <QScrollArea>
#include <functional>
#include <string>

#include "CmdTarget.h"
#include "Document.h"

class CVornAPLDoc;
class CViewPrintPage;
class QLabel;
class QMdiSubWindow;
class QPrinter;

class CMeasFormView : public QScrollArea, public CView, public CCmdTarget {
public:
    // Shows the popup of the view's template menu (popup 3 of menu `menuId`) at the global
    // point; the shell installs it (it owns the menus and routes the chosen command to the
    // active view). Without one a context menu shows nothing.
    using ContextMenuHandler = std::function<void(CMeasFormView& view, int menuId, QPoint at)>;
    static void SetContextMenuHandler(ContextMenuHandler handler);

    CMeasFormView(int viewId, int menuId, int formWidth, int formHeight);
    ~CMeasFormView() override;

    int GetViewId() const { return m_viewId; }
    int GetMenuId() const { return m_menuId; }
    // The measurement document; null once the view left it.
    CVornAPLDoc* GetDoc() const;
    QWidget* Form() const { return m_form; }

    // A static text field of the form (objectName = id) at the rectangle.
    QLabel* AddField(int id, int x, int y, int width, int height);
    // A fixed label of the form (no id).
    void AddLabel(const char* text, int x, int y, int width, int height);
    void SetFieldText(int id, const std::string& text);
    std::string GetFieldText(int id) const;

    // Resizes the frame so that it holds the form plus 5 pixels each way.
    void FitFrameToForm();
    // Makes the form at least `width` pixels wide (its controls reach that far).
    void GrowFormWidth(int width);

    void OnInitialUpdate() override;
    void OnDestroy() override;
    void OnUpdate(CView* sender, unsigned int hint) override;

    // The context menu at a global point (the seam's handler).
    void OnContextMenu(const QPoint& globalPos);

    // Print (57607, through the print dialog), direct print (57608) and print preview (57609):
    // one page that OnPrint draws. Nothing while an acquisition fills a slot.
    void OnFilePrint(int commandId);
    // Prints the view's page on the printer; false when the printer cannot be started.
    virtual bool PrintOnPrinter(QPrinter& printer);
    // The view's printed page on the page frame (the title, rows and graphics of the view).
    virtual void OnPrint(CViewPrintPage& page);

    // The histogram dialog over the frame the view shows (its own copy of the pixels).
    void OnHistogram();
    // "&Binning...": the Camera Setup dialog with the binning page only, then a refresh of the
    // measurement state; `rawRect` (left, top, right, bottom in sensor pixels) or null.
    void OnBinning(const int* rawRect = nullptr);
    // A camera is connected and idle.
    static bool CanRunCameraSetup();
    // Maps "&Binning..." (32926) to OnBinning, enabled while CanRunCameraSetup.
    void MapBinningCommand();

protected:
    // The view's own first load (before the placement is restored) and update.
    virtual void DoInitialUpdate() = 0;
    virtual void DoUpdate(unsigned int hint) = 0;
    // Writes the view's picture (TIFF when tiff is 1, else BMP); the writer's result.
    virtual int SavePictureFile(const std::string& path, int tiff) = 0;
    virtual void CopyPicture() = 0;
    virtual void InvalidatePicture() {}

    // Save picture: the save dialog, the format by the extension, a warning naming the path when
    // the write fails.
    void OnSavePicture();
    // Enabled while no acquisition fills a slot (and, for saving, no playback runs).
    bool CanPrint() const;
    bool CanSavePicture() const;

    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMdiSubWindow* Frame();
    int m_viewId;
    int m_menuId;
    QWidget* m_form;
};

// The path's picture format: TIFF (1) unless its extension is "bmp" in any case (0): a file
// named ".BMP" holds a BMP.
int PictureIsTiff(const std::string& path);
