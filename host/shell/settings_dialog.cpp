/*
 * Shows the player's settings in a form and reads the choices back. The constructor fills the
 * controls from a ShellSettings; OK and Cancel merely end the dialog, and nothing is stored here.
 * The caller asks chosen() for the result and decides what to do with it.
 */
#include "host/shell/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace vexel::shell {
namespace {

// 1,048,576 KB, or 1 GiB. loadSettings accepts the same upper limit, so a value picked here
// survives a reload.
constexpr int kMaxStorageKilobytes = 1 << 20;

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, const ShellSettings& settings) : QDialog(parent) {
    setWindowTitle("Settings");
    quality_ = new QComboBox(this);
    quality_->addItems({"Low", "Medium", "High"});
    quality_->setCurrentIndex(settings.defaultQuality);
    mute_ = new QCheckBox("&Mute sound", this);
    mute_->setChecked(settings.muted);
    storage_ = new QSpinBox(this);
    storage_->setRange(0, kMaxStorageKilobytes);
    storage_->setSuffix(" KB");
    storage_->setValue(settings.storageKilobytes);
    domain_ = new QComboBox(this);
    // The index is converted straight to and from DomainPrompt, so the entries must keep the
    // enum's order: ask, allow, deny.
    domain_->addItems({"Ask each time", "Always allow", "Always deny"});
    domain_->setCurrentIndex(int(settings.domainPrompt));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow("&Quality of new movies:", quality_);
    form->addRow(QString(), mute_);
    form->addRow("&Storage a site may use:", storage_);
    form->addRow("&Older movies reaching other sites:", domain_);
    form->addRow(buttons);
}

ShellSettings SettingsDialog::chosen(const ShellSettings& settings) const {
    // Starting from a copy keeps what the dialog does not show, such as the recent movies and the
    // last folder.
    ShellSettings out = settings;
    out.defaultQuality = quality_->currentIndex();
    out.muted = mute_->isChecked();
    out.storageKilobytes = storage_->value();
    out.domainPrompt = ShellSettings::DomainPrompt(domain_->currentIndex());
    return out;
}

}  // namespace vexel::shell
