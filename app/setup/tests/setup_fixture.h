// Camera Setup against a simulated text camera: the application services hold the permission
// table of the shell, a current document and the part-number flag; the dialog is opened
// headless (never modally) and its pages are reached by their ids.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PermissionItem.h"
#include "SetupPage.h"
#include "SpinEditPage.h"
#include "UserSetupDialog.h"
#include "device_fixture.h"

// The permission table of the shell: idle allows everything; acquiring and monitoring allow
// their rows; the cooling flag 1 only rows 14 and 15; any other state nothing. The Camera
// Setup's cooling page follows the cooling bar's row.
class CTableSettings : public CPlainAppSettings {
public:
    int GetPermission(int row, int state, int cooling) override {
        if (row == PERM_COOLING_PAGE) row = PERM_COOLING_BAR;
        if (row < 0 || row > 29 || cooling < 0 || cooling > 1) return 0;
        if (cooling == 1) {
            if (row == 14) return state == 0 || state == 2 ? 1 : 0;
            if (row == 15) return state == 0 ? 1 : 0;
            return 0;
        }
        static const std::set<int> acquiring = {0, 8, 9, 11, 20, 21, 23, 24, 25, 26, 28};
        static const std::set<int> monitoringToo = {4, 12, 13, 14, 15, 17, 18, 22};
        switch (state) {
            case 0:
                return 1;
            case 1:
                return acquiring.count(row) != 0 ? 1 : 0;
            case 2:
                return acquiring.count(row) != 0 || monitoringToo.count(row) != 0 ? 1 : 0;
            default:
                return 0;
        }
    }
};

// What the recording pages did, in order: "read:", "init:", "take:", "show:", "write:" and
// "mark:" followed by the page's caption.
struct Log {
    std::vector<std::string> lines;
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    std::size_t Count(const std::string& line) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

class CRecordingPage : public CSetupPage {
public:
    CRecordingPage(int templateId, const char* caption, Log& log)
        : CSetupPage(templateId, caption), m_log(log) {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName("1");
        m_edit->setGeometry(5, 5, 80, 20);
        auto* second = new QLineEdit(this);
        second->setObjectName("2");
        second->setGeometry(5, 30, 80, 20);
        resize(200, 120);
    }
    int ReadFromCamera() override {
        Note("read:");
        return readResult;
    }
    int WriteToCamera() override {
        if (m_enabled == 0) return 1;
        Note("write:");
        return writeResult;
    }
    bool UpdateData(bool take) override {
        Note(take ? "take:" : "show:");
        return take ? takeable : true;
    }
    void MarkReadOnShow() override { Note("mark:"); }
    // The user changes the page.
    void Edit() {
        m_modified = 1;
        SendToSheet(WM_PAGE_MODIFIED);
    }
    void Revert() {
        m_modified = 0;
        SendToSheet(WM_PAGE_UNCHANGED);
    }
    QLineEdit* Field() const { return m_edit; }

    int readResult = 1;
    int writeResult = 1;
    bool takeable = true;

protected:
    void OnInitDialog() override {
        Note("init:");
        CSetupPage::OnInitDialog();
    }

private:
    void Note(const char* what) { m_log.lines.push_back(what + Caption().toStdString()); }
    Log& m_log;
    QLineEdit* m_edit;
};

class SetupTest : public DeviceTest {
protected:
    // The simulated camera's keys for a camera type: the types that send their trigger and
    // pulse-out settings in the split form get a camera that takes that form.
    static std::map<std::string, std::string> CameraKeysFor(int type) {
        if (type == 0x20006 || IsGroupGCameraType(type)) return {{"text.trigger", "split"}};
        return {};
    }

    void TearDown() override {
        m_dialog.reset();
        DeviceTest::TearDown();
    }

    // Opens Camera Setup (not modally); false when it could not open.
    bool Open(int openMode = 0, const tagSETUP_RECT* rect = nullptr) {
        m_dialog = std::make_unique<CUserSetupDialog>(*m_device, openMode, rect);
        for (auto& f : m_factories) m_dialog->SetPageFactory(f.first, f.second);
        if (!m_dialog->Create()) return false;
        m_dialog->show();
        return true;
    }
    CUserSetupPSheet& Sheet() { return *m_dialog->UserSheet(); }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < Sheet().count(); ++i) out.push_back(Sheet().tabText(i).toStdString());
        return out;
    }
    // Shows a page as the user does by its tab.
    void ShowPage(int slot) { Sheet().setCurrentWidget(Sheet().Page(slot)); }
    QPushButton* Ok() { return m_dialog->OkButton(); }
    QPushButton* Apply() { return m_dialog->ApplyButton(); }
    QPushButton* Cancel() { return m_dialog->CancelButton(); }
    bool Ended() const { return !m_dialog->isVisible() && m_dialog->result() == 135; }

    CPlainAppServicesOf<CTableSettings> m_services;
    CScopedAppServices m_servicesScope{m_services.Parts()};
    std::vector<std::pair<int, CUserSetupPSheet::PageFactory>> m_factories;
    std::unique_ptr<CUserSetupDialog> m_dialog;
};

// A real page of Camera Setup on a simulated text camera, reached by its control ids.
class OptionPageTest : public SetupTest {
protected:
    // A camera with the given settings (mnemonic -> value as "?VCM" answers) of type `type`.
    void MakeOptionCamera(const std::map<std::string, std::string>& settings, int type = 0) {
        MakeCamera(CameraKeysFor(type));
        for (const auto& [key, value] : settings) m_text->SetState(key, value);
        Connect(type);
    }
    // Opens Camera Setup and shows the page of `slot`; null when the sheet does not offer it.
    CSetupPage* OpenOn(int slot) {
        EXPECT_TRUE(Open());
        CSetupPage* page = Sheet().Page(slot);
        if (page == nullptr) return nullptr;
        ShowPage(slot);
        m_text->ClearReceivedLines();
        m_page = page;
        return page;
    }
    template <typename T>
    T* Get(int id) {
        T* w = m_page->Control<T>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    bool Checked(int id) { return Get<QAbstractButton>(id)->isChecked(); }
    void Click(int id) { Get<QAbstractButton>(id)->click(); }
    using SetupTest::Sent;  // the bytes since Mark()
    // The lines starting with `prefix` the camera received.
    std::vector<std::string> Sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    CSetupPage* m_page = nullptr;
};

// The slots of the user's sheet, by which the tests name its pages.
using Slot = CUserSetupPSheet::Slot;

// A user's change of a spin edit: the value, then the control's notification.
inline void UserSets(CSpinEditPage* page, int id, double value) {
    page->Spin(id)->SetValue(value);
    page->OnNotify(0, NMHDR{page->Spin(id), static_cast<std::uintptr_t>(id), SEN_VALUECHANGE});
}

// A frame callback that takes no frame (the acquisitions that only need to be running).
inline int NoFrames(int, const void*, void*) { return 0; }
