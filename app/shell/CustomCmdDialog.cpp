#include "CustomCmdDialog.h"

#include "Resource.h"

CCustomCmdDialog::CCustomCmdDialog(QWidget* parent) : CDialogBar(IDD_CUSTOM_CMD_BAR, QStringLiteral("Camera Command"), parent) {}

void CCustomCmdDialog::Refresh() { CountRefresh(); }

void CCustomCmdDialog::SetRecvMode(int mode) {
    if (mode >= 0 && mode <= 2) m_recvMode = mode;
}

void CCustomCmdDialog::ActivateCommandLine() {
    show();
    raise();
    if (widget() != nullptr) widget()->setFocus();
}
