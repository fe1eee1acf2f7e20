// The Settings dialog: the quality new movies start with, mute, how much a domain may
// store without asking, and the standing answer to the legacy domain question.
#pragma once

#include <QDialog>

#include "host/shell/shell_settings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace vexel::shell {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(QWidget* parent, const ShellSettings& settings);

    // `settings` with the dialog's choices in place of its own.
    ShellSettings chosen(const ShellSettings& settings) const;

    QComboBox* qualityBox() const { return quality_; }
    QCheckBox* muteBox() const { return mute_; }
    QSpinBox* storageBox() const { return storage_; }
    QComboBox* domainBox() const { return domain_; }

private:
    QComboBox* quality_ = nullptr;
    QCheckBox* mute_ = nullptr;
    QSpinBox* storage_ = nullptr;
    QComboBox* domain_ = nullptr;
};

}  // namespace vexel::shell
