// Dialog 102 of the uninstaller: finds the installed INF and offers Next when there is one.
#pragma once

#include "WizardSheet.h"

#include <cstdint>
#include <string>

class QLabel;

class CRemoveWelcomePage : public CWizardPage {
public:
    CRemoveWelcomePage();

    int nextId() const override;

    // The file name of the first OEM INF (Windows directory\inf\oem*.inf, in name order) that
    // the driver store has a record of, where the record is of the driver's class or the copy
    // has a line that holds the class GUID (in any letter case), else the first record of the
    // driver's class whose copy is gone; empty when there is none. The store first finishes or
    // takes back a call that a killed process left under way, so that a package half installed
    // or half removed is found as it will be. A search that cannot read what it searches (the
    // store, the INF folder, a recorded copy: a link, a pipe, a folder, no permission) finds
    // nothing, puts lines naming what it could not read into `fault` and its error into `error`.
    static std::string FindInstalledInf(std::string* fault = nullptr,
                                        std::uint32_t* error = nullptr);
    // Whether a removal was stopped after the package had left the store, or a failed
    // installation registered the uninstaller: the class key, the uninstall entry or one of the
    // uninstaller's files is still there. The uninstaller's folder alone is none: a removal run
    // from it leaves it. Asked only when the store holds no record of the driver's class
    // (FindInstalledInf found none).
    static bool RemovalLeftUnfinished();

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    QLabel* m_text;  // 1000
    bool m_found = false;
};
