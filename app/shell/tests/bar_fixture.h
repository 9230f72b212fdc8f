// The control bars of a started application against a simulated text camera: controls found by
// their ids, spin-edit changes as the user makes them, and the lines the camera received.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "CustomCmdDialog.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "OutPulseCtlDocWin.h"
#include "SensorCtlDocWin.h"
#include "SpinEdit.h"
#include "VornAPLDoc.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

class BarTest : public ShellTest {
protected:
    // Starts the application and connects a camera of the model (the model decides the camera
    // type); `keys` are further keys of the camera's section.
    void StartWith(const std::string& model, std::map<std::string, std::string> keys = {}) {
        Start();
        if (HasFatalFailure()) return;
        keys["model"] = model;
        AddCamera(keys);
        Connect();
        if (HasFatalFailure()) return;
        m_text = camsim::TextCameraOf(*m_camera);
        ASSERT_NE(m_text, nullptr);
        RefreshBars();
        m_text->ClearReceivedLines();
        m_boxes.Clear();
    }

    // What the frame does after connecting: the trigger list, then every bar re-reads.
    void RefreshBars() {
        Frame().ExposureBar()->LoadTriggerList();
        Frame().ExposureBar()->Refresh();
        Frame().MeasureBar()->RefreshFromCamera();
        Frame().GainOffsetBar()->Refresh();
        Frame().ConsoleBar()->Refresh();
        Frame().PulseOutBar()->Refresh();
        Frame().SensorBar()->Refresh();
    }

    template <typename T>
    static T* Find(QWidget* bar, int id) {
        T* w = bar->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // The user changes a spin edit's value.
    static void Change(CSpinEdit* spin, double value) {
        spin->SetValue(value);
        spin->NotifyOwner();
    }

    // The user picks a combo box item.
    static void Pick(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    static std::vector<std::string> Items(QComboBox* combo) {
        std::vector<std::string> out;
        for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
        return out;
    }

    // The setting lines (no queries) the camera received since the last call.
    std::vector<std::string> TakeSettings() {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (!l.empty() && l[0] != '?') out.push_back(l);
        m_text->ClearReceivedLines();
        return out;
    }
    // Every line the camera received since the last call.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> out = m_text->ReceivedLines();
        m_text->ClearReceivedLines();
        return out;
    }

    std::shared_ptr<camsim::TextCamera> m_text;
};
