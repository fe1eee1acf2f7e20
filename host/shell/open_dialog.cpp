/*
 * Lets the user name a movie in a single line edit, either by typing or through the file dialog,
 * which only fills that same field. The caller reads location() after the dialog was accepted; the
 * text is returned as entered, and nothing here checks that it can be opened.
 */
#include "host/shell/open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vexel::shell {

const char* const kMovieFileFilter = "Vexel Movies (*.vxm);;All Files (*)";

// A folder that is gone is replaced by an empty string, which leaves the starting place to
// QFileDialog.
OpenDialog::OpenDialog(QWidget* parent, const QString& startFolder)
    : QDialog(parent), startFolder_(QDir(startFolder).exists() ? startFolder : QString()) {
    setWindowTitle("Open");
    auto* prompt = new QLabel(
        "Enter the World Wide Web location (URL) or specify the local file you would like to "
        "open.",
        this);
    prompt->setWordWrap(true);
    auto* label = new QLabel("&Location:", this);
    location_ = new QLineEdit(this);
    // The buddy makes the label's mnemonic, Alt+L, move the focus to the field.
    label->setBuddy(location_);
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    // The field starts empty and textChanged has not fired yet, so the button must be disabled by
    // hand to match.
    ok_->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    browse_ = new QPushButton("&Browse...", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    buttons->addWidget(browse_);
    auto* layout = new QGridLayout(this);
    layout->addWidget(prompt, 0, 0, 1, 2);
    layout->addWidget(label, 1, 0);
    layout->addWidget(location_, 1, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    setMinimumWidth(420);

    // textChanged also fires for setText, so a file picked in browse() enables OK just as typing
    // does.
    connect(location_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &OpenDialog::browse);
}

QString OpenDialog::location() const { return location_->text(); }

void OpenDialog::browse() {
    QFileDialog dialog(this, "Open", startFolder_, kMovieFileFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one: "intro" is looked up as "intro.vxm".
    dialog.setDefaultSuffix("vxm");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // Picking a file does not accept the Open dialog; the user still confirms with OK.
        // Cancelling the file dialog leaves the field as it was.
        location_->setText(dialog.selectedFiles().first());
    }
}

}  // namespace vexel::shell
